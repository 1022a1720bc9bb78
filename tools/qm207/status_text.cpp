/*
 * Maps each library status to a short name and a sentence through one table, and builds the
 * combined message from both. Lookups scan the table in order and stop at the first match, so an
 * entry's position matters only if a status appears twice. A status missing from the table still
 * gets a name built from its number and a generic sentence, so no message is left empty.
 */
#include "status_text.h"

#include <string_view>

namespace {
struct StatusEntry {
  VornStatus status;
  std::string_view name;
  std::string_view sentence;
};

// A library status without an entry here prints only as VORN_STATUS_ followed by its number.
constexpr StatusEntry kStatuses[] = {
    {VORN_OK, "VORN_OK", "success"},
    {VORN_UNIT_NOT_FOUND, "VORN_UNIT_NOT_FOUND",
     "no free unit matched, or opening it failed on the way"},
    {VORN_UNIT_COMMAND_FAILED, "VORN_UNIT_COMMAND_FAILED",
     "the unit did not carry out a firmware or calibration-memory command"},
    {VORN_NOT_CONNECTED, "VORN_NOT_CONNECTED", "the unit's network connection is gone"},
    {VORN_COMMS_FAILED, "VORN_COMMS_FAILED", "the unit stopped answering"},
    {VORN_DRIVER_TOO_OLD, "VORN_DRIVER_TOO_OLD", "the USB kernel driver is too old"},
    {VORN_EEPROM_BAD, "VORN_EEPROM_BAD",
     "the unit's calibration memory could not be read or fails its checksum"},
    {VORN_OS_UNSUPPORTED, "VORN_OS_UNSUPPORTED", "the operating system is too old"},
    {VORN_UNKNOWN_HANDLE, "VORN_UNKNOWN_HANDLE", "the unit is not open"},
    {VORN_BAD_ARGUMENT, "VORN_BAD_ARGUMENT", "a wire count or action outside the allowed range"},
    {VORN_BAD_CHANNEL, "VORN_BAD_CHANNEL", "no such channel in this mode"},
    {VORN_NULL_ARGUMENT, "VORN_NULL_ARGUMENT", "a required argument was missing"},
    {VORN_NO_SAMPLES, "VORN_NO_SAMPLES",
     "the channel has no reading (none yet, or outside the conversion range)"},
    {VORN_BAD_INFO_CODE, "VORN_BAD_INFO_CODE", "the unit has no such information"},
    {VORN_INFO_UNAVAILABLE, "VORN_INFO_UNAVAILABLE",
     "information asked of a unit that is not open"},
    {VORN_NOT_AVAILABLE, "VORN_NOT_AVAILABLE", "not available on this kind of connection"},
    {VORN_UNIT_BUSY, "VORN_UNIT_BUSY", "another call on the unit is in progress"},
    {VORN_SOCKET_FAILED, "VORN_SOCKET_FAILED",
     "a network socket could not be created, bound or sent on"},
    {VORN_SOCKET_STARTUP_FAILED, "VORN_SOCKET_STARTUP_FAILED", "the network could not be started"},
    {VORN_VALUE_NOT_NEW, "VORN_VALUE_NOT_NEW",
     "no new reading since the last one; the value is repeated"},
};

// A linear search; it returns null when the status is absent, and both lookups turn that into
// their fallback text.
const StatusEntry *Find(VornStatus status) {
  for (const StatusEntry &entry : kStatuses)
    if (entry.status == status) return &entry;
  return nullptr;
}
}  // namespace

std::string StatusName(VornStatus status) {
  const StatusEntry *entry = Find(status);
  // A status n that is not in the table gives "VORN_STATUS_n", so the message still shows which
  // number the library sent.
  return entry ? std::string(entry->name) : "VORN_STATUS_" + std::to_string(status);
}

std::string StatusSentence(VornStatus status) {
  const StatusEntry *entry = Find(status);
  return entry ? std::string(entry->sentence) : "a status this tool does not know";
}

std::string DescribeStatus(VornStatus status) {
  // The number comes before the name, so an unknown status shows its number twice: "n
  // VORN_STATUS_n: a status this tool does not know".
  return std::to_string(status) + " " + StatusName(status) + ": " + StatusSentence(status);
}
