// The Windows twin of run-time binding: LoadLibrary and GetProcAddress.
#include "platform/dynamic_library.h"

#include <windows.h>

#include <utility>

namespace qm207::platform {
namespace {

// A POSIX shared-object name ("libname.so.N") stands for the DLL of the same library
// ("libname.dll"); any other name is taken as it is.
std::string WindowsFileName(const std::string &file) {
  const auto so = file.rfind(".so");
  if (so == std::string::npos || file.find_first_not_of(".0123456789", so + 3) != std::string::npos)
    return file;
  return file.substr(0, so) + ".dll";
}

}  // namespace

std::optional<DynamicLibrary> DynamicLibrary::Open(const std::string &file) {
  // No error box when the file is missing: the caller only learns that it is absent.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(WindowsFileName(file).c_str());
  SetErrorMode(previous);
  if (!module) return std::nullopt;
  return DynamicLibrary(module);
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept {
  if (this != &other) {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void *DynamicLibrary::Symbol(const char *name) const {
  return handle_ ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                 : nullptr;
}

}  // namespace qm207::platform
