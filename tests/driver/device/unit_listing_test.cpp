// The text of the unit listing: entries joined by ",", only what fits with its NUL, and the
// length the caller is told.
#include "device/unit_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qm207 {
namespace {

TEST(UnitListing, EntriesThatFitWithTheirSeparatorAndNul) {
  const std::string first = "IP:AB12345678[127.0.0.2:23:]";  // 28 characters
  const std::string second = "IP:X[127.0.0.3:23:]";          // 19 characters
  const struct {
    std::uint32_t capacity;
    std::vector<std::string> entries;
    std::string text;
    std::uint32_t length;
  } cases[] = {
      {0, {first}, "", 0},
      {28, {first}, "", 0},  // no room for the NUL
      {29, {first}, first, 28},
      {29 + 19, {first, second}, first, 28},  // the separator does not fit
      {29 + 20, {first, second}, first + "," + second, 48},
      // One that does not fit is left out; a shorter one after it may still go in.
      {46, {first, first, "IP:Y[1.2.3.4:5:]"}, first + ",IP:Y[1.2.3.4:5:]", 45},
  };
  for (const auto &c : cases) {
    std::vector<char> buffer(c.capacity + 8, '#');
    std::fill_n(buffer.begin(), c.capacity, '\0');
    UnitListing listing(buffer.data(), c.capacity);
    for (const std::string &entry : c.entries) listing.Append(entry);
    EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), c.capacity)), c.text) << c.capacity;
    EXPECT_EQ(listing.reportedLength(), c.length) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the buffer";
  }
}

TEST(UnitListing, EthernetEntriesContinueTheUsbText) {
  char buffer[64] = {};
  UnitListing listing(buffer, sizeof buffer);
  ASSERT_TRUE(listing.Append("USB:AB12345678"));
  listing.CountTerminatingNul();
  EXPECT_EQ(listing.reportedLength(), 15u);  // the USB count includes the NUL
  ASSERT_TRUE(listing.Append("IP:CD[127.0.0.2:23:]"));
  EXPECT_STREQ(buffer, "USB:AB12345678,IP:CD[127.0.0.2:23:]");
  EXPECT_EQ(listing.reportedLength(), 35u);
}

TEST(UnitListing, NoBufferListsNothing) {
  UnitListing listing(nullptr, 0);
  EXPECT_FALSE(listing.Append("USB:A"));
  listing.CountTerminatingNul();  // nothing listed: the count stays 0
  EXPECT_EQ(listing.reportedLength(), 0u);
}

TEST(UnitListing, SerialsCannotAddOrBendEntries) {
  const struct {
    std::string serial, listed;
  } cases[] = {
      {"QA00000001", "QA00000001"},
      {",IP:X[1.2.", "?IP?X?1.2."},
      {"A]B\x01"
       "C\x7F\xC3\xA9",
       "A?B?C???"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJ"},  // at most 10 characters
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(ListedSerial(c.serial), c.listed) << c.serial;
}

}  // namespace
}  // namespace qm207
