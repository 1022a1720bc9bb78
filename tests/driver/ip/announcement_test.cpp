/*
 * Tests ParseAnnouncement, which turns a unit's announcement datagram into a locked flag, port,
 * serial and MAC, or rejects it. AnnouncementParts holds each piece of a valid announcement, and a
 * case changes one piece. Build joins the pieces in the fixed order name, Mac, Lock, Port, Serial.
 * The tests check the default, the variants that are accepted, wrong names and labels, and every
 * early end before the serial.
 */
#include "ip/announcement.h"

#include <gtest/gtest.h>

#include "fake_peer.h"

namespace qm207::ip {
namespace {

using test::Bytes;
using test::ToBytes;

// An announcement as a unit sends it, with parts that cases replace.
struct AnnouncementParts {
  std::string name = "QM207";
  std::string after_name = " ";
  Bytes mac = {0x00, 0x1E, 0x7B, 0x10, 0x11, 0x20};
  std::string after_mac = "  ";
  uint8_t lock = 0;
  std::string after_lock = " ";
  // Two bytes, high byte first: 0x13 * 256 + 0x88 = 5000, the port the default announcement must
  // give.
  Bytes port = {0x13, 0x88};
  std::string before_serial;
  Bytes serial = ToBytes("A123456789");

  // Each label carries its colon. The MAC, lock, port and serial go in as raw bytes, and the
  // datagram ends with the last serial byte, with no terminator.
  Bytes Build() const {
    Bytes out = ToBytes(name + after_name + "Mac:");
    out.insert(out.end(), mac.begin(), mac.end());
    for (char c : after_mac + "Lock:") out.push_back(static_cast<uint8_t>(c));
    out.push_back(lock);
    for (char c : after_lock + "Port:") out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), port.begin(), port.end());
    for (char c : before_serial + "Serial:") out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), serial.begin(), serial.end());
    return out;
  }
};

TEST(Announcement, FreeUnitGivesPortSerialAndMac) {
  const auto parsed = ParseAnnouncement(AnnouncementParts{}.Build());
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->locked);
  EXPECT_EQ(parsed->port, 5000);
  EXPECT_EQ(parsed->serial, "A123456789");
  EXPECT_EQ(parsed->mac, (std::array<uint8_t, 6>{0x00, 0x1E, 0x7B, 0x10, 0x11, 0x20}));
}

TEST(Announcement, FieldVariantsThatStayValid) {
  struct Case {
    const char *what;
    AnnouncementParts parts;
    bool locked;
    std::string serial;
  };
  std::vector<Case> cases;
  {
    AnnouncementParts p;
    p.lock = 1;
    cases.push_back({"lock byte 1 marks the unit locked", p, true, "A123456789"});
  }
  {
    AnnouncementParts p;
    p.lock = 2;
    // Only a lock byte of 1 counts as locked.
    cases.push_back({"any other lock byte is free", p, false, "A123456789"});
  }
  {
    AnnouncementParts p;
    p.after_name = "";
    p.after_mac = "";
    p.after_lock = "";
    cases.push_back({"spaces may be missing", p, false, "A123456789"});
  }
  {
    AnnouncementParts p;
    // The explicit length keeps the embedded NUL and the bytes after it, which a plain literal
    // would drop.
    p.serial = ToBytes(std::string_view("B-77\0junk", 9));
    cases.push_back({"serial ends at a NUL", p, false, "B-77"});
  }
  {
    AnnouncementParts p;
    p.serial = ToBytes("0123456789ABCDEF");
    cases.push_back({"serial is cut at ten bytes", p, false, "0123456789"});
  }
  {
    AnnouncementParts p;
    p.serial = ToBytes("S");
    cases.push_back({"one serial byte is enough", p, false, "S"});
  }
  {
    AnnouncementParts p;
    // Checking byte 3 shows that a space inside the MAC is kept as data and not taken as a
    // separator.
    p.mac = {0, 0, 0, 0x20, 0x20, 0};
    cases.push_back({"MAC bytes may be spaces or NULs", p, false, "A123456789"});
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = ParseAnnouncement(c.parts.Build());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->locked, c.locked);
    EXPECT_EQ(parsed->serial, c.serial);
    EXPECT_EQ(parsed->mac[3], c.parts.mac[3]);
  }
  // The separator byte after each label is not looked at.
  Bytes odd_separators = AnnouncementParts{}.Build();
  for (auto &b : odd_separators) {
    if (b == ':') b = '=';
  }
  EXPECT_TRUE(ParseAnnouncement(odd_separators));
}

TEST(Announcement, InvalidOnesAreRejected) {
  AnnouncementParts other_name;
  other_name.name = "QM208";
  AnnouncementParts space_before_serial;
  // Spaces elsewhere are optional, but a space before Serial makes the announcement invalid.
  space_before_serial.before_serial = " ";
  AnnouncementParts no_serial;
  no_serial.serial.clear();
  EXPECT_FALSE(ParseAnnouncement(other_name.Build()));
  EXPECT_FALSE(ParseAnnouncement(space_before_serial.Build()));
  EXPECT_FALSE(ParseAnnouncement(no_serial.Build()));
  EXPECT_FALSE(ParseAnnouncement(ToBytes("QM207")));
  EXPECT_FALSE(ParseAnnouncement(ToBytes("fff")));
  // Every early end of a valid announcement is invalid.
  const Bytes full = AnnouncementParts{}.Build();
  // The default serial is 10 bytes, so every cut here drops the whole serial and leaves at most
  // part of its label.
  const size_t serial_start = full.size() - 10;
  for (size_t cut = 0; cut < serial_start; ++cut) {
    EXPECT_FALSE(ParseAnnouncement(std::span(full).first(cut))) << "cut at " << cut;
  }
  // A mismatched label letter anywhere is invalid.
  for (const char *label : {"Mac", "Lock", "Port", "Serial"}) {
    Bytes broken = full;
    const std::string text(broken.begin(), broken.end());
    // XOR with 0x20 flips the case of the label's first letter, so 'M' becomes 'm'. Each label
    // occurs only once in the text.
    broken[text.find(label)] ^= 0x20;
    EXPECT_FALSE(ParseAnnouncement(broken)) << label;
  }
}

}  // namespace
}  // namespace qm207::ip
