// The library's exports against simulated units over real UDP on loopback: opening (by
// address, address and port, serial, first free, direct probe), handles, listing, channel
// masks and mains reaching the unit, readings of every data type, lost contact, and the
// unit's faults, from refused locks to stray datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "ethernet/announcement.h"
#include "sim_fixture.h"

namespace qm207::test {
namespace {

// Handles for networked units start at this value, 24576. The tests expect the first open to get
// exactly this number and a freed number to be handed out again.
constexpr std::int16_t kFirstEthernetHandle = 0x6000;

// The buffer is filled with 'x' and is one byte longer than the capacity passed in as the length,
// so any write past the stated length fails the guard check. The length is in/out: it goes in as
// the capacity and comes back as whatever the library reports.
std::string Enumerate(std::uint32_t capacity, std::uint32_t &length, VornStatus &status) {
  std::vector<char> buffer(capacity + 1, 'x');  // one guard byte past the capacity
  length = capacity;
  status = UsbQm207Enumerate(buffer.data(), &length, QM207_TRANSPORT_ETHERNET);
  EXPECT_EQ(buffer[capacity], 'x') << "written past the given length";
  // strnlen stops at the capacity, so a listing with no NUL inside the capacity still yields a
  // string without reading the guard byte.
  return std::string(buffer.data(), strnlen(buffer.data(), capacity));
}

std::string Entry(const sim::SimulatedEthernetUnit &unit) {
  return "IP:" + unit.serial() + "[" + unit.address() + ":" + std::to_string(unit.command_port()) +
         ":]";
}

// Inherits every helper from SimulatedUnits unchanged; the subclass only gives these tests their
// own suite name.
class EthernetEndToEnd : public SimulatedUnits {};

TEST_F(EthernetEndToEnd, OpensByAddressPortSerialAndFirstFree) {
  auto &a = AddUnit("127.0.0.2", "QA00000001");
  auto &b = AddUnit("127.0.0.3", "QB00000002");
  const std::string b_with_port = b.address_and_port();
  // Pairs b's address with a's command port with its lowest bit flipped, giving a port at the
  // right address on which neither unit was set up to answer.
  const std::string wrong_port = b.address() + ":" + std::to_string(a.command_port() ^ 1);

  struct Case {
    const char *name;
    const char *serial;
    const char *address;
    VornStatus status;
    const char *expected_serial;
  };
  // Serial matching is case-sensitive. An address with no port that no unit announced is not
  // probed. With a port, the address is probed directly and the open fails when nothing answers.
  // Port 70000 is beyond 65535 and fails.
  const Case cases[] = {
      {"first free", nullptr, nullptr, VORN_OK, nullptr},
      {"serial", "QB00000002", nullptr, VORN_OK, "QB00000002"},
      {"serial, no change of case", "qb00000002", nullptr, VORN_UNIT_NOT_FOUND, nullptr},
      {"address", nullptr, "127.0.0.3", VORN_OK, "QB00000002"},
      {"address and port", nullptr, b_with_port.c_str(), VORN_OK, "QB00000002"},
      {"address and serial of another unit", "QA00000001", "127.0.0.3", VORN_UNIT_NOT_FOUND,
       nullptr},
      {"address nobody has, no port: no probe", nullptr, "127.0.0.77", VORN_UNIT_NOT_FOUND,
       nullptr},
      {"right address, wrong port: probed, silent", nullptr, wrong_port.c_str(),
       VORN_UNIT_NOT_FOUND, nullptr},
      {"port out of range", nullptr, "127.0.0.3:70000", VORN_UNIT_NOT_FOUND, nullptr},
  };
  // Each case closes what it opened before the next one runs, so every successful case expects the
  // first handle again.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t handle = -1;
    ASSERT_EQ(Open(handle, c.serial, c.address), c.status);
    // A failed open must reset the handle to 0, not leave the -1 it started with.
    if (c.status != VORN_OK) {
      EXPECT_EQ(handle, 0);
      continue;
    }
    EXPECT_EQ(handle, kFirstEthernetHandle);
    if (c.expected_serial) {
      EXPECT_EQ(Info(handle, QM207_INFO_SERIAL), c.expected_serial);
    }
    EXPECT_EQ(Info(handle, QM207_INFO_TRANSPORT_NAME), "QM207 (Ethernet)");
    ASSERT_EQ(Close(handle), VORN_OK);
  }
  // Every open that reached a unit gave its lock back.
  for (const auto *unit : {&a, &b}) {
    // The unit sees the unlock some time after Close returns, so this waits up to a second. Grants
    // equal to unlocks means every lock taken during the cases was given back.
    EXPECT_TRUE(unit->wait_until(
        [](const auto &o) { return !o.locked && o.locks_granted == o.unlocks; }, 1s));
  }
}

TEST_F(EthernetEndToEnd, DirectProbeFindsAUnitTheBroadcastMisses) {
  AddUnit("127.0.0.2", "QA00000001");
  // This unit hears probes on a port of its own, so only a probe to its address finds it.
  auto config = SimConfig("127.0.0.4", "QD00000004");
  sim::SimulatedEthernetUnit hidden(config);
  std::int16_t handle = -1;
  const std::string address = hidden.address_and_port();
  // Giving the port makes the open probe this address directly. The serial check then shows it
  // reached the hidden unit and not QA00000001.
  ASSERT_EQ(Open(handle, nullptr, address.c_str()), VORN_OK);
  EXPECT_EQ(Info(handle, QM207_INFO_SERIAL), "QD00000004");
  // Opening took the unit's lock, and closing must release it, checked below.
  EXPECT_TRUE(hidden.observations().locked);
  EXPECT_EQ(Close(handle), VORN_OK);
  EXPECT_TRUE(hidden.wait_until([](const auto &o) { return !o.locked; }, 1s));
}

TEST_F(EthernetEndToEnd, TwoAnswersToADirectProbeFailTheOpen) {
  AddUnit("127.0.0.2", "QA00000001");
  // Something at 127.0.0.9 answers a probe twice (two units behind one address).
  FakePeer twins("127.0.0.9");
  std::thread answer([&] {
    const auto probe = twins.Receive(2s);
    if (!probe) return;
    for (const char *serial : {"TWIN000001", "TWIN000002"}) {
      twins.SendTo(sim::make_announcement({2, 0, 0, 0, 0, 9}, false, twins.Port(), serial),
                   probe->from);
    }
  });
  std::int16_t handle = -1;
  const std::string address = "127.0.0.9:" + std::to_string(twins.Port());
  // With two answers to one probe the open finds no single unit and fails.
  EXPECT_EQ(Open(handle, nullptr, address.c_str()), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(handle, 0);
  // Joined before the last check, so both answers have been sent before the peer is checked for a
  // lock request.
  answer.join();
  // After the failed open, nothing more reaches the peer within 50 ms, so no lock request followed
  // the two answers.
  EXPECT_FALSE(twins.Receive(50ms).has_value()) << "neither of them was asked for its lock";
}

TEST_F(EthernetEndToEnd, HandlesCountFrom0x6000AndAreReused) {
  AddUnit("127.0.0.2", "QA00000001");
  AddUnit("127.0.0.3", "QB00000002");
  AddUnit("127.0.0.4", "QC00000003");
  std::int16_t first = -1, second = -1, third = -1;
  ASSERT_EQ(Open(first, nullptr, nullptr), VORN_OK);
  ASSERT_EQ(Open(second, nullptr, nullptr), VORN_OK);
  // 24576 is 0x6000 and 24577 the next handle.
  EXPECT_EQ(first, 24576);
  EXPECT_EQ(second, 24577);
  EXPECT_NE(Info(first, QM207_INFO_SERIAL), Info(second, QM207_INFO_SERIAL));
  ASSERT_EQ(Close(first), VORN_OK);
  // Closing a handle that is already closed still reports success.
  EXPECT_EQ(UsbQm207CloseUnit(first), VORN_OK) << "closing what is not open";
  std::int32_t value = 0;
  EXPECT_EQ(UsbQm207GetValue(first, 1, &value, 0), VORN_UNKNOWN_HANDLE);
  ASSERT_EQ(Open(third, nullptr, nullptr), VORN_OK);
  // The lowest freed handle is given out again.
  EXPECT_EQ(third, 24576);
  // All three units taken: none is free.
  std::int16_t none = -1;
  // One of the three units is still free here, so this open succeeds and leaves every unit taken.
  ASSERT_EQ(Open(none, nullptr, nullptr), VORN_OK);
  std::int16_t nothing_left = -1;
  // With all three units locked, a first-free open finds none and zeroes the handle.
  EXPECT_EQ(Open(nothing_left, nullptr, nullptr), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(nothing_left, 0);
}

TEST_F(EthernetEndToEnd, CloseGivesTheLockUpSoTheUnitCanBeOpenedAgain) {
  auto &unit = AddUnit("127.0.0.2", "QA00000001");
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, "QA00000001", nullptr), VORN_OK);
  std::int16_t again = -1;
  // While open, the unit announces itself locked, so a second open by serial finds nothing.
  EXPECT_EQ(Open(again, "QA00000001", nullptr), VORN_UNIT_NOT_FOUND) << "announced as locked";
  // Setting a channel starts conversions, which gives the zero mask checked after close its
  // meaning.
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  ASSERT_EQ(Close(handle), VORN_OK);
  ASSERT_TRUE(unit.wait_until([](const auto &o) { return o.unlocks > 0; }, 1s));
  const auto seen = unit.observations();
  EXPECT_FALSE(seen.locked);
  EXPECT_EQ(seen.unlocks, 1u);
  EXPECT_EQ(seen.current_mask, 0) << "conversions stopped at close";
  ASSERT_EQ(Open(again, "QA00000001", nullptr), VORN_OK);
  EXPECT_EQ(again, kFirstEthernetHandle);
}

TEST_F(EthernetEndToEnd, EnumerateListsFreeUnitsWithinTheBuffer) {
  std::uint32_t length = 0;
  // Starts at a non-OK value, so the checks see that Enumerate set the status.
  VornStatus status = 1;
  // Only a unit that announces itself locked: empty text, length 0.
  AddUnit(SimConfig("127.0.0.2", "QA00000001"));
  // Faults are built in a lambda with only announce_locked set, so the one unit is heard but not
  // listed.
  units_.front()->set_faults([] {
    sim::UnitFaults f;
    f.announce_locked = true;
    return f;
  }());
  EXPECT_EQ(Enumerate(256, length, status), "");
  EXPECT_EQ(status, VORN_OK);
  EXPECT_EQ(length, 0u);

  // Empty faults restore ordinary announcements before the second unit is added.
  units_.front()->set_faults({});
  auto &b = AddUnit("127.0.0.3", "QB00000002");
  const std::string ea = Entry(*units_.front()), eb = Entry(b);
  // The buffer sizes below are computed from one entry length n.
  ASSERT_EQ(ea.size(), eb.size()) << "the cases below need entries of one length";

  const std::string text = Enumerate(256, length, status);
  EXPECT_EQ(status, VORN_OK);
  // Entries are comma-separated, and their order is not fixed, so either order is accepted.
  EXPECT_TRUE(text == ea + "," + eb || text == eb + "," + ea) << text;
  EXPECT_EQ(length, text.size());

  // Room for one entry and its NUL: one entry. One byte less: none. Room for both: both.
  const auto n = static_cast<std::uint32_t>(ea.size());
  std::string one = Enumerate(n + 1, length, status);
  EXPECT_TRUE(one == ea || one == eb) << one;
  EXPECT_EQ(length, n);
  EXPECT_EQ(Enumerate(n, length, status), "");
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Enumerate(2 * n + 1, length, status).size(), n) << "no room for the second NUL";
  EXPECT_EQ(Enumerate(2 * n + 2, length, status).size(), 2 * n + 1);
  EXPECT_EQ(length, 2 * n + 1);

