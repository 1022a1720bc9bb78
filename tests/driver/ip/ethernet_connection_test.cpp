#include "ip/ethernet_connection.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "device/conversion_packet.h"
#include "fake_peer.h"

namespace qm207 {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakePeer;
using test::ToBytes;

// The image holds the bytes 3 to 130, so image[0] is 3 and image[125] is 128. Its last two bytes
// hold, low byte first, 188 plus the sum of the first 126 bytes: 188 + 8253 = 8441 = 0x20F9,
// giving F9 then 20. The image is then cut or padded with 0xAA to image_size, and follows "Eeprom"
// and the separator.
Bytes EepromReply(size_t image_size, bool good_checksum, uint8_t separator = '=') {
  Bytes image(128);
  std::iota(image.begin(), image.end(), 3);
  uint16_t sum = 188;
  for (int i = 0; i < 126; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  if (!good_checksum) ++sum;
  image[126] = static_cast<uint8_t>(sum & 0xFF);
  image[127] = static_cast<uint8_t>(sum >> 8);
  image.resize(image_size, 0xAA);
  Bytes reply = ToBytes("Eeprom");
  reply.push_back(separator);
  reply.insert(reply.end(), image.begin(), image.end());
  return reply;
}

// A connection to a unit played by a fake peer on 127.0.0.2.
class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest()
      : timings_(test::LoopbackDiscovery::FastTimings()),
        unit_("127.0.0.2"),
        connection_(ip::Announcement{{1, 2, 3, 4, 5, 6}, false, unit_.Port(), "SER1"},
                    {0x7F000002, unit_.Port()}) {}

  void SetUp() override { ASSERT_EQ(connection_.OpenSocket(), VORN_OK); }

  // Answers the next request with each reply in turn, from the given peer.
  std::thread Answer(std::vector<Bytes> replies, FakePeer *from = nullptr) {
    // The thread copies the replies. requests_ is written by the thread and read by the test only
    // after join.
    return std::thread([this, replies, from] {
      const auto request = unit_.Receive();
      if (!request) return;
      requests_.push_back(request->bytes);
      for (const auto &reply : replies) (from ? from : &unit_)->SendTo(reply, request->from);
    });
  }

  ip::ScopedEthernetTimings timings_;
  FakePeer unit_;
  EthernetConnection connection_;
  std::vector<Bytes> requests_;
};

TEST_F(ConnectionTest, LockRepliesDecideTheLock) {
  struct Case {
    std::string reply;
    bool locked;
  };
  // A reply counts as a lock in three forms: the exact phrase, the phrase followed by the
  // already-locked note, or the phrase followed by a NUL and anything after it. Any other
  // character after the phrase, or a change of case, is a refusal.
  const Case cases[] = {
      {"Lock Success", true},
      {"Lock Success (already locked to this machine)", true},
      {std::string("Lock Success\0trailing", 21), true},
      {"Lock Failed", false},
      {"Lock Success!", false},
      {"lock success", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reply);
    auto unit = Answer({Bytes(c.reply.begin(), c.reply.end())});
    // Starts at the opposite of the expected result, so the check shows ExchangeLock wrote it.
    bool locked = !c.locked;
    EXPECT_EQ(connection_.ExchangeLock(locked), VORN_OK);
    unit.join();
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(connection_.IsLocked(), c.locked);
    // The lock request is "lock" followed by a NUL.
    EXPECT_EQ(requests_.back(), (Bytes{'l', 'o', 'c', 'k', 0}));
  }
}

TEST_F(ConnectionTest, DatagramsOfOtherSendersAreNotTheReply) {
  FakePeer stranger("127.0.0.3");
  FakePeer same_host_other_port("127.0.0.2");
  std::thread unit([&] {
    const auto request = unit_.Receive();
    ASSERT_TRUE(request);
    stranger.SendTo(ToBytes("Lock Success"), request->from);
    same_host_other_port.SendTo(ToBytes("Lock Success"), request->from);
    // The pause lets both false successes arrive first. Only the reply from the unit's own address
    // and port decides the lock.
    std::this_thread::sleep_for(20ms);
    unit_.SendTo(ToBytes("Lock Failed"), request->from);
  });
  bool locked = true;
  EXPECT_EQ(connection_.ExchangeLock(locked), VORN_OK);
  unit.join();
  EXPECT_FALSE(locked);
}

TEST_F(ConnectionTest, SilentUnitCostsTheSocket) {
  bool locked = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection_.ExchangeLock(locked), VORN_COMMS_FAILED);
  const auto waited = std::chrono::steady_clock::now() - start;
  // No thread answers, so the exchange runs out its time-outs: at least 290 ms with the fast
  // timings.
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 3s);
  EXPECT_FALSE(connection_.IsOpen());
  // Without a socket nothing more is exchanged.
  EXPECT_EQ(connection_.ExchangeLock(locked), VORN_COMMS_FAILED);
  EepromImage image;
  bool ok = true;
  EXPECT_EQ(connection_.ReadEeprom(image, ok), VORN_COMMS_FAILED);
  EXPECT_FALSE(ok);
  // It can be opened again.
  EXPECT_EQ(connection_.OpenSocket(), VORN_OK);
  EXPECT_TRUE(connection_.IsOpen());
}

