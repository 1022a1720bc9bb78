// The simulated Ethernet unit seen from a host: plain POSIX datagrams on loopback, checked
// byte for byte against the unit's side of the protocol, fault switch by fault switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ethernet/simulated_ethernet_unit.h"
#include "host_side_decoder.h"
#include "udp_test_client.h"

namespace qm207::sim {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::Received;
using testing::UdpTestClient;

// Loopback broadcast address: each test unit is configured to answer probes sent here, and the
// prober sends "fff" to it so that both units sharing one discovery port answer.
constexpr char kBroadcast[] = "127.255.255.255";

// Port 0 lets each unit pick free ports, which tests read back through command_port() and
// discovery_port(); a 20 ms conversion interval gives several packets per channel within the 150
// to 200 ms collection windows used below.
EthernetUnitConfig test_config(const std::string &address, const std::string &serial) {
  EthernetUnitConfig config;
  config.address = address;
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {kBroadcast};
  config.eeprom.serial = serial;
  config.eeprom.mac = {0x02, 0x51, 0x4D, 0x0A, 0x0B, 0x0C};
  config.conversion_interval = 20ms;
  return config;
}

// Replies are compared as text up to the first NUL, or the whole datagram when it has none, so a
// terminated "Lock Success" compares equal to the plain string.
std::string text_of(const Received &received) {
  const auto nul = std::find(received.bytes.begin(), received.bytes.end(), 0);
  return std::string(received.bytes.begin(), nul);
}

class SimulatedUnitTest : public ::testing::Test {
 protected:
  void start(EthernetUnitConfig config) { unit_ = std::make_unique<SimulatedEthernetUnit>(config); }
  void start() { start(test_config("127.0.0.2", "AB12345678")); }

  void send(std::string_view text) { host_.send(unit_->address(), unit_->command_port(), text); }
  void send(const testing::Bytes &bytes) {
    host_.send(unit_->address(), unit_->command_port(), bytes);
  }
  // The next datagram, or a failure when none comes.
  Received reply() {
    // On timeout, value_or hands back an empty Received, so later comparisons fail on empty bytes
    // instead of the test stopping here.
    auto received = host_.receive(1s);
    EXPECT_TRUE(received.has_value());
    return received.value_or(Received{});
  }
  void lock() {
    // The lock command is the four letters followed by a NUL; the ASSERT inside this void helper
    // ends only lock(), not the calling test.
    send(testing::Bytes{'l', 'o', 'c', 'k', 0});
    ASSERT_EQ(text_of(reply()), "Lock Success");
  }
  std::vector<Received> collect(std::chrono::milliseconds window) {
    return host_.receive_all(window);
  }

