// The library's exports against simulated units that misbehave: refused and held locks,
// unusable EEPROM replies, silence after keep-alives, and datagrams that must never become
// readings (mixed channels, short datagrams, other senders). Also repeated readings (280),
// filtering of a noisy signal, and the datagram trace.
#include <gtest/gtest.h>

#include <string>

#include "sim_fixture.h"

namespace qm207::test {
namespace {

class EthernetFaults : public SimulatedUnits {
 protected:
  sim::SimulatedEthernetUnit &UnitWith(const sim::UnitFaults &faults) {
    auto config = SimConfig("127.0.0.2", "QA00000001");
    config.faults = faults;
    return AddUnit(config);
  }
};

TEST_F(EthernetFaults, RefusedOrHeldLockFailsTheOpen) {
  sim::UnitFaults refuse;
  refuse.refuse_lock = true;
  auto &unit = UnitWith(refuse);
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr, nullptr), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(unit.observations().locks_refused, 1u);

  sim::UnitFaults locked;
  locked.announce_locked = true;
  unit.set_faults(locked);
  EXPECT_EQ(Open(handle, nullptr, nullptr), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(Open(handle, nullptr, unit.address_and_port().c_str()), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(unit.observations().lock_requests, 1u) << "a locked unit is not even asked";

  unit.set_faults({});
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  EXPECT_EQ(Close(handle), VORN_OK);
}

TEST_F(EthernetFaults, EepromRepliesShortOrBadGiveTheDefaultImageLongOnesTheirOwn) {
  auto &unit = UnitWith({});
  struct Case {
    const char *name;
    sim::UnitFaults faults;
    const char *serial;
  };
  sim::UnitFaults bad_sum, short_reply, one_more, far_longer, separator;
  bad_sum.bad_eeprom_checksum = true;
  short_reply.short_eeprom_reply = true;
  one_more.eeprom_extra_bytes = 1;
  far_longer.eeprom_extra_bytes = 700;  // beyond the 260-byte reply buffer
  separator.eeprom_separator = '#';
  const Case cases[] = {{"checksum", bad_sum, "Default"},
                        {"134 bytes", short_reply, "Default"},
                        {"136 bytes", one_more, "QA00000001"},
                        {"835 bytes", far_longer, "QA00000001"},
                        {"other separator", separator, "QA00000001"},
                        {"good", {}, "QA00000001"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unit.set_faults(c.faults);
    std::int16_t handle = -1;
    ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
    EXPECT_EQ(Info(handle, QM207_INFO_SERIAL), c.serial);
    // The unit works all the same.
    ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
    std::int32_t value = 0;
    EXPECT_EQ(AwaitValue(handle, 1, value), VORN_OK);
    ASSERT_EQ(Close(handle), VORN_OK);
  }
}

TEST_F(EthernetFaults, UnansweredKeepAliveGivesSevenUntilClosed) {
  auto &unit = UnitWith({});
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);

  // Several keep-alive intervals pass with replies: contact holds.
  const auto alive_before = unit.observations().keep_alives;
  ASSERT_TRUE(
      unit.wait_until([&](const auto &o) { return o.keep_alives >= alive_before + 3; }, 3s));
  EXPECT_TRUE(Delivered(UsbQm207GetValue(handle, 1, &value, 0)));

  sim::UnitFaults mute;
  mute.ignore_keep_alives = true;
  unit.set_faults(mute);
  ASSERT_TRUE(AwaitStatus(handle, 1, VORN_COMMS_FAILED));
  unit.set_faults({});  // the unit answering again changes nothing
  std::this_thread::sleep_for(300ms);
  value = 12345;
  EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 0), VORN_COMMS_FAILED);
  EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 1), VORN_COMMS_FAILED);
  EXPECT_EQ(value, 12345) << "not written";
  EXPECT_EQ(UsbQm207SetMains(handle, 0), VORN_COMMS_FAILED);
  // A channel setting is stored and its mask sent; the send's status is not passed on, the
  // loss shows through GetValue.
  EXPECT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_PT100, 4), VORN_OK);
  EXPECT_EQ(UsbQm207GetValue(handle, 2, &value, 0), VORN_COMMS_FAILED);
  EXPECT_EQ(Close(handle), VORN_OK);
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK) << "a new open starts afresh";
}

TEST_F(EthernetFaults, SilentUnitIsLostThroughTheKeepAlive) {
  sim::UnitFaults faults;
  faults.silent_after_packets = 20;
  auto &unit = UnitWith(faults);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_PT100, 4), VORN_OK);
  ASSERT_TRUE(unit.wait_until([](const auto &o) { return o.silent; }, 3s));
  ASSERT_TRUE(AwaitStatus(handle, 2, VORN_COMMS_FAILED));
}

