/*
 * Parses an announcement with a cursor-based Reader whose steps each check the bytes left, so a
 * short datagram gives nullopt instead of a read past its end.
 */
#include "ip/announcement.h"

#include <cstring>
#include <string_view>

namespace qm207::ip {
namespace {

// Reads an announcement front to back; every step fails once the datagram ends early.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Text(std::string_view text) {
    if (Left() < text.size() || std::memcmp(bytes_.data() + pos_, text.data(), text.size())) {
      return false;
    }
    pos_ += text.size();
    return true;
  }
  // A label is its letters and one separator byte whose value is not looked at.
  bool Label(std::string_view label) {
    // The separator byte must be present even though its value is not looked at.
    if (!Text(label) || Left() < 1) return false;
    ++pos_;
    return true;
  }
  void SkipSpaces() {
    while (Left() > 0 && bytes_[pos_] == ' ') ++pos_;
  }
  std::optional<std::span<const uint8_t>> Take(size_t count) {
    if (Left() < count) return std::nullopt;
    auto field = bytes_.subspan(pos_, count);
    pos_ += count;
    return field;
  }
  size_t Left() const { return bytes_.size() - pos_; }
  std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<Announcement> ParseAnnouncement(std::span<const uint8_t> datagram) {
  Reader reader(datagram);
  Announcement result;
  // At least one byte must follow the leading text.
  if (!reader.Text("QM207") || reader.Left() < 1) return std::nullopt;
  reader.SkipSpaces();
  if (!reader.Label("Mac")) return std::nullopt;
  const auto mac = reader.Take(6);
  if (!mac) return std::nullopt;
  std::memcpy(result.mac.data(), mac->data(), 6);
  reader.SkipSpaces();
  if (!reader.Label("Lock")) return std::nullopt;
  const auto lock = reader.Take(1);
  if (!lock) return std::nullopt;
  // Only the value 1 counts as locked, and any other lock byte means free.
  result.locked = (*lock)[0] == 1;
  reader.SkipSpaces();
  if (!reader.Label("Port")) return std::nullopt;
  const auto port = reader.Take(2);
  if (!port) return std::nullopt;
  // High byte first: bytes 0x1F 0x90 give port 8080.
  result.port = static_cast<uint16_t>(((*port)[0] << 8) | (*port)[1]);
  // No spaces are skipped before the serial label, and at least one serial byte must follow it.
  if (!reader.Label("Serial") || reader.Left() < 1) return std::nullopt;
  // Copies at most 10 bytes and stops early at a NUL, so a padded serial keeps only its text.
  for (uint8_t byte : reader.Rest().first(std::min<size_t>(reader.Left(), 10))) {
    if (byte == 0) break;
    result.serial.push_back(static_cast<char>(byte));
  }
  return result;
}

}  // namespace qm207::ip