  UdpTestClient host_{"127.0.0.1"};
  std::unique_ptr<SimulatedEthernetUnit> unit_;
};

TEST_F(SimulatedUnitTest, AnnouncementIsByteExactAndSeveralUnitsShareTheDiscoveryPort) {
  start();
  auto second_config = test_config("127.0.0.3", "SHORT");
  // The second unit binds the first unit's discovery port, so one broadcast probe must reach both.
  second_config.discovery_port = unit_->discovery_port();
  SimulatedEthernetUnit second(second_config);

  UdpTestClient prober("0.0.0.0", true);
  prober.send(kBroadcast, unit_->discovery_port(), "fff");
  auto answers = prober.receive_all(300ms);
  ASSERT_EQ(answers.size(), 2u);
  std::sort(answers.begin(), answers.end(),
            [](const Received &a, const Received &b) { return a.address < b.address; });

  testing::Bytes expected = bytes_of("QM207 Mac:");
  expected.insert(expected.end(), {0x02, 0x51, 0x4D, 0x0A, 0x0B, 0x0C});
  // The lock field holds 0 because no host has locked either unit yet.
  for (const auto &piece : {bytes_of(" Lock:"), testing::Bytes{0}, bytes_of(" Port:")})
    expected.insert(expected.end(), piece.begin(), piece.end());
  // The command port goes high byte first, so port 0x1F90 would add 0x1F then 0x90.
  expected.push_back(static_cast<std::uint8_t>(unit_->command_port() >> 8));
  expected.push_back(static_cast<std::uint8_t>(unit_->command_port() & 0xFF));
  const auto serial = bytes_of("Serial:AB12345678");  // ten characters: no terminator
  expected.insert(expected.end(), serial.begin(), serial.end());
  EXPECT_EQ(answers[0].bytes, expected);
  EXPECT_EQ(answers[0].address, "127.0.0.2");

  // A shorter serial ends with a NUL; the unit answers from its own address.
  EXPECT_EQ(answers[1].address, "127.0.0.3");
  const auto &b = answers[1].bytes;
  ASSERT_GE(b.size(), 6u);
  // "SHORT" is five characters, so the field ends in a NUL and the last six bytes are "SHORT\0".
  EXPECT_EQ(std::string(b.end() - 6, b.end()), std::string("SHORT\0", 6));

  // A probe sent to the unit's own address on the discovery port, or to its command port,
  // is answered as well; other datagrams on the discovery port are not.
  prober.send("127.0.0.3", unit_->discovery_port(), "fff");
  // A missing reply yields an empty address, which fails the comparison.
  EXPECT_EQ(prober.receive(1s).value_or(Received{}).address, "127.0.0.3");
  prober.send("127.0.0.2", unit_->command_port(), "fff");
  EXPECT_EQ(prober.receive(1s).value_or(Received{}).address, "127.0.0.2");
  prober.send("127.0.0.2", unit_->discovery_port(), "ffff!");
  // Only 100 ms is waited here, since the expected outcome is no datagram at all.
  EXPECT_FALSE(prober.receive(100ms).has_value());
}

TEST_F(SimulatedUnitTest, LockIsHeldByOneHostAndGivenUpWithThree) {
  start();
  lock();
  // Locking again from the holder's own address is granted with a different text rather than
  // refused.
  send(testing::Bytes{'l', 'o', 'c', 'k', 0});
  EXPECT_EQ(text_of(reply()), "Lock Success (already locked to this machine)");

  // Another host is refused, sees the unit locked, and its commands are ignored.
  UdpTestClient other("127.0.0.9");
  other.send(unit_->address(), unit_->command_port(), testing::Bytes{'l', 'o', 'c', 'k', 0});
  EXPECT_EQ(text_of(other.receive(1s).value_or(Received{})), kRefusalText);
  other.send(unit_->address(), unit_->command_port(), "fff");
  const auto seen_by_other = other.receive(1s).value_or(Received{});
  // Byte 22 is the lock byte: "QM207 Mac:" is 10 bytes, the MAC 6 and " Lock:" 6, giving 10 + 6 +
  // 6 = 22.
  ASSERT_GT(seen_by_other.bytes.size(), 22u);
  EXPECT_EQ(seen_by_other.bytes[22], 1) << "lock byte";
  // "4" is the keep-alive command; from a host that does not hold the lock it draws no reply.
  other.send(unit_->address(), unit_->command_port(), "4");
  EXPECT_FALSE(other.receive(100ms).has_value());

  // The holder sees it free by default (so it can find its unit again).
  send("fff");
  EXPECT_EQ(reply().bytes.at(22), 0);

  send("3");
  // "3" unlocks without a reply, so the test polls the unit's observations until locked turns
  // false.
  ASSERT_TRUE(unit_->wait_until([](const UnitObservations &o) { return !o.locked; }, 1s));
  other.send(unit_->address(), unit_->command_port(), testing::Bytes{'l', 'o', 'c', 'k', 0});
  EXPECT_EQ(text_of(other.receive(1s).value_or(Received{})), "Lock Success");
  const auto seen = unit_->observations();
  // Three grants: the first lock, the holder's repeat, and the other host's lock after the unlock.
  EXPECT_EQ(seen.locks_granted, 3u);
  EXPECT_EQ(seen.locks_refused, 1u);
  EXPECT_EQ(seen.unlocks, 1u);
}

TEST_F(SimulatedUnitTest, EepromReplyAndItsFaults) {
  start();
  lock();
  send("2");
  const auto good = reply().bytes;
  // 135 bytes: 7 for "Eeprom=" plus a 128-byte image.
  ASSERT_EQ(good.size(), 135u);
  EXPECT_EQ(std::string(good.begin(), good.begin() + 7), "Eeprom=");
  const std::uint8_t *image = good.data() + 7;
  std::uint16_t sum = 188;
  // The sum starts at 188, wraps at 16 bits over image bytes 0..125, and is stored little-endian
  // in bytes 126 and 127.
  for (int i = 0; i < 126; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  EXPECT_EQ(image[126] | (image[127] << 8), sum);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(image + 19), 10), "AB12345678");
  EXPECT_EQ(std::memcmp(image + 53, "\x02\x51\x4D\x0A\x0B\x0C", 6), 0);
  // Calibration is a little-endian 32-bit value at image offset 37.
  const std::uint32_t cal = image[37] | (image[38] << 8) | (image[39] << 16) |
                            (static_cast<std::uint32_t>(image[40]) << 24);
  EXPECT_EQ(cal, 100000000u);

