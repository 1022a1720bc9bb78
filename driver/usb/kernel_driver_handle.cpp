/*
 * Connects to a unit's device-file socket and runs each control request as one request and reply
 * exchange under the handle's mutex. Each exchange gets a deadline of the pipe time-out plus a
 * fifth. The pipe time-out is a process-wide atomic, so tests can shorten it while handles exist.
 * A failed send, receive or reply header closes the socket, because the stream can no longer be
 * kept in step.
 */
#include "usb/kernel_driver_handle.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/deadline_scope.h"
#include "usb/kernel_driver_protocol.h"
#include "usb/usb_trace.h"

namespace qm207 {

namespace kd = kernel_driver;

std::string KernelDriverHandle::DriverDirectory() {
  if (const char *dir = std::getenv("QM207_DRIVER_DIR"); dir && *dir) return dir;
  return kd::kDefaultDriverDir;
}

std::string KernelDriverHandle::DeviceFilePath(int number) {
  return DriverDirectory() + "/" + kd::kDeviceFilePrefix + std::to_string(number);
}

namespace {

// Kept as a count of milliseconds so it can be atomic; Open and Control read it through ReplyLimit
// on every call.
std::atomic<std::int64_t> pipeTimeoutMs{KernelDriverHandle::kDefaultPipeTimeout.count()};

}  // namespace

void KernelDriverHandle::SetPipeTimeout(std::chrono::milliseconds timeout) {
  pipeTimeoutMs = timeout.count();
}

std::chrono::milliseconds KernelDriverHandle::PipeTimeout() {
  return std::chrono::milliseconds(pipeTimeoutMs.load());
}

bool KernelDriverHandle::Open(const std::string &path) {
  // Closing first means a handle reopened on another path never keeps its earlier connection.
  Close();
  std::lock_guard lock(mutex_);
  const bool opened =
      socket_.Connect(path, platform::BoundedBy(std::chrono::steady_clock::now() + ReplyLimit()));
  // For "/run/qm207/vornpp-3" the name is "vornpp-3"; with no '/' rfind gives npos, npos + 1 wraps
  // to 0, and the whole path becomes the name.
  name_ = path.substr(path.rfind('/') + 1);
  TraceUsb(name_ + (opened ? " opened" : " cannot be opened"));
  return opened;
}

bool KernelDriverHandle::IsOpen() const {
  std::lock_guard lock(mutex_);
  return socket_.IsOpen();
}

void KernelDriverHandle::Close() {
  // Shutdown runs before the mutex is taken because Control holds that mutex while it waits;
  // ending the wait lets the lock be had for Close.
  socket_.Shutdown();  // ends a request another thread is waiting on
  std::lock_guard lock(mutex_);
  socket_.Close();
}

bool KernelDriverHandle::Control(uint32_t code, std::span<const uint8_t> input,
                                 std::span<uint8_t> output, uint32_t *bytes_returned, Output use) {
  if (bytes_returned) *bytes_returned = 0;
  if (input.size() > kd::kMaxPayload || output.size() > kd::kMaxPayload) return false;
  std::lock_guard lock(mutex_);
  if (!socket_.IsOpen()) return false;
  // For a direct code such as 0x22204E (low bits 2) the output buffer travels with the request;
  // for 0x222004 (low bits 0) only its size is sent.
  const bool carry = kd::CarriesOutputBuffer(code);
  const auto header = kd::EncodeRequestHeader({code, static_cast<uint32_t>(input.size()),
                                               static_cast<uint32_t>(output.size()),
                                               carry ? static_cast<uint32_t>(output.size()) : 0u});
  const auto deadline = platform::BoundedBy(std::chrono::steady_clock::now() + ReplyLimit());
  uint8_t reply_bytes[kd::kReplyHeaderSize];
  bool ok = socket_.SendAll(header, deadline) && socket_.SendAll(input, deadline) &&
            (!carry || socket_.SendAll(output, deadline)) &&
            socket_.ReceiveAll(reply_bytes, deadline);
  std::optional<kd::ReplyHeader> reply;
  if (ok) reply = kd::DecodeReplyHeader(reply_bytes, static_cast<uint32_t>(output.size()));
  // The reply header was decoded against this output size, so output_carried never exceeds the
  // buffer and first() stays in range; an empty reply short-circuits before it is dereferenced.
  ok = reply && socket_.ReceiveAll(output.first(reply->output_carried), deadline);
  if (!ok) {
    // Out of step with the driver, or the driver is gone: nothing more can pass here.
    socket_.Close();
    TraceUsb(name_ + " request " + HexNumber(code) + " failed: device file lost");
    return false;
  }
  if (UsbTraceEnabled()) {
    TraceUsb(name_ + " request " + HexNumber(code) + " in " + std::to_string(input.size()) +
                 " out " + std::to_string(output.size()),
             input);
    TraceUsb(name_ + (reply->success ? " ok, " : " refused, ") +
                 std::to_string(reply->bytes_returned) + " bytes",
             output.first(reply->output_carried));
  }
  if (bytes_returned && reply->success) {
    // A claimed count beyond the bytes carried would leave the rest of the buffer as it was
    // (zeros or stale bytes) and pass it off as data.
    *bytes_returned = use == Output::kSentToUnit
                          ? reply->bytes_returned
                          : std::min(reply->bytes_returned, reply->output_carried);
  }
  return reply->success;
}

}  // namespace qm207
