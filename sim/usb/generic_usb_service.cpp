/*
 * Turns generic USB frames from the test libusb into calls on the simulated unit attached to a
 * port: control transfers, bulk or interrupt transfers, endpoint-halt clears, and a query of
 * whether a kernel driver holds the unit. Each Handle call receives the attachment and the
 * generation the connection was served under. When a unit call fails, the gone check decides
 * between kErrorNoDevice, when the unit left or re-enumerated, and an error that blames the
 * request itself. The class plugs into UnitHost by naming sockets through SocketName and answering
 * requests through Handle.
 */
#include "generic_usb_service.h"

#include "generic_usb_protocol.h"
#include "sim_bytes.h"

namespace qm207::sim {

namespace gu = generic_usb;

namespace {

// A failed reply carries the gu::Error code in bytes_returned and has no output.
FrameReply Failed(gu::Error error) {
  return {false, error, {}};
}

}  // namespace

GenericUsbService::GenericUsbService(Options options)
    : UnitHost(options.directory, 1, 128), options_(std::move(options)) {}

GenericUsbService::~GenericUsbService() {
  StopServing();
}

// For example, bus 1 and port 5 give the socket name 1-5.
std::string GenericUsbService::SocketName(int port) const {
  return std::to_string(options_.bus) + "-" + std::to_string(port);
}

void GenericUsbService::SetKernelDriverBound(int port, bool bound) {
  std::lock_guard lock(mutex_);
  if (bound)
    kernel_bound_.insert(port);
  else
    kernel_bound_.erase(port);
}

FrameReply GenericUsbService::Handle(Attachment &attachment, uint64_t generation,
                                     const FrameRequest &request) {
  SimUsbUnit &unit = *attachment.unit;
  // A unit that re-enumerated has a new generation, so a call that fails after that reports no
  // device even though a unit is present again.
  auto gone = [&] { return !unit.Present() || unit.Generation() != generation; };
  switch (request.code) {
    case gu::kControl: {
      if (request.input.size() < 8) return Failed(gu::kErrorInvalid);
      const SetupPacket setup{request.input[0], request.input[1], LoadU16(request.input, 2),
                              LoadU16(request.input, 4), LoadU16(request.input, 6)};
      std::span<const uint8_t> data(request.input);
      data = data.subspan(8);
      // For a host-to-unit request, the bytes after the setup packet must number exactly wLength;
      // any extra input on an IN request is ignored.
      if (!setup.IsIn() && data.size() != setup.length) return Failed(gu::kErrorInvalid);
      auto result = unit.Control(generation, setup, data);
      if (!result.ok) return Failed(gone() ? gu::kErrorNoDevice : gu::kErrorPipe);
      // A successful OUT request reports wLength as the number of bytes moved.
      if (!setup.IsIn()) return {true, setup.length, {}};
      const auto count = static_cast<uint32_t>(result.data.size());
      return {true, count, std::move(result.data)};
    }
    case gu::kTransfer: {
      if (request.input.size() < 8) return Failed(gu::kErrorInvalid);
      // Only the low byte of the u32 endpoint field is used as the endpoint address.
      const auto endpoint = static_cast<uint8_t>(LoadU32(request.input, 0));
      const auto pipe = unit.Pipe(endpoint);
      if (!pipe || pipe->type == PipeType::isochronous) return Failed(gu::kErrorInvalid);
      if (!pipe->IsIn()) {
        std::span<const uint8_t> data(request.input);
        data = data.subspan(8);
        if (!unit.Write(generation, endpoint, data))
          return Failed(gone() ? gu::kErrorNoDevice : gu::kErrorIo);
        return {true, static_cast<uint32_t>(data.size()), {}};
      }
      std::chrono::milliseconds wait{LoadU32(request.input, 4)};
      // A zero or oversized time-out is clamped; for example, 20000 ms with the default limit
      // becomes 5000 ms.
      if (wait.count() == 0 || wait > options_.max_transfer_wait) wait = options_.max_transfer_wait;
      const auto start = std::chrono::steady_clock::now();
      auto read = unit.Read(generation, endpoint, request.output_size, wait);
      if (!read.ok) {
        if (gone()) return Failed(gu::kErrorNoDevice);
        // If the device is still there, a read that used up the whole wait counts as a time-out,
        // and an earlier failure counts as an I/O error.
        return Failed(std::chrono::steady_clock::now() - start >= wait ? gu::kErrorTimeout
                                                                       : gu::kErrorIo);
      }
      const auto count = static_cast<uint32_t>(read.data.size());
      return {true, count, std::move(read.data)};
    }
    case gu::kClearHalt: {
      if (request.input.size() < 4) return Failed(gu::kErrorInvalid);
      // A standard CLEAR_FEATURE(ENDPOINT_HALT) request sent to the endpoint recipient, with the
      // endpoint in wIndex.
      const SetupPacket setup{0x02, 1, 0, static_cast<uint16_t>(LoadU32(request.input, 0)), 0};
      if (!unit.Control(generation, setup, {}).ok)
        return Failed(gone() ? gu::kErrorNoDevice : gu::kErrorInvalid);
      return {true, 0, {}};
    }
    case gu::kKernelDriverActive: {
      std::lock_guard lock(mutex_);
      // Read under mutex_ because SetKernelDriverBound may change the set from another thread.
      return {true, kernel_bound_.count(attachment.number) ? 1u : 0u, {}};
    }
    default:
      return Failed(gu::kErrorInvalid);
  }
}

}  // namespace qm207::sim