TEST_F(ConnectionTest, EepromReplies) {
  struct Case {
    const char *what;
    Bytes reply;
    int result;
  };
  Bytes wrong_label = EepromReply(128, true);
  wrong_label[0] = 'e';
  Bytes short_reply = EepromReply(128, true);
  // Dropping one byte leaves 6 + 1 + 127 = 134 bytes, one short of a full image.
  short_reply.pop_back();
  const Case cases[] = {
      {"complete and good", EepromReply(128, true), VORN_OK},
      {"separator not '='", EepromReply(128, true, ':'), VORN_OK},
      {"longer than needed", EepromReply(200, true), VORN_OK},
      {"134 bytes", short_reply, VORN_EEPROM_BAD},
      {"wrong checksum", EepromReply(128, false), VORN_EEPROM_BAD},
      {"wrong label", wrong_label, VORN_EEPROM_BAD},
      {"longer than the reply buffer", EepromReply(900, true), VORN_OK},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto unit = Answer({c.reply});
    EepromImage image;
    bool ok = false;
    EXPECT_EQ(connection_.ReadEeprom(image, ok), c.result);
    unit.join();
    EXPECT_EQ(ok, c.result == VORN_OK);
    // The EEPROM request is the single byte '2'.
    EXPECT_EQ(requests_.back(), Bytes{'2'});
    if (c.result == VORN_OK) {
      EXPECT_EQ(image.bytes[0], 3);
      EXPECT_EQ(image.bytes[125], static_cast<uint8_t>(128));
    }
  }
}

TEST_F(ConnectionTest, AnAliveBeforeTheEepromImageIsPassedOnWhenAsked) {
  EepromImage image;
  bool ok = false;
  int alive = 0;
  auto unit = Answer({ToBytes("Alive"), EepromReply(128, true)});
  // The callback runs for the "Alive" that arrives before the image, and the wait goes on for the
  // image.
  EXPECT_EQ(connection_.ReadEeprom(image, ok, [&] { ++alive; }), VORN_OK);
  unit.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(alive, 1);
  // Without a taker the "Alive" is the reply, and a short one.
  unit = Answer({ToBytes("Alive"), EepromReply(128, true)});
  // With no callback, "Alive" is taken as the reply and is too short to be an image.
  EXPECT_EQ(connection_.ReadEeprom(image, ok), VORN_EEPROM_BAD);
  unit.join();
  EXPECT_FALSE(ok);
}

// A unit left converting by a program that was killed streams to the next one that takes its
// lock from this computer: its packets and acknowledgements answer neither the lock nor the
// EEPROM request, and the image read is the unit's own, not the default one.
TEST_F(ConnectionTest, AUnitStillConvertingHasItsPacketsPassedOverByTheExchanges) {
  // Each 5-byte record has the word index in its low two bits and the channel index 1 (channel 2)
  // shifted left by 2, with index + 1 in its last byte.
  Bytes packet;  // channel 2, words 1 to 4
  for (uint8_t index = 0; index < 4; ++index)
    packet.insert(packet.end(), {static_cast<uint8_t>(index | (1 << 2)), 0, 0, 0,
                                 static_cast<uint8_t>(index + 1)});
  ASSERT_EQ(packet.size(), kConversionPacketSize);
  // "Converting" and "Mains Changed" are acknowledgements that, like the packets, are skipped.
  auto unit = Answer({packet, ToBytes("Converting"), packet, ToBytes("Lock Success")});
  bool locked = false;
  EXPECT_EQ(connection_.ExchangeLock(locked), VORN_OK);
  unit.join();
  EXPECT_TRUE(locked);

  unit = Answer({packet, ToBytes("Mains Changed"), packet, EepromReply(128, true)});
  EepromImage image;
  bool ok = false;
  EXPECT_EQ(connection_.ReadEeprom(image, ok), VORN_OK);
  unit.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(image.bytes[0], 3);

  // Twenty bytes that are no conversion packet (its records name two channels) are the reply.
  Bytes junk(kConversionPacketSize, 0);
  // Record 0 names channel index 0 and record 1, at byte 5, names index 1. Two channels make it no
  // packet, so it is taken as the reply and fails the label check.
  junk[5] = 1 << 2;
  unit = Answer({junk, EepromReply(128, true)});
  EXPECT_EQ(connection_.ReadEeprom(image, ok), VORN_EEPROM_BAD);
  unit.join();
}

TEST_F(ConnectionTest, ReceiveFromUnitDropsStrangersAndWakes) {
  std::array<uint8_t, 32> buffer{};
  size_t size = 0;
  bool cut = false;
  // Nothing waiting: the wait ends at the time-out.
  EXPECT_EQ(connection_.ReceiveFromUnit(buffer, size, cut, 20ms),
            EthernetConnection::Received::kNothing);
  // A set wake event ends it at once.
  platform::WakeEvent wake;
  wake.Set();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection_.ReceiveFromUnit(buffer, size, cut, 5s, &wake),
            EthernetConnection::Received::kNothing);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // A stranger's datagram is dropped; the unit's long one is reported cut.
  FakePeer stranger("127.0.0.3");
  // The request makes the fake unit learn the connection's address to reply to.
  ASSERT_TRUE(connection_.Send(Bytes{'4'}));
  const auto request = unit_.Receive();
  ASSERT_TRUE(request);
  stranger.SendTo(ToBytes("Alive"), request->from);
  unit_.SendTo(Bytes(40, 7), request->from);
  // The stranger's datagram is dropped and reported as nothing, without reading on to the unit's.
  EXPECT_EQ(connection_.ReceiveFromUnit(buffer, size, cut, 1s),
            EthernetConnection::Received::kNothing);
  EXPECT_EQ(connection_.ReceiveFromUnit(buffer, size, cut, 1s),
            EthernetConnection::Received::kDatagram);
  // The unit's 40-byte datagram fills the 32-byte buffer, and the rest is reported as cut.
  EXPECT_EQ(size, buffer.size());
  EXPECT_TRUE(cut);
  // A closed socket fails.
  connection_.CloseSocket();
  EXPECT_EQ(connection_.ReceiveFromUnit(buffer, size, cut, 1s),
            EthernetConnection::Received::kFailed);
}

}  // namespace
}  // namespace qm207
