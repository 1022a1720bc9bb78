// The Windows twin of the kernel driver's device-file stream. Above this layer a control
// request travels as one request frame and comes back as one reply frame (the framing of
// usb/kernel_driver_protocol.h). Here the device file is the driver's own "\\.\vornpp-N",
// opened with CreateFileA: a complete request frame becomes one DeviceIoControl call, and its
// result becomes the reply frame that the following receives read.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/unix_socket.h"
#include "usb/kernel_driver_protocol.h"

namespace qm207::platform {
namespace {

namespace kd = kernel_driver;

HANDLE AsHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// "\\.\vornpp-N" for a device-file path of any form ("<dir>/vornpp-N", "vornpp-N", ...).
std::string DeviceName(const std::string &path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The request being assembled and the reply being read, per open device file.
struct Frames {
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply;
};
std::mutex framesMutex;
std::map<NativeHandle, Frames> framesOfHandle;

Frames *FramesOf(NativeHandle handle) {
  const auto found = framesOfHandle.find(handle);
  return found == framesOfHandle.end() ? nullptr : &found->second;
}

DWORD MillisecondsUntil(UnixStreamSocket::Deadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

// One DeviceIoControl call for a complete request; false when it did not end by the
// deadline (it is then cancelled) or could not be made.
bool Execute(HANDLE device, const kd::RequestHeader &header, const uint8_t *input,
             const uint8_t *carried, UnixStreamSocket::Deadline deadline,
             std::vector<uint8_t> &reply) {
  std::vector<uint8_t> output(header.output_size);
  if (header.output_carried) std::memcpy(output.data(), carried, header.output_carried);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return false;
  DWORD returned = 0;
  BOOL success =
      DeviceIoControl(device, header.code, const_cast<uint8_t *>(input), header.input_length,
                      output.data(), header.output_size, &returned, &overlapped);
  bool ended = true;
  if (!success && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(overlapped.hEvent, MillisecondsUntil(deadline)) != WAIT_OBJECT_0) {
      CancelIoEx(device, &overlapped);
      ended = false;
    }
    // Waits for the cancelled call too: its buffers must outlive it.
    success = GetOverlappedResult(device, &overlapped, &returned, TRUE);
  }
  CloseHandle(overlapped.hEvent);
  if (!ended) return false;
  // What came back is what the driver says it wrote; a failed call carries nothing.
  const uint32_t carry = success ? std::min<uint32_t>(returned, header.output_size) : 0;
  const auto head = kd::EncodeReplyHeader({success != FALSE, success ? returned : 0u, carry});
  reply.insert(reply.end(), head.begin(), head.end());
  reply.insert(reply.end(), output.begin(), output.begin() + carry);
  return true;
}

}  // namespace

bool SocketFileExists(const std::string &path) {
  char target[MAX_PATH];
  return QueryDosDeviceA(DeviceName(path).c_str(), target, sizeof target) != 0;
}

UnixStreamSocket::UnixStreamSocket(UnixStreamSocket &&other) noexcept
    : fd_(other.fd_.exchange(kNoHandle)) {}

UnixStreamSocket &UnixStreamSocket::operator=(UnixStreamSocket &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_.exchange(kNoHandle);
  }
  return *this;
}

// Opening a device file does not wait on the driver, so the deadline has nothing to bound.
bool UnixStreamSocket::Connect(const std::string &path, Deadline) {
  Close();
  const std::string name = DeviceName(path);
  if (name.empty()) return false;
  HANDLE device = CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  const auto handle = reinterpret_cast<NativeHandle>(device);
  {
    std::lock_guard lock(framesMutex);
    framesOfHandle[handle] = {};
  }
  fd_ = handle;
  return true;
}

void UnixStreamSocket::Close() {
  const NativeHandle handle = fd_.exchange(kNoHandle);
  if (handle == kNoHandle) return;
  CloseHandle(AsHandle(handle));
  std::lock_guard lock(framesMutex);
  framesOfHandle.erase(handle);
}

void UnixStreamSocket::Shutdown() {
  if (const NativeHandle handle = fd_.load(); handle != kNoHandle)
    CancelIoEx(AsHandle(handle), nullptr);
}

bool UnixStreamSocket::SendAll(std::span<const uint8_t> bytes, Deadline deadline) {
  const NativeHandle handle = fd_.load();
  if (handle == kNoHandle) return false;
  std::vector<uint8_t> request;
  {
    std::lock_guard lock(framesMutex);
    Frames *frames = FramesOf(handle);
    if (!frames) return false;
    frames->request.insert(frames->request.end(), bytes.begin(), bytes.end());
    if (frames->request.size() < kd::kRequestHeaderSize) return true;
    uint8_t head[kd::kRequestHeaderSize];
    std::memcpy(head, frames->request.data(), sizeof head);
    const auto header = kd::DecodeRequestHeader(head);
    if (!header) return false;
    const size_t whole = kd::kRequestHeaderSize + header->input_length + header->output_carried;
    if (frames->request.size() < whole) return true;
    if (frames->request.size() > whole) return false;  // a request runs into the next
    request.swap(frames->request);
  }
  uint8_t head[kd::kRequestHeaderSize];
  std::memcpy(head, request.data(), sizeof head);
  const auto header = kd::DecodeRequestHeader(head);
  const uint8_t *input = request.data() + kd::kRequestHeaderSize;
  std::vector<uint8_t> reply;
  if (!Execute(AsHandle(handle), *header, input, input + header->input_length, deadline, reply))
    return false;
  std::lock_guard lock(framesMutex);
  Frames *frames = FramesOf(handle);
  if (!frames) return false;
  frames->reply.insert(frames->reply.end(), reply.begin(), reply.end());
  return true;
}

// The reply is complete once its request has been carried out, so nothing is waited for.
bool UnixStreamSocket::ReceiveAll(std::span<uint8_t> bytes, Deadline) {
  const NativeHandle handle = fd_.load();
  if (handle == kNoHandle) return false;
  std::lock_guard lock(framesMutex);
  Frames *frames = FramesOf(handle);
  if (!frames || frames->reply.size() < bytes.size()) return false;
  std::copy_n(frames->reply.begin(), bytes.size(), bytes.begin());
  frames->reply.erase(frames->reply.begin(), frames->reply.begin() + bytes.size());
  return true;
}

}  // namespace qm207::platform
