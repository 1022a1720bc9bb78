// Requests between the test libusb and the generic USB service of the simulator. They travel
// in the frames of the kernel-driver stand-in; the codes are the simulator's own (their
// transfer-method bits are 0, so the output buffer never travels with a request).
#pragma once

#include <cstdint>

namespace qm207::sim::generic_usb {

// input: 8-byte setup packet (LE), then the data of a host-to-unit request;
// output: the data of a unit-to-host request.
inline constexpr uint32_t kControl = 0x100;
// input: u32 endpoint, u32 time-out in ms (0: the service's own limit), then OUT data;
// output: IN data. bytes_returned: bytes moved.
inline constexpr uint32_t kTransfer = 0x104;
// input: u32 endpoint.
inline constexpr uint32_t kClearHalt = 0x108;
// input: u32 interface; bytes_returned: 1 when a kernel driver holds the interface.
inline constexpr uint32_t kKernelDriverActive = 0x10C;

// Why a request failed: bytes_returned of a failed reply.
enum Error : uint32_t {
  kErrorIo = 1,
  kErrorTimeout = 2,
  kErrorNoDevice = 3,
  kErrorPipe = 4,
  kErrorInvalid = 5,
};

}  // namespace qm207::sim::generic_usb