  // A unit that is open is locked and no longer listed.
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, "QB00000002", nullptr), VORN_OK);
  // Opening b locks it, so only a's entry is left in the listing.
  EXPECT_EQ(Enumerate(256, length, status), ea);
}

TEST_F(EthernetEndToEnd, AnnouncedSerialCannotAddEntriesToTheListing) {
  // The serial contains the listing's own separators. The expected text shows ',', ':' and '['
  // each replaced by '?' while '.' is kept, so the listing still has exactly one entry.
  auto &unit = AddUnit("127.0.0.2", ",IP:X[1.2.");
  std::uint32_t length = 0;
  VornStatus status = 1;
  const std::string expected =
      "IP:?IP?X?1.2.[127.0.0.2:" + std::to_string(unit.command_port()) + ":]";
  EXPECT_EQ(Enumerate(256, length, status), expected);
  EXPECT_EQ(status, VORN_OK);
  std::int16_t handle = -1;
  // The rewritten text appears only in the listing; the unit can still be opened by address and
  // port.
  EXPECT_EQ(Open(handle, nullptr, unit.address_and_port().c_str()), VORN_OK)
      << "still opened by its address";
}

TEST_F(EthernetEndToEnd, UnitInformationAndNetworkDetailsComeFromTheUnitAndItsEeprom) {
  auto config = SimConfig("127.0.0.2", "QA00000001");
  config.eeprom.mac = {0x02, 0x10, 0x20, 0x30, 0x40, 0x5F};
  config.eeprom.calibration_date = "07Mar25";
  config.eeprom.eeprom_version = 3;
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  // Each MAC byte is printed as two uppercase hex digits joined by colons, so 0x5F becomes "5F".
  EXPECT_EQ(Info(handle, QM207_INFO_MAC_ADDRESS), "02:10:20:30:40:5F");
  EXPECT_EQ(Info(handle, QM207_INFO_CALIBRATION_DATE), "07Mar25");
  EXPECT_EQ(Info(handle, QM207_INFO_EEPROM_VERSION), "3");
  // The driver and hardware version strings expected here are not set in this config.
  EXPECT_EQ(Info(handle, QM207_INFO_DRIVER_VERSION), "1.0");
  EXPECT_EQ(Info(handle, QM207_INFO_HARDWARE_VERSION), "0.0");

  char address[16] = {};
  std::uint16_t length = sizeof address, port = 0;
  std::int16_t enabled = 0;
  // The final argument 0 reads the details; 1, below, asks to change them and is refused.
  ASSERT_EQ(UsbQm207IpDetails(handle, &enabled, address, &length, &port, 0), VORN_OK);
  EXPECT_STREQ(address, "127.0.0.2");
  EXPECT_EQ(port, unit.command_port());
  EXPECT_EQ(enabled, 1);
  // A networked unit's settings are not changed over the network.
  EXPECT_EQ(UsbQm207IpDetails(handle, &enabled, address, &length, &port, 1), VORN_NOT_AVAILABLE);
}

