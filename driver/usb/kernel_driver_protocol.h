// The kernel-driver stand-in: how a QM207 unit's device file and its control requests are
// carried over a Unix-domain socket. This is the one file that the library and the simulated
// unit both include; everything inside a request (records, descriptors) each side reads and
// writes on its own.
//
// Device files. Unit N (0..63) is the socket "vornpp-N" in the driver directory
// (QM207_DRIVER_DIR, default /run/qm207). Opening the device file is connecting to that
// socket; closing it is closing the connection. Each connection is served on its own, so a
// transfer that waits on one connection never holds up a request sent through another (an
// abort, for instance).
//
// Control requests. One DeviceIoControl call is one request frame followed by one reply
// frame on the same connection; requests on one connection are answered in order, one at a
// time, like the operations on one synchronous device file.
//
//   request:  magic, code, input length, output size, output bytes carried  (5 x u32, LE)
//             then the input bytes, then the carried output bytes
//   reply:    magic, success flag (0/1), bytes returned, output bytes carried (4 x u32, LE)
//             then the carried output bytes (copied to the start of the caller's buffer)
//
// The caller's output buffer travels to the driver only for requests whose transfer method
// is direct (the low two bits of the code are 1 or 2): there the buffer may hold data for the
// unit (a bulk OUT transfer, a vendor block write). For every other request only its size is
// sent. "Bytes returned" is the count the driver reports (the bytes moved by a transfer in
// either direction); the reply carries back only the bytes the driver wrote into the buffer,
// so an OUT transfer reports its count and carries nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qm207::kernel_driver {

// Request codes (device type 0x22, any access).
inline constexpr uint32_t kGetInterfaceInfo = 0x222000;     // out: 356-byte interface information
inline constexpr uint32_t kGetDeviceDescriptor = 0x222004;  // out: 18-byte device descriptor
inline constexpr uint32_t kVendorWriteByte = 0x222014;      // in: 10-byte vendor request record
inline constexpr uint32_t kResetPipe = 0x222035;            // in: u32 pipe index
inline constexpr uint32_t kAbortPipe = 0x22203D;            // in: u32 pipe index
inline constexpr uint32_t kSelectConfiguration = 0x222040;  // in: u16 configuration index
inline constexpr uint32_t kBulkOrInterruptTransfer = 0x22204E;  // in: transfer record; data
inline constexpr uint32_t kIsocQueryValue = 0x222054;           // out: u32
inline constexpr uint32_t kVendorWriteBlock = 0x22206D;         // in: u16 value; data to write
inline constexpr uint32_t kGetDriverVersion = 0x222074;         // out: three u16 words
inline constexpr uint32_t kIsocStartStream = 0x222078;          // in: 20-byte stream record
inline constexpr uint32_t kIsocStopStream = 0x22207C;           // in: 20-byte stream record
inline constexpr uint32_t kIsocReadStream = 0x222082;           // in: stream record; out: packets
inline constexpr uint32_t kPipeRequest = 0x222088;              // in: u32
inline constexpr uint32_t kTransferWithFlag = 0x222092;         // in: transfer record; data
inline constexpr uint32_t kPipeRequestSecond = 0x222099;        // in: u32
inline constexpr uint32_t kPipeRequestExtra = 0x22209C;         // in: u32

inline constexpr int kMaxUnits = 64;
inline constexpr const char *kDefaultDriverDir = "/run/qm207";
inline constexpr const char *kDeviceFilePrefix = "vornpp-";

inline constexpr uint32_t kRequestMagic = 0x51524B51;  // "QKRQ"
inline constexpr uint32_t kReplyMagic = 0x50524B51;    // "QKRP"
// Neither side accepts a frame whose payload is larger; it would be a broken peer.
inline constexpr uint32_t kMaxPayload = 1u << 20;

inline constexpr size_t kRequestHeaderSize = 20;
inline constexpr size_t kReplyHeaderSize = 16;

// Whether the caller's output buffer is sent along with the request (see above).
constexpr bool CarriesOutputBuffer(uint32_t code) {
  const uint32_t method = code & 3u;
  return method == 1 || method == 2;
}

struct RequestHeader {
  uint32_t code = 0;
  uint32_t input_length = 0;
  uint32_t output_size = 0;
  uint32_t output_carried = 0;
};

struct ReplyHeader {
  bool success = false;
  uint32_t bytes_returned = 0;
  uint32_t output_carried = 0;
};

namespace detail {
inline void PutU32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint32_t GetU32(const uint8_t *at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
}  // namespace detail

inline std::array<uint8_t, kRequestHeaderSize> EncodeRequestHeader(const RequestHeader &h) {
  std::array<uint8_t, kRequestHeaderSize> bytes{};
  detail::PutU32(&bytes[0], kRequestMagic);
  detail::PutU32(&bytes[4], h.code);
  detail::PutU32(&bytes[8], h.input_length);
  detail::PutU32(&bytes[12], h.output_size);
  detail::PutU32(&bytes[16], h.output_carried);
  return bytes;
}

// nullopt for a frame that cannot be a request (wrong magic, oversized, carried bytes that
// are neither none nor the whole output buffer).
inline std::optional<RequestHeader> DecodeRequestHeader(
    const uint8_t (&bytes)[kRequestHeaderSize]) {
  if (detail::GetU32(&bytes[0]) != kRequestMagic) return std::nullopt;
  RequestHeader h{detail::GetU32(&bytes[4]), detail::GetU32(&bytes[8]), detail::GetU32(&bytes[12]),
                  detail::GetU32(&bytes[16])};
  if (h.input_length > kMaxPayload || h.output_size > kMaxPayload) return std::nullopt;
  if (h.output_carried != 0 && h.output_carried != h.output_size) return std::nullopt;
  return h;
}

inline std::array<uint8_t, kReplyHeaderSize> EncodeReplyHeader(const ReplyHeader &h) {
  std::array<uint8_t, kReplyHeaderSize> bytes{};
  detail::PutU32(&bytes[0], kReplyMagic);
  detail::PutU32(&bytes[4], h.success ? 1u : 0u);
  detail::PutU32(&bytes[8], h.bytes_returned);
  detail::PutU32(&bytes[12], h.output_carried);
  return bytes;
}

// nullopt for a frame that cannot be a reply to a request with this output size.
inline std::optional<ReplyHeader> DecodeReplyHeader(const uint8_t (&bytes)[kReplyHeaderSize],
                                                    uint32_t output_size) {
  if (detail::GetU32(&bytes[0]) != kReplyMagic) return std::nullopt;
  const uint32_t success = detail::GetU32(&bytes[4]);
  if (success > 1) return std::nullopt;
  ReplyHeader h{success == 1, detail::GetU32(&bytes[8]), detail::GetU32(&bytes[12])};
  if (h.output_carried > output_size) return std::nullopt;
  return h;
}

}  // namespace qm207::kernel_driver
