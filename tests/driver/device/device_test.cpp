// The device object on an in-memory unit: channel configuration and its mask byte, the
// EEPROM image, and readings from fed conversion packets to reported values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/qm207_device.h"
#include "device/readings.h"
#include "in_memory_manager.h"

namespace qm207 {
namespace {

using testing::InMemoryOperationManager;
using testing::InMemoryUnit;
using testing::MakeStartedUnit;
using Command = InMemoryOperationManager::Command;

// ---------------------------------------------------------------- EEPROM image

TEST(EepromImage, DefaultImage) {
  const EepromImage image = EepromImage::Default();
  // The first eleven bytes of the default image are pinned byte for byte; with the calibrations of
  // 10^8 micro-ohms for every channel and all bytes from 59 on zero, the whole image is fixed.
  const std::uint8_t head[] = {0xB4, 0x7B, 0x1E, 0x11, 0x10, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(image.bytes.data(), head, sizeof head), 0);
  EXPECT_EQ(image.SerialText(), "Default");
  EXPECT_EQ(image.CalibrationDateText(), "00Jan00");
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_EQ(image.Calibration(channel), 100000000u) << channel;
  }
  EXPECT_EQ(image.Mac(), (std::array<std::uint8_t, 6>{}));
  for (std::size_t i = 59; i < EepromImage::kSize; ++i) EXPECT_EQ(image.bytes[i], 0) << i;
  // Never checked, so its checksum word stays 0 (and would not pass).
  EXPECT_EQ(image.StoredChecksum(), 0);
  EXPECT_FALSE(image.ChecksumValid());
}

// The checksum is a seed of 188 plus the sum of bytes 0..125, kept to 16 bits and stored low byte
// first in bytes 126-127. With every byte 0xFF that is 188 + 126 x 255 = 32318, so byte 126 is
// 0x3E and byte 127 is 0x7E. Flipping one bit of byte 125 changes the sum and the check fails.
TEST(EepromImage, ChecksumIsSeedPlusByteSumKeptTo16Bits) {
  EepromImage image;
  for (std::size_t i = 0; i < EepromImage::kSize; ++i)
    image.bytes[i] = static_cast<std::uint8_t>(i);
  // 188 + (0 + 1 + ... + 125); bytes 126 and 127 are the checksum itself.
  EXPECT_EQ(image.ComputeChecksum(), 188 + 125 * 126 / 2);

  image.bytes.fill(0xFF);
  EXPECT_EQ(image.ComputeChecksum(), (188 + 126 * 255) & 0xFFFF);
  image.StoreChecksum();
  EXPECT_EQ(image.bytes[126], ((188 + 126 * 255) & 0xFF));
  EXPECT_EQ(image.bytes[127], ((188 + 126 * 255) >> 8));
  EXPECT_TRUE(image.ChecksumValid());
  image.bytes[125] ^= 0x01;
  EXPECT_FALSE(image.ChecksumValid());
}

// The layout follows from the offsets: a 16-bit word at 9-10, a ten-byte serial at 19 that needs
// no NUL, a date at 29, calibrations from 37 (four bytes each, low byte first, so channel 3 starts
// at 45) and the MAC at 53-58. Calibration 4 is never written and reads 0.
TEST(EepromImage, FieldsAreLowByteFirstAndTextsStayInTheirFields) {
  EepromImage image;
  image.bytes[9] = 0xFE;
  image.bytes[10] = 0xFF;                                  // -2 as a signed word
  std::memcpy(image.bytes.data() + 19, "AB12345678", 10);  // fills the field, no NUL
  std::memcpy(image.bytes.data() + 29, "12Mar24", 8);
  const std::uint8_t calibration3[] = {0x39, 0x30, 0xF6, 0x05};  // 100020281
  std::memcpy(image.bytes.data() + 37 + 8, calibration3, 4);
  const std::uint8_t mac[] = {0x00, 0x1B, 0xC5, 0x0A, 0xB0, 0xFF};
  std::memcpy(image.bytes.data() + 53, mac, 6);

  EXPECT_EQ(static_cast<std::int16_t>(image.Word(9)), -2);
  EXPECT_EQ(image.SerialText(), "AB12345678");
  EXPECT_EQ(image.CalibrationDateText(), "12Mar24");
  EXPECT_EQ(image.Calibration(3), 100020281u);
  EXPECT_EQ(image.Calibration(4), 0u);
  EXPECT_EQ(image.Mac(), (std::array<std::uint8_t, 6>{0x00, 0x1B, 0xC5, 0x0A, 0xB0, 0xFF}));
}

// ---------------------------------------------------------------- channel configuration

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(EepromImage::Default()); }

  void Reopen(const EepromImage &image) {
    // The old unit is released first, so its device and worker are destroyed before the
    // replacement is built.
    unit = {};
    unit = MakeStartedUnit(1, image);
    // Waiting for idle makes sure the new worker is running before the test sends anything.
    ASSERT_TRUE(manager().WaitForState(ManagerState::kIdle));
  }

  qm207Device &device() { return *unit.device; }
  InMemoryOperationManager &manager() { return *unit.manager; }
  const ChannelRecord &record(int k) { return device().unitRecord().channels[k - 1]; }

  // Waiting for the command to settle means a packet fed right afterwards is stored under the new
  // settings instead of being dropped as a conversion done under the old ones.
  VornStatus Set(std::int32_t channel, std::int32_t type, std::int16_t wires) {
    const VornStatus status = device().SetChannel(channel, type, wires);
    EXPECT_TRUE(manager().WaitCommandSettled());
    return status;
  }
  // Every command is expected to be a conversion-mask command, and the masks are returned in the
  // order they were sent.
  std::vector<std::uint8_t> Masks() {
    std::vector<std::uint8_t> masks;
    for (const Command &command : manager().Commands()) {
      EXPECT_EQ(command.kind, kParameterConversion);
      masks.push_back(command.value);
    }
    return masks;
  }

  InMemoryUnit unit;
};