TEST_F(EthernetEndToEnd, SetChannelAndSetMainsReachTheUnitAsMaskAndMainsBytes) {
  auto &unit = AddUnit("127.0.0.2", "QA00000001");
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  EXPECT_TRUE(unit.observations().channel_masks.empty()) << "opening sends no mask";
  // The mains settings 0 and 60 reach the unit as the bytes 0 and 1, checked at the end.
  ASSERT_EQ(UsbQm207SetMains(handle, 0), VORN_OK);
  ASSERT_EQ(UsbQm207SetMains(handle, 60), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);  // unchanged: no mask
  ASSERT_EQ(UsbQm207SetChannel(handle, 3, QM207_TYPE_DIFF_LOW_GAIN, 4), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 6, QM207_TYPE_SINGLE_HIGH_GAIN, 2), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_OFF, 4), VORN_OK);
  // Channel 9 is rejected and sends no mask.
  EXPECT_EQ(UsbQm207SetChannel(handle, 9, QM207_TYPE_PT100, 4), VORN_BAD_CHANNEL);
  // Each accepted change of setup sends one mask: 0x11, 0x15, 0x37, then 0x26. The repeated PT100
  // call and the rejected channel 9 send none, which is why exactly four masks are expected.
  ASSERT_TRUE(unit.wait_until([](const auto &o) { return o.channel_masks.size() >= 4; }, 2s));
  const auto seen = unit.observations();
  EXPECT_EQ(seen.mains, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(seen.channel_masks, (std::vector<std::uint8_t>{0x11, 0x15, 0x37, 0x26}));
  // Every datagram the driver sent was one the unit understood.
  EXPECT_EQ(seen.ignored_datagrams, 0u);
}

