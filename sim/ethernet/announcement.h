// The datagram a unit answers a probe with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qm207::sim {

inline constexpr char kProbe[] = "fff";

// "QM207 Mac:" and the 6 MAC bytes, " Lock:" and the lock byte (1 locked, 0 free), " Port:"
// and the command port high byte first, "Serial:" and the serial text (at most 10 bytes),
// ended by a NUL when it is shorter than 10.
std::vector<std::uint8_t> make_announcement(const std::array<std::uint8_t, 6> &mac, bool locked,
                                            std::uint16_t command_port, const std::string &serial);

}  // namespace qm207::sim
