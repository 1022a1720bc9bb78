// The firmware image walk and where the image comes from.
#include "usb/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm207 {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// size check below would then catch.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One data record as the walk handed it over, with its bytes copied into an owned vector.
struct Visited {
  uint32_t address;
  std::vector<uint8_t> bytes;
};

// Collects every data record. The callback returns false once stop_after records are held, so
// stop_after = 1 ends the walk after the first record with kStopped, while SIZE_MAX never stops
// it.
WalkResult Walk(std::string_view text, std::vector<Visited> &out, size_t stop_after = SIZE_MAX) {
  return WalkFirmwareImage(text, [&](const ImageDataRecord &record) {
    out.push_back({record.address, {record.bytes().begin(), record.bytes().end()}});
    return out.size() < stop_after;
  });
}

TEST(FirmwareImage, SyntheticImageHasTheShapeOfTheUnitsImage) {
  const std::string text = ReadFile(QM207_TEST_FIRMWARE);
  // The fixed size, record count and byte total tie the test to this one image. Starting at
  // 0x08003000, the 21640 bytes (0x5488) end just before 0x08008488.
  EXPECT_EQ(text.size(), 60933u);
  std::vector<Visited> records;
  ASSERT_EQ(Walk(text, records), WalkResult::kComplete);
  ASSERT_EQ(records.size(), 1354u);
  uint32_t next = 0x08003000;
  size_t total = 0;
  for (const Visited &record : records) {
    ASSERT_EQ(record.address, next) << "records must follow each other without gaps";
    next += static_cast<uint32_t>(record.bytes.size());
    total += record.bytes.size();
  }
  EXPECT_EQ(total, 21640u);
  // The walk must keep the short tail records as they are: 16, 12, 8 and then 4 bytes.
  EXPECT_EQ(records[1350].bytes.size(), 16u);
  EXPECT_EQ(records[1351].bytes.size(), 12u);
  EXPECT_EQ(records[1352].bytes.size(), 8u);
  EXPECT_EQ(records[1353].bytes.size(), 4u);
}

