/*
 * Converts duration text to whole milliseconds. A trailing s, m or h sets the scale, and seconds
 * are the default.
 */
#include "duration_text.h"

#include <charconv>
#include <cmath>

std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  double scale = 1000;
  if (text.ends_with('s')) {
    text.remove_suffix(1);
  } else if (text.ends_with('m')) {
    scale = 60e3;
    text.remove_suffix(1);
  } else if (text.ends_with('h')) {
    scale = 3600e3;
    text.remove_suffix(1);
  }
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Rejects empty text, trailing characters, zero, negatives, NaN and anything above 1e15 ms. For
  // example "15m" gives 15 × 60000 = 900000 ms.
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
      !(value > 0) || value * scale > 1e15)
    return std::nullopt;
  // Rounds up, so "1.0005" gives 1001 ms rather than 1000.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(value * scale)));
}
