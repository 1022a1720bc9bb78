// The Windows twin of the unit lock: a named mutex per unit, in the "Global\" namespace so
// that it holds across sessions. The mutex's existence is the lock: a second CreateMutexA of
// the name, in this process or another, finds it and fails, whichever thread asks. The
// system removes the mutex when its holder closes it or dies.
#include <windows.h>

#include <utility>

#include "platform/lock_file.h"
#include "platform/win32/windows_version.h"

namespace qm207::platform {
namespace {

constexpr std::size_t kMaxMutexName = 256;

void Release(NativeHandle handle) {
  if (handle == kNoHandle) return;
  // Fails harmlessly when another thread than the taker closes the unit; closing the last
  // handle removes the mutex anyway.
  ReleaseMutex(reinterpret_cast<HANDLE>(handle));
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace

std::string LockDirectory() {
  return OperatingSystemMajorVersion() > 4 ? "Global" : "";
}

std::optional<LockFile> LockFile::TryAcquire(std::string_view name) {
  if (name.empty() || name.find('\\') != std::string_view::npos) return std::nullopt;
  std::string full = LockDirectory();
  if (!full.empty()) full += '\\';
  full += name;
  if (full.size() > kMaxMutexName) return std::nullopt;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, full.c_str());
  if (!mutex) return std::nullopt;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  return LockFile(reinterpret_cast<NativeHandle>(mutex), std::move(full));
}

LockFile::~LockFile() {
  Release(fd_);
}

LockFile::LockFile(LockFile &&other) noexcept
    : fd_(std::exchange(other.fd_, kNoHandle)), path_(std::move(other.path_)) {}

LockFile &LockFile::operator=(LockFile &&other) noexcept {
  if (this != &other) {
    Release(fd_);
    fd_ = std::exchange(other.fd_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

}  // namespace qm207::platform