TEST_F(EthernetEndToEnd, AfterSetChannelNoValueOfTheOldModeIsGiven) {
  auto config = SimConfig("127.0.0.2", "QA00000001");
  config.conversion_interval = 100ms;
  config.channels[0] = {sim::InputKind::differential, 4, 10.0};
  AddUnit(config);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_DIFF_HIGH_GAIN, 4), VORN_OK);
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);
  // The signal is in millivolts: 10 mV is 10,000,000 nV.
  ASSERT_NEAR(value, 10000000, 5);  // 10 mV in the high gain's 1 nV steps

  // Words measured at high gain are never converted as low-gain ones: no value until the
  // first conversion at the new gain, and then only values of the new gain.
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_DIFF_LOW_GAIN, 4), VORN_OK);
  // Right after the switch there may be no samples yet. If a value does come, it must already use
  // the low gain's scale: 10 mV in 10 nV steps is 1,000,000.
  const VornStatus right_after = UsbQm207GetValue(handle, 1, &value, 0);
  if (right_after != VORN_NO_SAMPLES) {
    EXPECT_NEAR(value, 1000000, 5) << right_after;  // 10 nV steps
  }
  ASSERT_TRUE(Delivered(AwaitValue(handle, 1, value, true)));
  EXPECT_NEAR(value, 1000000, 5) << "filtered";
}