  struct Case {
    const char *name;
    UnitFaults faults;
    std::size_t size;
    bool checksum_good;
    char separator;
  };
  // Each fault set changes only its own field from the defaults, so each case exercises one fault
  // at a time.
  UnitFaults bad_sum, short_reply, long_reply, other_separator;
  bad_sum.bad_eeprom_checksum = true;
  short_reply.short_eeprom_reply = true;
  long_reply.eeprom_extra_bytes = 300;
  other_separator.eeprom_separator = ':';
  // Expected sizes: one byte short gives 134, 300 extra bytes give 135 + 300 = 435.
  const Case cases[] = {{"bad checksum", bad_sum, 135, false, '='},
                        {"short", short_reply, 134, true, '='},
                        {"long", long_reply, 435, true, '='},
                        {"separator", other_separator, 135, true, ':'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unit_->set_faults(c.faults);
    send("2");
    const auto bytes = reply().bytes;
    ASSERT_EQ(bytes.size(), c.size);
    // Offset 6 is the separator right after "Eeprom".
    EXPECT_EQ(bytes[6], c.separator);
    // The checksum can only be checked when the whole image is present; in the long reply the
    // extra bytes come after byte 134.
    if (c.size >= 135) {
      std::uint16_t s = 188;
      for (int i = 0; i < 126; ++i) s = static_cast<std::uint16_t>(s + bytes[7 + i]);
      // The stored sum sits at 7 + 126 = 133 and 134 in the datagram.
      EXPECT_EQ((bytes[133] | (bytes[134] << 8)) == s, c.checksum_good);
    }
  }
}

TEST_F(SimulatedUnitTest, KeepAliveMainsAndConversionsWithDecodedValues) {
  auto config = test_config("127.0.0.2", "AB12345678");
  // Channel 2's host_value below uses this same 99990000, so the round trip holds only if the unit
  // encodes against it.
  config.eeprom.calibration[1] = 99990000;  // the unit encodes against its calibration
  config.channels[0] = {InputKind::platinum, 4, 21.5};
  config.channels[1] = {InputKind::resistance, 3, 123.456};
  config.channels[2] = {InputKind::differential, 4, -12.5};
  start(config);
  lock();
  send("4");
  EXPECT_EQ(text_of(reply()), "Alive");
  // The '0' command carries a one-byte argument; the unit records each value in
  // observations().mains.
  send(testing::Bytes{'0', 1});
  EXPECT_EQ(text_of(reply()), "Mains Changed");

  // Channels 1 (gain bit: PT100), 2 (gain bit: low resistance range) and 3 (no gain bit:
  // low-gain differential).
  send(testing::Bytes{'1', 0x37});
  EXPECT_EQ(text_of(reply()), "Converting");
  const auto datagrams = collect(200ms);
  // Five entries so that channels 1..4 index directly; entry 0 stays unused.
  std::array<int, 5> per_channel{};
  for (const auto &d : datagrams) {
    ASSERT_EQ(d.bytes.size(), 20u);
    ASSERT_EQ(d.address, "127.0.0.2");
    ASSERT_EQ(d.port, unit_->command_port());
    const auto sample = testing::host_packet(d.bytes);
    ASSERT_TRUE(sample.has_value());
    ++per_channel[sample->channel];
    switch (sample->channel) {
      case 1:
        // Expected values are the configured inputs scaled by 1000, 1000000 and 100000: 21.5 to
        // 21500, 123.456 to 123456000, -12.5 to -1250000.
        EXPECT_EQ(testing::host_value(1, sample->words, 100000000, 4), 21500);
        break;
      case 2:
        EXPECT_EQ(testing::host_value(3, sample->words, 99990000, 3), 123456000);
        break;
      case 3:
        EXPECT_EQ(testing::host_value(6, sample->words, 100000000, 4), -1250000);
        break;
      default:
        ADD_FAILURE() << "packet of channel " << sample->channel;
    }
  }
  // Loose bounds absorb timing: channel 3 may trail channel 1 by one packet at the window's edge.
  EXPECT_GE(per_channel[1], 3);
  EXPECT_EQ(per_channel[1], per_channel[2]);
  EXPECT_GE(per_channel[3], per_channel[1] - 1);

  send(testing::Bytes{'1', 0});
  EXPECT_EQ(text_of(reply()), "Converting");
  // Packets already sent before the stop are drained first, so the next window must be empty.
  collect(60ms);  // packets already on the way
  EXPECT_TRUE(collect(100ms).empty());
  const auto seen = unit_->observations();
  EXPECT_EQ(seen.mains, std::vector<std::uint8_t>{1});
  // Every mask command is recorded in order, including the zero that stopped conversion.
  EXPECT_EQ(seen.channel_masks, (std::vector<std::uint8_t>{0x37, 0}));
  EXPECT_EQ(seen.keep_alives, 1u);
}

TEST_F(SimulatedUnitTest, PacketFaults) {
  auto config = test_config("127.0.0.2", "AB12345678");
  // A foreign port of 0 lets the unit pick one, so foreign packets are recognised only by
  // differing from the command port.
  config.foreign_port = 0;
  start(config);
  lock();

  UnitFaults faults;
  faults.mixed_channel_packets = true;
  faults.short_packets = true;
  faults.foreign_packets = true;
  unit_->set_faults(faults);
  send(testing::Bytes{'1', 0x11});
  EXPECT_EQ(text_of(reply()), "Converting");
  const auto datagrams = collect(150ms);
  int valid = 0, mixed = 0, foreign = 0;
  std::vector<std::size_t> short_sizes;
  for (const auto &d : datagrams) {
    if (d.port != unit_->command_port()) {
      ++foreign;
      EXPECT_EQ(d.bytes.size(), 20u);
      continue;
    }
    // Only 20-byte datagrams can be whole packets; the first two short ones must be 19 and then 12
    // bytes.
    if (d.bytes.size() != 20) {
      short_sizes.push_back(d.bytes.size());
    } else if (testing::host_packet(d.bytes)) {
      ++valid;
      EXPECT_EQ(testing::host_value(1, testing::host_packet(d.bytes)->words, 100000000, 4), 25000);
    } else {
      ++mixed;
    }
  }
  EXPECT_GE(valid, 3);
  EXPECT_GE(mixed, valid - 1);
  EXPECT_GE(foreign, valid - 1);
  ASSERT_GE(short_sizes.size(), 2u);
  EXPECT_EQ(short_sizes[0], 19u);
  EXPECT_EQ(short_sizes[1], 12u);

  // Silent after N packets: nothing at all, not even "Alive" or an announcement.
  UnitFaults silent;
  // Silence is set to begin two packets after the count read at this moment, and wait_until waits
  // for it to take hold.
  silent.silent_after_packets = unit_->observations().packets_sent + 2;
  unit_->set_faults(silent);
  ASSERT_TRUE(unit_->wait_until([](const UnitObservations &o) { return o.silent; }, 1s));
  // Drains packets sent before silence began, so the following window tests the unit's own
  // silence.
  collect(60ms);
  send("4");
  send("fff");
  EXPECT_TRUE(collect(100ms).empty());
  // Clearing the faults makes the unit answer again, showing silence was the fault and not a
  // stopped unit.
  unit_->set_faults({});
  send("4");
  EXPECT_FALSE(collect(100ms).empty());
}

TEST_F(SimulatedUnitTest, LockAndKeepAliveFaults) {
  start();
  UnitFaults faults;
  faults.refuse_lock = true;
  faults.announce_locked = true;
  unit_->set_faults(faults);
  send(testing::Bytes{'l', 'o', 'c', 'k', 0});
  EXPECT_EQ(text_of(reply()), kRefusalText);
  send("fff");
  // With announce_locked the announcement reports locked even though the lock was just refused.
  EXPECT_EQ(reply().bytes.at(22), 1);

  unit_->set_faults({});
  lock();
  faults = {};
  faults.ignore_keep_alives = true;
  unit_->set_faults(faults);
  send("4");
  // The ignored keep-alive is still counted: observations show 1 even though no reply came.
  EXPECT_FALSE(host_.receive(100ms).has_value());
  EXPECT_EQ(unit_->observations().keep_alives, 1u);

  // Stopping is prompt and leaves the object usable for inspection.
  const auto before = std::chrono::steady_clock::now();
  unit_->stop();
  // A second stop is called to show it returns promptly too; both together must take under 500 ms.
  unit_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_TRUE(unit_->observations().locked);
}

TEST(SimulatedUnitConfig, RejectsBadSettings) {
  auto config = test_config("127.0.0.2", "TOO-LONG-SERIAL");
  // "TOO-LONG-SERIAL" is 15 characters, more than the 10 the serial field holds.
  EXPECT_THROW(SimulatedEthernetUnit{config}, std::invalid_argument);
  config = test_config("not-an-address", "A");
  EXPECT_THROW(SimulatedEthernetUnit{config}, std::invalid_argument);
  config = test_config("127.0.0.2", "A");
  // Wires of 5 is rejected; the tests elsewhere use 3 and 4.
  config.channels[0].wires = 5;
  EXPECT_THROW(SimulatedEthernetUnit{config}, std::invalid_argument);
}

}  // namespace
}  // namespace qm207::sim
