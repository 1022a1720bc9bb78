// Lengths of time as users write them: "90", "90s", "15m", "1.5h".
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// Nothing for a text that is not a positive number with an optional unit s, m or h.
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text);