TEST_F(DeviceTest, AttachAndResetLeaveTheUnitQuiet) {
  EXPECT_EQ(device().handle(), 1);
  EXPECT_FLOAT_EQ(device().unitRecord().hardwareVersion, 1.1f);
  EXPECT_EQ(device().unitRecord().name, "QM207 (Test)");
  EXPECT_EQ(device().unitRecord().eeprom, EepromImage::Default());
  EXPECT_EQ(device().resistanceMultiplier(), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(record(k), ChannelRecord{}) << k;
  // Resetting the channels during open sends no mask, so the command log starts empty.
  EXPECT_TRUE(manager().Commands().empty());
}

// The cases give the mask layout: bit k-1 enables channel k, and bit k+3 is set when the channel's
// data type is odd. Channel 1 PT100 (type 1) plus channel 3 type 6 gives 0x01 | 0x04 | 0x10 =
// 0x15. Odd unknown types, including -1, follow the same rule, so the bit comes from the type's
// parity and not from a list of known types. One mask is sent per setting.
TEST_F(DeviceTest, MaskByteOfEnabledChannelsAndOddDataTypes) {
  const struct {
    const char *name;
    std::vector<std::array<int, 3>> settings;  // channel, data type, wires
    std::uint8_t lastMask;
  } cases[] = {
      {"channel 1 PT100, channel 3 low-gain differential", {{1, 1, 4}, {3, 6, 4}}, 0x15},
      {"all single-ended low gain", {{1, 8, 2}, {2, 8, 2}, {3, 8, 2}, {4, 8, 2}}, 0x0F},
      {"all single-ended high gain", {{1, 7, 2}, {2, 7, 2}, {3, 7, 2}, {4, 7, 2}}, 0xFF},
      {"second input of channel 1", {{5, 7, 2}}, 0x11},
      {"channel 4 PT1000 then off again", {{4, 2, 3}, {4, 0, 4}}, 0x00},
      {"unknown odd type keeps the odd rule", {{2, 9, 4}}, 0x22},
      {"negative odd type too", {{2, -1, 4}}, 0x22},
  };
  for (const auto &c : cases) {
    // Each case starts from a fresh unit, so masks and records from the previous case cannot carry
    // over.
    Reopen(EepromImage::Default());
    for (const auto &[channel, type, wires] : c.settings) {
      EXPECT_EQ(Set(channel, type, static_cast<std::int16_t>(wires)), VORN_OK) << c.name;
    }
    ASSERT_EQ(Masks().size(), c.settings.size()) << c.name;
    EXPECT_EQ(Masks().back(), c.lastMask) << c.name;
  }
}

// Channels 5-8 are the second inputs of channels 1-4 and write the same record. The second and
// third fields track which input wrote the record last, while the mask stays 0x11 because channel
// and type do not change.
TEST_F(DeviceTest, RecordsWrittenThroughEitherInput) {
  EXPECT_EQ(Set(5, 7, 2), VORN_OK);
  EXPECT_EQ(record(1), (ChannelRecord{7, true, false, true, 2}));
  EXPECT_EQ(Set(1, 7, 2), VORN_OK);
  EXPECT_EQ(record(1), (ChannelRecord{7, true, true, false, 2}));
  // Switching off ignores the wire count and stores 4.
  EXPECT_EQ(Set(1, 0, 7), VORN_OK);
  EXPECT_EQ(record(1), (ChannelRecord{0, false, true, false, 4}));
  // A wire count of -3 is accepted here only because the type is off.
  EXPECT_EQ(Set(2, 0, -3), VORN_OK);
  EXPECT_EQ(record(2), (ChannelRecord{0, false, true, false, 4}));
  EXPECT_EQ(Masks(), (std::vector<std::uint8_t>{0x11, 0x11, 0x00, 0x00}));
}

// Repeating an identical setting sends nothing. Switching off through input 1 and then through
// input 5 still sends twice, because the record's input fields differ, even though both masks are
// 0x00.
TEST_F(DeviceTest, TheSameSettingTwiceSendsOnce) {
  EXPECT_EQ(Set(1, 1, 4), VORN_OK);
  EXPECT_EQ(Set(1, 1, 4), VORN_OK);
  EXPECT_EQ(Masks(), (std::vector<std::uint8_t>{0x11}));
  // Through the other input it is a different record.
  EXPECT_EQ(Set(1, 0, 4), VORN_OK);
  EXPECT_EQ(Set(5, 0, 4), VORN_OK);
  EXPECT_EQ(Masks().size(), 3u);
}

TEST_F(DeviceTest, RefusedSettingsLeaveTheStoredRecordUntouched) {
  ASSERT_EQ(Set(2, 3, 4), VORN_OK);
  const ChannelRecord before = record(2);
  manager().ClearCommands();
  const struct {
    std::int32_t channel, type;
    std::int16_t wires;
    VornStatus status;
  } refused[] = {
      {2, 3, 5, VORN_BAD_ARGUMENT}, {2, 3, 1, VORN_BAD_ARGUMENT}, {6, 1, -4, VORN_BAD_ARGUMENT},
      {9, 1, 4, VORN_BAD_CHANNEL},  {0, 1, 4, VORN_BAD_CHANNEL},  {-2, 1, 4, VORN_BAD_CHANNEL},
      {9, 3, 9, VORN_BAD_CHANNEL},  // the channel is checked first
  };
  for (const auto &r : refused) {
    EXPECT_EQ(device().SetChannel(r.channel, r.type, r.wires), r.status)
        << r.channel << "," << r.type << "," << r.wires;
    EXPECT_EQ(record(2), before);
  }
  EXPECT_TRUE(manager().Commands().empty());
}

// The failed send does not reach the SetChannel result. It shows up on the next GetValue as lost
// contact, and the output value is left untouched.
TEST_F(DeviceTest, AFailedMaskSendIsNotReportedBySetChannelButByGetValue) {
  manager().FailSends(true);
  EXPECT_EQ(device().SetChannel(1, 5, 4), VORN_OK);
  std::int32_t value = 12345;
  EXPECT_EQ(device().GetValue(1, value, false), VORN_COMMS_FAILED);
  EXPECT_EQ(value, 12345);
}

// ---------------------------------------------------------------- readings end to end

constexpr std::uint32_t kCalibration1 = 100012345;  // channel 1, a little above 100 ohm
constexpr std::uint32_t kCalibration3 = 99990000;   // channel 3

// Calibrations are written low byte first at 37 + 4 x (channel - 1), and the checksum is stored
// afterwards so the altered image still passes its check.
EepromImage CalibratedImage() {
  EepromImage image = EepromImage::Default();
  for (const auto &[channel, value] : {std::pair{1, kCalibration1}, std::pair{3, kCalibration3}}) {
    for (int b = 0; b < 4; ++b) {
      image.bytes[37 + 4 * (channel - 1) + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
  }
  image.StoreChecksum();
  return image;
}

class ReadingTest : public DeviceTest {
 protected:
  void SetUp() override { Reopen(CalibratedImage()); }

  void Feed(int k, const std::array<std::int32_t, 4> &words) { manager().FeedSample(k, words); }
  void Consumed() { ASSERT_TRUE(manager().WaitUntilConsumed()); }
};

// Worked values: PT1000 on channel 3 has a ratio of 10^8 / 9999000, and times 99990000 that is
// 10^9 micro-ohms; divided by ten it is t[200], so 0 C. Low resistance with 3 wires gives 99990000
// x (200 + 900) / 1000 = 109989000. High resistance on channel 1 gives 100012.345 x 3, truncated
// to 300037. Type 9 is accepted by SetChannel but yields no samples.
TEST_F(ReadingTest, EveryDataTypeFromPacketToValue) {
  const std::int32_t den = 100000000;
  const struct {
    const char *name;
    std::int32_t channel, type;
    std::int16_t wires;
    std::array<std::int32_t, 4> words;
    VornStatus status;
    std::int32_t value;
  } cases[] = {
      {"0 off", 1, 0, 4, {0, den, 0, den}, VORN_NO_SAMPLES, 0},
      // num = den: R is the calibration itself, 12345 micro-ohms above T[200].
      {"1 PT100 at R = calibration", 1, 1, 4, {0, den, 0, den}, VORN_OK, 31},
      {"1 PT100 near 100 C", 1, 1, 4, {0, den, 0, 138488404}, VORN_OK, 100000},
      {"1 PT100 below the table", 1, 1, 4, {0, den, 0, 18000000}, VORN_NO_SAMPLES, 0},
      {"1 PT100 reference not positive", 1, 1, 4, {7, 7, 0, den}, VORN_NO_SAMPLES, 0},
      {"2 PT1000 at 0 C", 3, 2, 4, {0, 99990000 / 10, 0, 100000000}, VORN_OK, 0},
      {"3 low resistance, 3 wires", 3, 3, 3, {0, 1000, 100, 300}, VORN_OK, 109989000},
      {"3 low resistance, 2 wires", 3, 3, 2, {0, 1000, 100, 300}, VORN_OK, 19998000},
      {"4 high resistance", 1, 4, 4, {0, 1, 0, 3}, VORN_OK, 300037},
      {"5 differential high gain", 2, 5, 4, {0, 0, 100, 100 + 5637135}, VORN_OK, 2500000},
      {"6 differential low gain", 2, 6, 4, {0, 0, -2684354, 0}, VORN_OK, 2500000},
      {"7 single-ended high gain, first input", 4, 7, 2, {0, 0, 11, -5637135}, VORN_OK, -2500000},
      {"7 single-ended high gain, second input", 8, 7, 2, {0, 0, 5637135, 11}, VORN_OK, 2500000},
      {"8 single-ended low gain", 4, 8, 2, {0, 0, 0, 2684354}, VORN_OK, 2499999},
      {"8 single-ended low gain, second input", 8, 8, 2, {0, 0, 2684354, 0}, VORN_OK, 2499999},
      {"9 unknown", 2, 9, 4, {0, 1, 0, 1}, VORN_NO_SAMPLES, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(CalibratedImage());
    // Maps second inputs 5..8 onto their channels 1..4, e.g. channel 8 becomes (7 % 4) + 1 = 4,
    // because packets are fed by channel.
    const int k = (c.channel - 1) % 4 + 1;
    ASSERT_EQ(Set(c.channel, c.type, c.wires), VORN_OK);
    if (c.type != 0) {  // a channel that is off is not converted
      Feed(k, c.words);
      Consumed();
    }
    std::int32_t value = -1;
    EXPECT_EQ(device().GetValue(c.channel, value, false), c.status);
    // On any status other than VORN_OK the output keeps its sentinel, so a failed read never
    // writes a value.
    EXPECT_EQ(value, c.status == VORN_OK ? c.value : -1);
  }
}

TEST_F(ReadingTest, TableEndsThroughTheDevice) {
  // Channel 2 keeps the exact 100-ohm calibration, so R = w3 - w2 when den = 10^8.
  const auto &t = kPlatinumTable;
  const struct {
    std::int32_t sensor;
    VornStatus status;
    std::int32_t value;
  } cases[] = {
      {t[0], VORN_OK, -200000},
      {t[0] - 1, VORN_NO_SAMPLES, 0},
      {t[1000], VORN_OK, 800000},
      {t[1000] + 1, VORN_NO_SAMPLES, 0},
  };
  ASSERT_EQ(Set(2, 1, 4), VORN_OK);
  // The unit is not reopened between cases, so each fed sample becomes the newest. A newest sample
  // outside the table gives no samples even though earlier samples convert, so an unfiltered read
  // does not fall back to an older value.
  for (const auto &c : cases) {
    Feed(2, {0, 100000000, 0, c.sensor});
    Consumed();
    std::int32_t value = 1;
    EXPECT_EQ(device().GetValue(2, value, false), c.status) << c.sensor;
    EXPECT_EQ(value, c.status == VORN_OK ? c.value : 1) << c.sensor;
  }
}

TEST_F(ReadingTest, NewestOrFilteredAndTheNotNewResult) {
  ASSERT_EQ(Set(2, 5, 4), VORN_OK);
  // Each step of w3 - w2 is 2500000 units.
  const std::int32_t step = 5637135;
  // Samples of 5, 1 and 9 steps; the unfiltered read takes the last one fed.
  for (const std::int32_t n : {5, 1, 9}) Feed(2, {0, 0, 0, n * step});
  Consumed();
  std::int32_t newest = 0, filtered = 0;
  EXPECT_EQ(device().GetValue(2, newest, false), VORN_OK);
  EXPECT_EQ(newest, 9 * 2500000);
  // Every sample was handed out by the call before: a value, but not a new one.
  EXPECT_EQ(device().GetValue(2, filtered, true), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(filtered, 5 * 2500000);  // the median
  std::int32_t again = 0;
  EXPECT_EQ(device().GetValue(2, again, false), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(again, newest);

  // One new sample makes both readings new again.
  Feed(2, {0, 0, 0, 3 * step});
  Consumed();
  EXPECT_EQ(device().GetValue(2, filtered, true), VORN_OK);
  EXPECT_EQ(filtered, 5 * 2500000);  // 1 3 5 9: upper median
  Feed(2, {0, 0, 0, 2 * step});
  Consumed();
  EXPECT_EQ(device().GetValue(2, newest, false), VORN_OK);
  EXPECT_EQ(newest, 2 * 2500000);
}

// The cases give the order of checks: the channel number first (6 is only valid while channel 2 is
// single-ended), then lost contact, then whether the channel is on and has samples. The value
// stays 77 throughout.
TEST_F(ReadingTest, ChannelChecksBeforeAnythingElse) {
  ASSERT_EQ(Set(2, 5, 4), VORN_OK);
  std::int32_t value = 77;
  EXPECT_EQ(device().GetValue(6, value, false), VORN_BAD_CHANNEL);  // channel 2 not single-ended
  EXPECT_EQ(device().GetValue(0, value, false), VORN_BAD_CHANNEL);
  EXPECT_EQ(device().GetValue(9, value, true), VORN_BAD_CHANNEL);
  EXPECT_EQ(device().GetValue(1, value, false), VORN_NO_SAMPLES);  // off
  EXPECT_EQ(device().GetValue(2, value, false), VORN_NO_SAMPLES);  // nothing measured yet
  manager().LoseContact();
  EXPECT_EQ(device().GetValue(6, value, false), VORN_BAD_CHANNEL);
  EXPECT_EQ(device().GetValue(1, value, false), VORN_COMMS_FAILED);  // before the enabled check
  EXPECT_EQ(device().GetValue(2, value, true), VORN_COMMS_FAILED);
  EXPECT_EQ(value, 77);
}

// Both inputs read the same stored sample: input 3 uses w3, giving 2500000, and input 7 uses w2,
// giving -2500000. The first read marks the sample as handed out, so the second reports it as not
// new.
TEST_F(ReadingTest, BothInputsOfASingleEndedChannelShareItsSamples) {
  ASSERT_EQ(Set(3, 7, 2), VORN_OK);
  Feed(3, {0, 0, -5637135, 5637135});
  Consumed();
  std::int32_t first = 0, second = 0;
  EXPECT_EQ(device().GetValue(3, first, false), VORN_OK);
  EXPECT_EQ(device().GetValue(7, second, false), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(first, 2500000);
  EXPECT_EQ(second, -2500000);
}

// Changing channel 2's data type or wire count, or switching it off and on again, drops its stored
// samples. Rewriting the same type and wires through the other input keeps them, even though the
// record's input fields change. Channel 3 is set in between and keeps its sample in every case.
TEST_F(ReadingTest, ANewModeNeverConvertsSamplesOfTheOldOne) {
  using Setting = std::array<std::int32_t, 3>;  // channel, data type, wires
  const struct {
    const char *name;
    Setting before;
    std::vector<Setting> after;
    bool kept;
  } cases[] = {
      {"another data type", {2, 5, 4}, {{2, 6, 4}}, false},
      {"another wire count", {2, 5, 4}, {{2, 5, 2}}, false},
      {"off and on again", {2, 5, 4}, {{2, 0, 4}, {2, 5, 4}}, false},
      {"the same record through the other input", {2, 7, 2}, {{6, 7, 2}}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reopen(CalibratedImage());
    ASSERT_EQ(Set(c.before[0], c.before[1], static_cast<std::int16_t>(c.before[2])), VORN_OK);
    ASSERT_EQ(Set(3, 5, 4), VORN_OK);
    Feed(2, {0, 0, 0, 5637135});
    Feed(3, {0, 0, 0, 5637135});
    Consumed();
    for (const Setting &setting : c.after) {
      ASSERT_EQ(Set(setting[0], setting[1], static_cast<std::int16_t>(setting[2])), VORN_OK);
    }
    std::int32_t value = 0;
    EXPECT_EQ(device().GetValue(2, value, false), c.kept ? VORN_OK : VORN_NO_SAMPLES);
    // The channel that kept its mode keeps its samples.
    EXPECT_EQ(device().GetValue(3, value, false), VORN_OK);
    EXPECT_EQ(value, 2500000);
  }
  // The first sample measured in the new mode is the one converted.
  Reopen(CalibratedImage());
  ASSERT_EQ(Set(2, 5, 4), VORN_OK);
  Feed(2, {0, 0, 0, 5637135});
  Consumed();
  ASSERT_EQ(Set(2, 6, 4), VORN_OK);
  Feed(2, {0, 0, 0, 2684354});
  Consumed();
  std::int32_t value = 0;
  // If the old type-5 sample were still stored, the filtered pair would have an upper median of
  // 5637135, which under type 6 does not give 2500000. The result of 2500000 shows that only the
  // sample measured in the new mode is filtered.
  EXPECT_EQ(device().GetValue(2, value, true), VORN_OK);
  EXPECT_EQ(value, 2500000);
}

}  // namespace
}  // namespace qm207
