// The text of UsbQm207Enumerate, shared by the USB and the Ethernet half.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm207 {

inline constexpr std::size_t kListedSerialLength = 10;

// A unit's serial as the listing shows it: at most 10 characters, each separator of the
// listing (",", "[", "]", ":"), control byte or byte above 0x7E replaced by "?", so a unit
// cannot add or bend entries of the listing. The unit can still be opened by its address.
std::string ListedSerial(std::string_view serial);

class UnitListing {
 public:
  // The caller's buffer of `capacity` bytes, already cleared by Enumerate.
  UnitListing(char *buffer, std::uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}

  // Appends `entry`, joined to earlier entries by ",", when the entry, its separator and a
  // terminating NUL all fit into the rest of the buffer; an entry that does not fit is left
  // out (later shorter ones may still fit). Sets the reported length to the characters of
  // the whole text. Returns whether it was appended.
  bool Append(std::string_view entry);

  // The USB half ends with this when it listed units: its count includes the terminating
  // NUL. An Ethernet entry appended afterwards replaces that NUL with "," and the count
  // becomes the plain text length again.
  void CountTerminatingNul();

  std::uint32_t textLength() const { return textLength_; }
  std::uint32_t entries() const { return entries_; }
  // What Enumerate writes back into *length.
  std::uint32_t reportedLength() const { return reportedLength_; }

 private:
  char *buffer_;
  std::uint32_t capacity_;
  std::uint32_t textLength_ = 0;
  std::uint32_t entries_ = 0;
  std::uint32_t reportedLength_ = 0;
};

}  // namespace qm207
