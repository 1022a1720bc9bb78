#include "unit_session.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "UsbQm207.h"
#include "measure/cp1250_text.h"
#include "status_text.h"
#include "tool_error.h"
#include "unit_listing.h"

namespace {
std::string Serials(const std::vector<ListedUnit> &units) {
  std::string text;
  for (const ListedUnit &unit : units) text += (text.empty() ? "" : ", ") + unit.serial;
  return text.empty() ? "none" : text;
}

// A unit that was listed as free a moment ago and still does not open is held by someone else
// (another program, or another computer for a unit on the network).
ToolError Busy(const std::string &name, VornStatus status) {
  return Failure("unit " + name + " is busy: it is in use by another program or computer (" +
                 DescribeStatus(status) + ")");
}
}  // namespace

UnitSession::UnitSession(const UnitAddress &unit) : name_(unit.text()) {
  VornStatus status = VORN_OK;
  switch (unit.kind) {
    case UnitAddress::Kind::Ip: {
      // The listing shows only free units: one that is listed and still fails to open is busy.
      const std::vector<ListedUnit> listed = ListUnits(QM207_TRANSPORT_ETHERNET);
      const bool free = std::any_of(listed.begin(), listed.end(), [&](const ListedUnit &u) {
        return u.address == unit.address || u.address.starts_with(unit.address + ":");
      });
      status = UsbQm207OpenUnitViaIp(&handle_, nullptr, unit.address.c_str());
      if (status == VORN_UNIT_NOT_FOUND && free) throw Busy(name_, status);
      if (status == VORN_UNIT_NOT_FOUND)
        throw Failure("no free unit answers at " + unit.address +
                      " (it is off, unreachable or in use by another computer; " +
                      DescribeStatus(status) + ")");
      break;
    }
    case UnitAddress::Kind::Usb:
    case UnitAddress::Kind::Serial: {
      const bool usbOnly = unit.kind == UnitAddress::Kind::Usb;
      const std::vector<ListedUnit> listed =
          ListUnits(usbOnly ? QM207_TRANSPORT_USB : QM207_TRANSPORT_USB | QM207_TRANSPORT_ETHERNET);
      // The library compares a USB serial in upper case, a network unit's as given.
      std::string upper = unit.serial;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedUnit &u) {
        return u.serial == (u.transport == ListedUnit::Transport::Usb ? upper : unit.serial);
      });
      if (found == listed.end())
        throw Failure("unknown unit " + name_ +
                      ": no free unit with that serial is reachable; it is not connected, or "
                      "another program or computer is using it (free units: " +
                      Serials(listed) + ")");
      status = found->transport == ListedUnit::Transport::Usb
                   ? UsbQm207OpenUnit(&handle_, unit.serial.c_str())
                   : UsbQm207OpenUnitViaIp(&handle_, unit.serial.c_str(), found->address.c_str());
      if (status == VORN_UNIT_NOT_FOUND) throw Busy(name_, status);
      break;
    }
  }
  if (status != VORN_OK) throw Failure("cannot open unit " + name_ + ": " + DescribeStatus(status));
  open_ = true;
}

UnitSession::~UnitSession() {
  Close();
}

void UnitSession::Close() {
  if (!open_) return;
  UsbQm207CloseUnit(handle_);
  open_ = false;
}

std::optional<std::string> UnitSession::Info(std::uint32_t code) const {
  char text[256] = {};
  std::int16_t required = 0;
  if (UsbQm207GetUnitInfo(handle_, text, sizeof text, &required, code) != VORN_OK)
    return std::nullopt;
  return Cp1250ToUtf8(text);  // the unit's texts are Windows-1250
}
