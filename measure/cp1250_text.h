// Project files are 8-bit Windows-1250 text; the program holds UTF-8. Conversions go through
// iconv and never fail: a character the other side cannot hold becomes '?'.
#pragma once

#include <string>
#include <string_view>

// UTF-8 (malformed sequences tolerated) to Windows-1250 bytes.
std::string Utf8ToCp1250(std::string_view utf8);
// Windows-1250 bytes (its five unassigned bytes tolerated) to UTF-8.
std::string Cp1250ToUtf8(std::string_view cp1250);
