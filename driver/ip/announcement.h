// The announcement a unit sends in answer to a discovery probe:
//   "QM207", spaces, "Mac" + 1 byte + 6 MAC bytes, spaces, "Lock" + 1 byte + lock state,
//   spaces, "Port" + 1 byte + port (high byte first), "Serial" + 1 byte + 1..10 serial bytes.
// The unit's address is not in it: it is the datagram's source address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm207::ip {

// The probe every unit answers.
inline constexpr std::array<uint8_t, 3> kProbe = {'f', 'f', 'f'};
// Announcements are read into a buffer of this size.
inline constexpr size_t kAnnouncementBufferSize = 1024;

struct Announcement {
  std::array<uint8_t, 6> mac{};
  bool locked = false;  // the unit is locked to a host (lock byte 1)
  uint16_t port = 0;    // the unit's command port
  std::string serial;   // at most 10 characters
};

// nullopt when the datagram is not a valid announcement.
std::optional<Announcement> ParseAnnouncement(std::span<const uint8_t> datagram);

}  // namespace qm207::ip
