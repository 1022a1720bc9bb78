/*
 * Turns the library's comma-separated listing into ListedUnit records. ListUnits fills a 32 KiB
 * buffer from the library and throws on a failing status. It then passes the text to
 * ParseUnitListing, which cuts it at commas and keeps each piece that ParseEntry accepts.
 */
#include "unit_listing.h"

#include <vector>

#include "UsbQm207.h"
#include "status_text.h"
#include "tool_error.h"

namespace {
bool ParseEntry(std::string_view entry, ListedUnit &unit) {
  if (entry.starts_with("USB:")) {
    unit.transport = ListedUnit::Transport::Usb;
    unit.serial = std::string(entry.substr(4));
    return !unit.serial.empty();
  }
  if (!entry.starts_with("IP:") || !entry.ends_with(']')) return false;
  entry = entry.substr(3, entry.size() - 4);
  const std::size_t bracket = entry.find('[');
  if (bracket == std::string_view::npos || bracket == 0) return false;
  unit.transport = ListedUnit::Transport::Ethernet;
  unit.serial = std::string(entry.substr(0, bracket));
  // ADDRESS:PORT:LOCK, the lock text empty.
  const std::string_view where = entry.substr(bracket + 1);
  const std::size_t lastColon = where.rfind(':');
  // At least two colons are needed, so that both a port and the empty lock field are present.
  if (lastColon == std::string_view::npos || where.find(':') == lastColon) return false;
  unit.address = std::string(where.substr(0, lastColon));
  return true;
}
}  // namespace

std::vector<ListedUnit> ParseUnitListing(std::string_view text) {
  std::vector<ListedUnit> units;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    ListedUnit unit;
    if (ParseEntry(text.substr(0, comma), unit)) units.push_back(std::move(unit));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return units;
}

std::vector<ListedUnit> ListUnits(std::uint32_t transports) {
  std::vector<char> text(32 * 1024, '\0');
  std::uint32_t length = static_cast<std::uint32_t>(text.size());
  const VornStatus status = UsbQm207Enumerate(text.data(), &length, transports);
  if (status != VORN_OK) throw Failure("listing the units failed: " + DescribeStatus(status));
  // Forces a terminator, so a listing that fills the whole buffer still reads as a bounded C
  // string.
  text.back() = '\0';
  return ParseUnitListing(text.data());
}