TEST_F(EthernetFaults, StrayAndMalformedDatagramsNeverBecomeReadingsNorEndContact) {
  // The decoys carry values 37.5 away from the real one, so taking any of them shows. The
  // foreign sender also answers lock, EEPROM and keep-alive first, with its own texts.
  sim::UnitFaults faults;
  faults.mixed_channel_packets = true;
  faults.short_packets = true;
  faults.foreign_packets = true;
  auto config = SimConfig("127.0.0.2", "QA00000001");
  config.faults = faults;
  config.eeprom.calibration[0] = 100123456;
  config.channels[0] = {sim::InputKind::platinum, 4, 21.5};
  auto &unit = AddUnit(config);

  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  EXPECT_EQ(Info(handle, QM207_INFO_SERIAL), "QA00000001") << "the decoy EEPROM was taken";
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);
  const auto end = std::chrono::steady_clock::now() + 600ms;  // several keep-alive intervals
  int readings = 0;
  while (std::chrono::steady_clock::now() < end) {
    value = 0;
    const VornStatus status = UsbQm207GetValue(handle, 1, &value, readings % 2);
    ASSERT_TRUE(Delivered(status)) << status;
    ASSERT_EQ(value, 21500);
    ++readings;
    std::this_thread::sleep_for(3ms);
  }
  const auto seen = unit.observations();
  EXPECT_GT(seen.malformed_sent, 20u);
  EXPECT_GT(seen.foreign_sent, 10u);
  EXPECT_GE(seen.keep_alives, 2u);
}

TEST_F(EthernetFaults, RepeatedReadingWithoutNewSampleIs280AndFilteringCalmsNoise) {
  auto config = SimConfig("127.0.0.2", "QA00000001");
  config.channels[0] = {sim::InputKind::platinum, 4, 21.5, 0.0, 0.0, 0.2};  // +-0.2 degrees
  config.channels[1] = {sim::InputKind::differential, 4, 100.0};
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_DIFF_HIGH_GAIN, 4), VORN_OK);

  // Noise: single readings stay within the bound, and filtered ones as well; with the store
  // full (15 samples) the filter averages the five middle values.
  ASSERT_TRUE(unit.wait_until([](const auto &o) { return o.packets_sent > 40; }, 3s));
  std::int32_t value = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Delivered(UsbQm207GetValue(handle, 1, &value, 1)));
    EXPECT_NEAR(value, 21500, 201);
    std::this_thread::sleep_for(15ms);
  }

  // Slow conversions: a second reading right after the first has nothing new.
  unit.set_conversion_interval(800ms);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(unit.wait_until(
      [n = unit.observations().packets_sent](const auto &o) { return o.packets_sent > n; }, 3s));
  ASSERT_EQ(UsbQm207GetValue(handle, 2, &value, 0), VORN_OK);
  EXPECT_EQ(value, 100000000);  // nanovolts
  value = 0;
  EXPECT_EQ(UsbQm207GetValue(handle, 2, &value, 0), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(value, 100000000);
  EXPECT_EQ(UsbQm207GetValue(handle, 2, &value, 1), VORN_VALUE_NOT_NEW);
  EXPECT_EQ(value, 100000000);
}

TEST_F(EthernetFaults, DebugTraceShowsDatagramsBothWays) {
  auto &unit = UnitWith({});
  std::int16_t handle = -1;
  {
    // Set for the unit's whole life: its threads read the variable while they run.
    ScopedEnv debug("QM207_DEBUG", "1");
    ::testing::internal::CaptureStderr();
    const VornStatus status = Open(handle, nullptr, nullptr);
    if (status == VORN_OK) Close(handle);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, VORN_OK);
    const std::string unit_text = unit.address_and_port();
    for (const std::string &line :
         {"qm207: sent to 127.255.255.255:" + std::to_string(unit.discovery_port()) +
              " 3 bytes: 66 66 66 \"fff\"",
          "qm207: received from 127.0.0.2:" + std::to_string(unit.discovery_port()) + " ",
          "qm207: sent to " + unit_text + " 5 bytes: 6c 6f 63 6b 00 \"lock.\"",
          "qm207: received from " + unit_text + " 12 bytes:",
          "qm207: received from " + unit_text + " 135 bytes:",
          "qm207: sent to " + unit_text + " 1 bytes: 33 \"3\""}) {
      EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
  }
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  ASSERT_EQ(Close(handle), VORN_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "quiet without QM207_DEBUG";
}

}  // namespace
}  // namespace qm207::test