TEST_F(EthernetEndToEnd, TheFirstConversionAfterACommandIsStored) {
  auto config = SimConfig("127.0.0.2", "QA00000001");
  config.conversion_interval = 100ms;
  config.channels[0] = {sim::InputKind::differential, 4, 10.0};
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);
  std::int32_t value = 0;
  // The unit's acknowledgement is the pass after the command; a unit that falls silent after
  // one conversion must still give that one.
  sim::UnitFaults faults;
  // The limit is one past the packets sent so far, so after this point the unit sends one more
  // packet and then falls silent.
  faults.silent_after_packets = unit.observations().packets_sent + 1;
  unit.set_faults(faults);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_DIFF_HIGH_GAIN, 4), VORN_OK);
  // A longer wait than the default, since only one packet will ever come.
  ASSERT_EQ(AwaitValue(handle, 1, value, false, 2s), VORN_OK);
  EXPECT_NEAR(value, 10000000, 5);
}

TEST_F(EthernetEndToEnd, GetValueGivesTheSimulatedValueOfEveryDataType) {
  auto config = SimConfig("127.0.0.2", "QA00000001");
  // One calibration word per channel. Each of the four channels gets used, so each word is
  // exercised.
  config.eeprom.calibration = {100012345u, 99987654u, 100000000u, 100250000u};
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr, nullptr), VORN_OK);

  using sim::InputKind;
  struct Case {
    int data_type;
    int wires;
    sim::ChannelSignal signal;
    std::int32_t expected;
    // Expected values are millidegrees for platinum, micro-ohms for low resistance and milliohms
    // for high. For example, 123.456 Ω gives 123456000, and 4321.5 Ω gives 4321500.
    std::int32_t expected_second = 0;  // channel n + 4, single-ended types
  };
  const Case cases[] = {
      {QM207_TYPE_PT100, 4, {InputKind::platinum, 4, 21.5}, 21500},
      {QM207_TYPE_PT100, 3, {InputKind::platinum, 3, -40.125}, -40125},
      {QM207_TYPE_PT100, 2, {InputKind::platinum, 2, 650.0}, 650000},
      {QM207_TYPE_PT1000, 4, {InputKind::platinum, 4, 37.0}, 37000},
      {QM207_TYPE_RESISTANCE_LOW, 4, {InputKind::resistance, 4, 123.456}, 123456000},
      {QM207_TYPE_RESISTANCE_HIGH, 3, {InputKind::resistance, 3, 4321.5}, 4321500},
      // Voltages in the library's steps: 1 nV at high gain, 10 nV at low gain.
      {QM207_TYPE_DIFF_HIGH_GAIN, 4, {InputKind::differential, 4, 12.5}, 12500000},
      {QM207_TYPE_DIFF_LOW_GAIN, 4, {InputKind::differential, 4, -250.0}, -25000000},
      {QM207_TYPE_SINGLE_HIGH_GAIN, 4, {InputKind::single_ended, 4, 3.25, 1.5}, 3250000, 1500000},
      {QM207_TYPE_SINGLE_LOW_GAIN,
       4,
       {InputKind::single_ended, 4, 1000.0, -20.0},
       100000000,
       -2000000},
  };
  int channel = 0;
  for (const Case &c : cases) {
    // Walks channels 1, 2, 3, 4, 1, ... across the ten cases.
    channel = channel % 4 + 1;  // every channel, each with its own calibration
    SCOPED_TRACE(::testing::Message()
                 << "type " << c.data_type << " wires " << c.wires << " channel " << channel);
    unit.set_channel(channel, c.signal);
    ASSERT_EQ(UsbQm207SetChannel(handle, channel, c.data_type, static_cast<std::int16_t>(c.wires)),
              VORN_OK);
    // Only this channel converts; once 15 new samples came, none of its earlier data type is
    // left in the store (the filter reads them all).
    ASSERT_TRUE(unit.wait_until(
        [n = unit.observations().packets_sent](const auto &o) { return o.packets_sent >= n + 16; },
        3s));
    std::int32_t value = 0;
    ASSERT_EQ(AwaitValue(handle, channel, value), VORN_OK);
    EXPECT_EQ(value, c.expected);
    const VornStatus filtered = AwaitValue(handle, channel, value, true);
    // The filtered read may come back as not new, because the same sample was just read
    // unfiltered.
    EXPECT_TRUE(filtered == VORN_OK || filtered == VORN_VALUE_NOT_NEW) << filtered;
    EXPECT_EQ(value, c.expected) << "filtered";
    // The single-ended types are the ones compared from SINGLE_HIGH_GAIN upward. Their second
    // input is read on channel n + 4.
    if (c.data_type >= QM207_TYPE_SINGLE_HIGH_GAIN) {
      // The same sample as channel n, handed out already.
      EXPECT_EQ(AwaitValue(handle, channel + 4, value), VORN_VALUE_NOT_NEW);
      EXPECT_EQ(value, c.expected_second);
    }
    // Turning the channel off leaves only the next case's channel converting.
    ASSERT_EQ(UsbQm207SetChannel(handle, channel, QM207_TYPE_OFF, 4), VORN_OK);
  }
}

}  // namespace
}  // namespace qm207::test
