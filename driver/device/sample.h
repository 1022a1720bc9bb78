// One conversion of one channel as the unit reports it. (The 20-byte packet that carries
// it on both transports is decoded by device/conversion_packet.h.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm207 {

inline constexpr int kChannelCount = 4;
// The store keeps only the newest samples of a channel so memory stays bounded however
// rarely the host asks for values.
inline constexpr std::size_t kSamplesPerChannel = 15;

struct Sample {
  // Raw ADC words w0..w3, indexed as the conversion packet names them.
  std::array<std::int32_t, 4> words{};
  // Set once the sample has been given to a GetValue; a reading built only from handed-out
  // samples is "not new".
  bool handedOut = false;

  bool operator==(const Sample &) const = default;
};

}  // namespace qm207
