/*
 * Builds a probe's answer as raw bytes: fixed labels with no terminators, the six MAC bytes, a
 * lock flag byte, the command port high byte first, and the serial text cut to 10 characters.
 */
#include "ethernet/announcement.h"

#include <string_view>

namespace qm207::sim {

std::vector<std::uint8_t> make_announcement(const std::array<std::uint8_t, 6> &mac, bool locked,
                                            std::uint16_t command_port, const std::string &serial) {
  std::vector<std::uint8_t> bytes;
  const auto text = [&](std::string_view t) { bytes.insert(bytes.end(), t.begin(), t.end()); };
  text("QM207 Mac:");
  bytes.insert(bytes.end(), mac.begin(), mac.end());
  text(" Lock:");
  bytes.push_back(locked ? 1 : 0);
  text(" Port:");
  bytes.push_back(static_cast<std::uint8_t>(command_port >> 8));
  bytes.push_back(static_cast<std::uint8_t>(command_port & 0xFF));
  text("Serial:");
  const std::string_view serial_text = std::string_view(serial).substr(0, 10);
  text(serial_text);
  // A 10-character serial such as SIM0000001 fills the field and gets no NUL.
  if (serial_text.size() < 10) bytes.push_back(0);
  return bytes;
}

}  // namespace qm207::sim
