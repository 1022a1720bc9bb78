/*
 * Checks the decoding of conversion packets of four five-byte records. Each record is a header
 * byte, with the word index in bits 0-1 and the channel bits above them, followed by a four-byte
 * raw word whose sign is chosen by bit 5 of its first byte. The tests pin that sign rule, the
 * placement of each word by its index rather than by its position in the packet, the reported
 * channel as channel bits plus one, and the rejection of packets that mix channels or are shorter
 * than 20 bytes.
 */
#include "device/conversion_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qm207 {
namespace {

using Bytes = std::vector<uint8_t>;

// A record: index and channel bits in byte 0, then four word bytes as sent.
void AddRecord(Bytes &packet, int index, int channel_bits, std::array<uint8_t, 4> word) {
  // The shift by two keeps the channel bits clear of the two index bits.
  packet.push_back(static_cast<uint8_t>((channel_bits << 2) | index));
  packet.insert(packet.end(), word.begin(), word.end());
}

TEST(ConversionPacket, RawWordSignRule) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    int32_t word;
  };
  // With bit 5 set the word is positive and bits 6-7 do not count, so 0x3F FF FF FF gives
  // 0x1FFFFFFF. With bit 5 clear it is negative: 0x1F FF FF FF gives -1, and both all-zero and
  // 0xC0 give -2^28.
  const Case cases[] = {
      {{0x20, 0x00, 0x00, 0x00}, 0},
      {{0x1F, 0xFF, 0xFF, 0xFF}, -1},
      {{0x3F, 0xFF, 0xFF, 0xFF}, 0x1FFFFFFF},
      {{0x20, 0x12, 0x34, 0x56}, 0x123456},
      {{0x00, 0x00, 0x00, 0x00}, static_cast<int32_t>(0xF0000000u)},
      {{0xE1, 0x00, 0x00, 0x01}, 0x01000001},  // bits 6-7 are dropped when bit 5 is set
      {{0xC0, 0x00, 0x00, 0x00}, static_cast<int32_t>(0xF0000000u)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeRawWord(c.bytes), c.word) << std::hex << int(c.bytes[0]);
  }
}

// The records arrive out of order, and each index still lands in its own slot; channel bits of 1
// report channel 2.
TEST(ConversionPacket, WordsGoToTheirIndexForOneChannel) {
  Bytes packet;
  AddRecord(packet, 2, 1, {0x20, 0, 0, 3});
  AddRecord(packet, 0, 1, {0x20, 0, 0, 1});
  AddRecord(packet, 3, 1, {0x1F, 0xFF, 0xFF, 0xFE});
  AddRecord(packet, 1, 1, {0x20, 0, 1, 0});
  const auto decoded = DecodeConversionPacket(packet);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channel, 2);
  EXPECT_EQ(decoded->words, (std::array<int32_t, 4>{1, 256, 3, -2}));
}

// All four records carry index 0, so the last one written (4) is kept and slots 1-3 keep their
// initial zero.
TEST(ConversionPacket, AllRecordsOfIndexZeroLeaveTheOthersZero) {
  Bytes packet;
  for (uint8_t v = 1; v <= 4; ++v) AddRecord(packet, 0, 3, {0x20, 0, 0, v});
  const auto decoded = DecodeConversionPacket(packet);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channel, 4);
  EXPECT_EQ(decoded->words, (std::array<int32_t, 4>{4, 0, 0, 0}));
}

TEST(ConversionPacket, MixedChannelsAndShortOnesAreDropped) {
  Bytes mixed;
  // The last record's channel bits differ from the first three, so the whole packet is refused.
  for (int channel_bits : {0, 0, 0, 1}) AddRecord(mixed, 0, channel_bits, {0x20, 0, 0, 1});
  EXPECT_FALSE(DecodeConversionPacket(mixed));

  Bytes good;
  for (int i = 0; i < 4; ++i) AddRecord(good, i, 0, {0x20, 0, 0, 1});
  // One byte short of 20.
  Bytes short_one(good.begin(), good.end() - 1);
  Bytes long_one = good;
  long_one.push_back(0);
  EXPECT_TRUE(DecodeConversionPacket(good));
  EXPECT_FALSE(DecodeConversionPacket(short_one));
  EXPECT_TRUE(DecodeConversionPacket(long_one));  // bytes beyond the 20th are not read
  EXPECT_FALSE(DecodeConversionPacket({}));
}

}  // namespace
}  // namespace qm207