TEST(FirmwareImage, ParsesRecordFields) {
  struct Case {
    const char *piece;
    bool ok;
    uint8_t length, type;
    uint16_t offset;
  } cases[] = {
      {"0430000001020304EE\r\n", true, 4, 0, 0x3000},
      {"04abcd00deadbeef00", true, 4, 0, 0xABCD},  // lower-case digits
      {"00000001FF", true, 0, 1, 0},
      {"020000040800F2", true, 2, 4, 0},
      {"0430000001020304", true, 4, 0, 0x3000},  // no checksum: not examined
      {"1130000000", false, 0, 0, 0},            // 17 data bytes cannot be a record
      {"0430000001020", false, 0, 0, 0},         // data cut short
      {"04300G0001020304EE", false, 0, 0, 0},    // not hexadecimal
      {"0430", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  // Rows that must be rejected are checked only for having no value; their field columns are not
  // used.
  for (const Case &c : cases) {
    const auto record = ParseHexRecord(c.piece);
    ASSERT_EQ(record.has_value(), c.ok) << c.piece;
    if (!c.ok) continue;
    EXPECT_EQ(record->length, c.length) << c.piece;
    EXPECT_EQ(record->type, c.type) << c.piece;
    EXPECT_EQ(record->offset, c.offset) << c.piece;
  }
  // Data bytes are the digit pairs after offset and type, in order, and lower-case digits read the
  // same as upper-case ones.
  const auto data = ParseHexRecord("04abcd00deadbeef00");
  EXPECT_EQ(std::vector<uint8_t>(data->bytes().begin(), data->bytes().end()),
            (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(FirmwareImage, WalkFollowsAddressRecordsAndSkipsOthers) {
  // Traced: the type 04 record sets the upper address to 0x0800 and the data record adds its
  // offset 0x1000, giving 0x08001000. Types 02, 03 and 05 yield nothing, and the second 04 moves
  // the next record to 0x09000000. The junk line before the first record is passed over.
  const std::string text =
      "junk before the first record\r\n"
      ":0200000408004E\r\n"
      ":02100000AABB00\r\n"
      ":020000021000EC\r\n"  // segment address: skipped
      ":0400000300003800C1\r\n"
      ":0400000508003101BD\r\n"
      ":020000040900F1\r\n"
      ":01000000CC00\r\n"
      ":00000001FF\r\n"
      ":01200000DD00\r\n";  // after the end record: never reached
  std::vector<Visited> records;
  ASSERT_EQ(Walk(text, records), WalkResult::kComplete);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].address, 0x08001000u);
  EXPECT_EQ(records[0].bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(records[1].address, 0x09000000u);
}

TEST(FirmwareImage, WalkEndsOnRunningOutStoppingOrMalformedRecords) {
  std::vector<Visited> records;
  // No end record: the walk still completes.
  EXPECT_EQ(Walk(":020000040800F2\r\n:0130000011BE\r\n", records), WalkResult::kComplete);
  EXPECT_EQ(records.size(), 1u);

  records.clear();
  // With stop_after = 1 the callback refuses more after the first record, so the second is never
  // visited.
  EXPECT_EQ(Walk(":0130000011BE\r\n:0130010022BE\r\n", records, 1), WalkResult::kStopped);
  EXPECT_EQ(records.size(), 1u);

  records.clear();
  // The middle record is cut short, and the first record has already been handed out, so
  // kMalformed can follow records that were delivered.
  EXPECT_EQ(Walk(":0130000011BE\r\n:01300\r\n:0130020033BE\r\n", records), WalkResult::kMalformed);
  EXPECT_EQ(records.size(), 1u) << "nothing after a broken record is written";

  records.clear();
  EXPECT_EQ(Walk(":0130000011BE\r\n:0100000611E8\r\n", records), WalkResult::kMalformed)
      << "an unknown record type";
  EXPECT_EQ(Walk(":0000000400\r\n", records), WalkResult::kMalformed)
      << "an address record without its address";
  // Empty text has no records and no error, so it counts as complete.
  EXPECT_EQ(Walk("", records), WalkResult::kComplete);
}

// Each test gets a file name carrying the process id. TearDown unsets QM207_FIRMWARE and removes
// the file, so later tests fall back to whatever image is built in.
class FirmwareSource : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("qm207-fw-" + std::to_string(::getpid()) + ".hex");
  }
  void TearDown() override {
    ::unsetenv("QM207_FIRMWARE");
    std::filesystem::remove(path_);
  }
  // Opens with trunc, so each Write replaces the whole file rather than appending to it.
  void Write(const std::string &text) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  std::filesystem::path path_;
};

TEST_F(FirmwareSource, ImageNamedAtRunTimeIsReadAndFollowsChanges) {
  Write(":00000001FF\r\n");
  ::setenv("QM207_FIRMWARE", path_.c_str(), 1);
  auto image = CurrentFirmwareImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, ":00000001FF\r\n");
  // Equal pointers show that the second call handed back the cached image instead of reading the
  // file again.
  EXPECT_EQ(CurrentFirmwareImage(), image) << "an unchanged file is not read again";

  // The new text differs from the first in both content and length, and the next call must return
  // it.
  Write(":0130000011BE\r\n:00000001FF\r\n");
  image = CurrentFirmwareImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, ":0130000011BE\r\n:00000001FF\r\n");
}

TEST_F(FirmwareSource, MissingImageSaysWhy) {
  ::setenv("QM207_FIRMWARE", (path_.string() + ".missing").c_str(), 1);
  std::string why;
  EXPECT_EQ(CurrentFirmwareImage(&why), nullptr);
  EXPECT_NE(why.find("QM207_FIRMWARE"), std::string::npos);

  ::unsetenv("QM207_FIRMWARE");
  why.clear();
  // The expected result depends on whether the build embeds an image: without one, there is no
  // image and a reason is given; with one, the embedded text is returned.
  if (EmbeddedFirmwareImage().empty()) {
    EXPECT_EQ(CurrentFirmwareImage(&why), nullptr);
    EXPECT_FALSE(why.empty());
  } else {
    ASSERT_TRUE(CurrentFirmwareImage(&why));
    EXPECT_EQ(*CurrentFirmwareImage(), EmbeddedFirmwareImage());
  }
}

}  // namespace
}  // namespace qm207
