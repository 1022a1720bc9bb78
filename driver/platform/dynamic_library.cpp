/*
 * A dlopen handle that only moves, so each handle is closed once, by its last holder.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace qm207::platform {

std::optional<DynamicLibrary> DynamicLibrary::Open(const std::string &file) {
  // RTLD_NOW makes a library with an unresolved symbol fail here, not at first call; RTLD_LOCAL
  // keeps its symbols from later-loaded libraries.
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::nullopt;
  return DynamicLibrary(handle);
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept {
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void *DynamicLibrary::Symbol(const char *name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace qm207::platform
