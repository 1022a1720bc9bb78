/*
 * Builds the comma-joined unit listing in a caller-owned buffer and always leaves it
 * NUL-terminated, while ListedSerial cleans each serial before it goes into an entry.
 */
#include "device/unit_listing.h"

#include <cstring>

namespace qm207 {

std::string ListedSerial(std::string_view serial) {
  std::string listed(serial.substr(0, kListedSerialLength));
  for (char &c : listed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == ',' || c == '[' || c == ']' || c == ':') c = '?';
  }
  return listed;
}

bool UnitListing::Append(std::string_view entry) {
  const std::uint32_t separator = entries_ > 0 ? 1 : 0;
  // Computed in 64 bits so a huge entry cannot wrap the sum: with 5 characters written, a ',' plus
  // "abc" plus a NUL needs 10 bytes.
  const std::uint64_t needed = std::uint64_t{textLength_} + separator + entry.size() + 1;
  if (!buffer_ || needed > capacity_) return false;
  char *at = buffer_ + textLength_;
  if (separator) *at++ = ',';
  std::memcpy(at, entry.data(), entry.size());
  at[entry.size()] = '\0';
  textLength_ += separator + static_cast<std::uint32_t>(entry.size());
  ++entries_;
  reportedLength_ = textLength_;
  return true;
}

void UnitListing::CountTerminatingNul() {
  if (entries_ > 0) reportedLength_ = textLength_ + 1;
}

}  // namespace qm207
