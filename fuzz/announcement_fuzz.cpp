// Fuzz target for discovery announcements on their way into the listing text: a datagram is
// parsed as discovery parses it, a free unit becomes the record discovery makes of it, and
// its entry is appended to a listing buffer of a size taken from the input, twice (the
// second time after a comma). The text must stay inside its buffer, NUL-terminated, with the
// length it reports, and every entry must keep the form callers split it by.
//
// Input: source address (4 bytes, host order), buffer size (1 byte), then the datagram.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "api/open_ethernet.h"
#include "device/unit_listing.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "ip/announcement.h"
#include "ip/ethernet_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint32_t source = input.U32();
  const std::uint32_t capacity = input.Byte();
  const auto datagram = input.Rest();
  if (datagram.size() > qm207::ip::kAnnouncementBufferSize) return 0;  // discovery drops these

  const auto announcement = qm207::ip::ParseAnnouncement(datagram);
  if (!announcement || announcement->locked) return 0;
  Require(announcement->serial.size() <= 10, "a serial longer than 10 bytes");
  Require(announcement->serial.find('\0') == std::string::npos, "a NUL inside a serial");

  const qm207::EthernetConnection unit(*announcement, {source, 23});
  const std::string entry = qm207::EthernetListingEntry(unit);
  Require(entry.starts_with("IP:") && entry.ends_with(":]"), "an entry out of its form");
  // Callers split the listing at commas and take the serial up to the '['.
  Require(entry.find(',') == std::string::npos, "a comma inside an entry");
  Require(std::count(entry.begin(), entry.end(), '[') == 1 &&
              std::count(entry.begin(), entry.end(), ']') == 1,
          "a bracket inside the serial");

  // Exactly the caller's bytes: anything written past them is a heap overflow.
  auto buffer = std::make_unique<char[]>(capacity);
  std::memset(buffer.get(), 0, capacity);
  qm207::UnitListing listing(capacity ? buffer.get() : nullptr, capacity);
  for (int round = 0; round < 2; ++round) {
    const bool appended = listing.Append(entry);
    Require(appended == (listing.entries() == static_cast<std::uint32_t>(round + 1)),
            "an entry counted that was not appended");
    Require(listing.reportedLength() < capacity || listing.entries() == 0,
            "the reported length leaves no room for the NUL");
    if (listing.entries() > 0)
      Require(std::strlen(buffer.get()) == listing.reportedLength(),
              "the text and its reported length differ");
    if (!appended) break;
  }
  return 0;
}
