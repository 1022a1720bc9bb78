// The host's reading of a conversion packet and its conversion to a value, written again
// from the published rules for these tests: the unit's encoder must round-trip through it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm207::sim::testing {

struct HostSample {
  int channel = 0;  // 1..4
  std::array<std::int32_t, 4> words{};
};

inline std::int32_t host_word(const std::uint8_t *b) {
  std::uint8_t first = b[0];
  first = (first & 0x20) ? static_cast<std::uint8_t>(first & 0x1F)
                         : static_cast<std::uint8_t>(first | 0xF0);
  const std::uint32_t u = (std::uint32_t{first} << 24) | (std::uint32_t{b[1]} << 16) |
                          (std::uint32_t{b[2]} << 8) | b[3];
  return static_cast<std::int32_t>(u);
}

// A sample when the datagram is a whole packet whose four records name one channel.
inline std::optional<HostSample> host_packet(const std::vector<std::uint8_t> &d) {
  if (d.size() != 20) return std::nullopt;
  HostSample sample;
  const int channel_bits = (d[0] >> 2) & 3;
  for (int r = 0; r < 4; ++r) {
    const std::uint8_t *record = d.data() + 5 * r;
    if (((record[0] >> 2) & 3) != channel_bits) return std::nullopt;
    sample.words[record[0] & 3] = host_word(record + 1);
  }
  sample.channel = channel_bits + 1;
  return sample;
}

// Entry k: micro-ohms of a 100 ohm platinum sensor at k - 200 degrees.
inline std::int64_t host_table(int k) {
  const double t = k - 200.0;
  double r = 1.0 + 3.9083e-3 * t - 5.775e-7 * t * t;
  if (t < 0) r += -4.183e-12 * (t - 100.0) * t * t * t;
  return std::llround(100000000.0 * r);
}

inline std::optional<std::int32_t> host_temperature(std::uint32_t r) {
  if (r < host_table(0) || r > host_table(1000)) return std::nullopt;
  int i = 0;
  while (host_table(i + 1) < r) ++i;
  const double fraction =
      1000.0 * (double(r) - double(host_table(i))) / double(host_table(i + 1) - host_table(i));
  return static_cast<std::int32_t>(std::trunc((i - 200) * 1000.0 + fraction));
}

// The value a host reports for data type 1..8; `second_input` picks w2 for types 7 and 8.
inline std::optional<std::int32_t> host_value(int type, const std::array<std::int32_t, 4> &w,
                                              std::uint32_t cal, int wires,
                                              bool second_input = false) {
  if (type >= 1 && type <= 4) {
    if (w[1] <= w[0]) return std::nullopt;
    long double num = static_cast<long double>(w[3]) - w[2];
    if (wires == 3) num += static_cast<long double>(w[1]) - w[2];
    const long double den = static_cast<long double>(w[1]) - w[0];
    if (type == 4)
      return static_cast<std::int32_t>(
          static_cast<std::uint32_t>(std::llround(std::trunc(cal / 1000.0L * num / den))));
    const auto r = static_cast<std::uint32_t>(static_cast<std::int64_t>(cal * num / den));
    if (type == 3) return static_cast<std::int32_t>(r);
    return host_temperature(type == 1 ? r : r / 10);
  }
  const auto volts = [](double counts, double divisor) {
    return static_cast<std::int32_t>(std::trunc(counts * 2500000.0 / divisor));
  };
  switch (type) {
    case 5:
      return volts(double(w[3]) - w[2], 5637135.0);
    case 6:
      return volts(double(w[3]) - w[2], 2684354.0);
    case 7:
      return volts(second_input ? w[2] : w[3], 5637135.0);
    case 8:
      return volts(second_input ? w[2] : w[3], 2684354.56);
    default:
      return std::nullopt;
  }
}

}  // namespace qm207::sim::testing
