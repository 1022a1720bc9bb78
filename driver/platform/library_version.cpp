/*
 * Cuts the build's version text to 29 characters; shorter text is returned whole.
 */
#include "platform/library_version.h"

namespace qm207::platform {

std::string_view LibraryVersionText() {
  constexpr std::string_view version = QM207_LIBRARY_VERSION;
  return version.substr(0, kMaxLibraryVersionLength);
}

}  // namespace qm207::platform
