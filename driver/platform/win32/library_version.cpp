// The Windows twin of the library's version text: the "FileVersion" string of the version
// resource of the library's own file, found by an address inside it. A file without that
// resource (a test program that links the layers) gives the version compiled in.
#include "platform/library_version.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qm207::platform {
namespace {

std::string ReadOwnFileVersion() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&ReadOwnFileVersion), &self))
    return {};
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &unused);
  if (size == 0) return {};
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return {};
  char *text = nullptr;
  UINT text_length = 0;
  if (!VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileVersion",
                      reinterpret_cast<void **>(&text), &text_length) ||
      !text)
    return {};
  return std::string(text, strnlen(text, text_length));
}

}  // namespace

std::string_view LibraryVersionText() {
  static const std::string version = [] {
    std::string text = ReadOwnFileVersion();
    if (text.empty()) text = QM207_LIBRARY_VERSION;
    return text.substr(0, kMaxLibraryVersionLength);
  }();
  return version;
}

}  // namespace qm207::platform
