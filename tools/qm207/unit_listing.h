// The units the library can reach, from its listing text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ListedUnit {
  enum class Transport { Usb, Ethernet };
  Transport transport = Transport::Usb;
  std::string serial;
  std::string address;  // Ethernet: "ADDRESS:PORT"; empty for USB

  std::string_view transportName() const {
    return transport == Transport::Usb ? "usb" : "ethernet";
  }
};

// The units in the listing text "USB:SERIAL,IP:SERIAL[ADDRESS:PORT:],..."; entries of another
// shape are left out.
std::vector<ListedUnit> ParseUnitListing(std::string_view text);

// Asks the library for the units of the given transports (QM207_TRANSPORT_* bits). A listing
// that fails throws a ToolError with the library's status.
std::vector<ListedUnit> ListUnits(std::uint32_t transports);
