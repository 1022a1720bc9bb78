// A shared object bound by name at run time (dlopen/dlsym), released when the object dies.
#pragma once

#include <optional>
#include <string>

namespace qm207::platform {

class DynamicLibrary {
 public:
  // Loads the file (a bare name goes through the system's search path); nullopt when it
  // cannot be loaded.
  static std::optional<DynamicLibrary> Open(const std::string &file);

  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary &&other) noexcept;
  DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;
  DynamicLibrary(const DynamicLibrary &) = delete;
  DynamicLibrary &operator=(const DynamicLibrary &) = delete;

  // The address of an exported entry, nullptr when it has none of that name.
  void *Symbol(const char *name) const;

 private:
  explicit DynamicLibrary(void *handle) : handle_(handle) {}
  void *handle_ = nullptr;
};

}  // namespace qm207::platform
