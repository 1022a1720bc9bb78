// The library's own version text (GetUnitInfo code 0).
#pragma once

#include <cstddef>
#include <string_view>

namespace qm207::platform {

inline constexpr std::size_t kMaxLibraryVersionLength = 29;

// The project version the library was built from, at most 29 characters.
std::string_view LibraryVersionText();

}  // namespace qm207::platform
