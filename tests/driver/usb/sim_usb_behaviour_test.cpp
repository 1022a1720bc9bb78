// The simulated unit's USB programs, driven directly through the unit model's host operations.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "usb/qm207_usb_behaviour.h"

namespace qm207::sim {
namespace {

using namespace std::chrono_literals;

class UnitSide : public ::testing::Test {
 protected:
  // Overrides whatever the caller set for these two delays, so every test restarts in 20 ms and
  // converts every 10 ms. The 2 s wait in WaitRelease and the 50 ms pause below assume such short
  // timings.
  void Make(Qm207UsbUnitConfig config = {}) {
    config.restart_delay = 20ms;
    config.conversion_interval = 10ms;
    sim_ = std::make_unique<SimulatedUsbQm207>(config);
  }
  SimUsbUnit &unit() { return *sim_->unit(); }
  Qm207UsbBehaviour &behaviour() { return sim_->behaviour(); }
  // Reads the generation afresh on each call, so each write targets the unit's present generation.
  bool Send(std::vector<uint8_t> command) {
    return unit().Write(unit().Generation(), kCommandPipe, command);
  }
  std::vector<uint8_t> Reply(size_t max = 64, uint8_t pipe = kReplyPipe) {
    // Waits up to 500 ms. A failed read fails the test, and its data, possibly empty, is still
    // returned.
    auto result = unit().Read(unit().Generation(), pipe, max, 500ms);
    EXPECT_TRUE(result.ok);
    return result.data;
  }
  bool WaitRelease(uint16_t release) {
    return behaviour().WaitUntil(
        [&](const UsbUnitObservations &o) { return o.release == release && unit().Present(); }, 2s);
  }
  // Builds a 22-byte command: the opcode, the address big-endian, the data length before padding,
  // then the data padded with zeros to 16 bytes. For 0x08003410 with 4 bytes this gives 0x0B,
  // 0x08, 0x00, 0x34, 0x10, 0x04, the 4 bytes and 12 zeros.
  static std::vector<uint8_t> FlashWrite(uint32_t address, std::vector<uint8_t> data) {
    std::vector<uint8_t> command{0x0B,
                                 uint8_t(address >> 24),
                                 uint8_t(address >> 16),
                                 uint8_t(address >> 8),
                                 uint8_t(address),
                                 static_cast<uint8_t>(data.size())};
    data.resize(16, 0);
    command.insert(command.end(), data.begin(), data.end());
    return command;
  }
  std::unique_ptr<SimulatedUsbQm207> sim_;
};

TEST_F(UnitSide, ApplicationAnswersVersionEepromMainsAndNetworkSettings) {
  Make();
  ASSERT_TRUE(Send({0x01}));
  EXPECT_EQ(Reply(8), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0}));

  const EepromImage image = behaviour().Eeprom();
  ASSERT_TRUE(Send({0xC4, 64, 0x00, 0x40}));
  // The reply equals the EEPROM image from byte 64 to its end.
  EXPECT_EQ(Reply(), std::vector<uint8_t>(image.begin() + 64, image.end()));

  // Writes persist, also across a restart of the unit.
  ASSERT_TRUE(Send({0xC3, 19, 3, 'A', 'B', 'C'}));
  unit().Reenumerate(10ms);
  ASSERT_TRUE(WaitRelease(kReleaseApplication));
  ASSERT_TRUE(Send({0xC4, 0, 0x00, 0x40}));
  const auto first = Reply();
  // The write put 3 bytes at offset 19, so bytes 19 to 21 read back as ABC after the restart.
  EXPECT_EQ(std::string(first.begin() + 19, first.begin() + 22), "ABC");

  ASSERT_TRUE(Send({0xC1, 1, 0, 0}));
  EXPECT_EQ(Reply(1).size(), 1u);
  EXPECT_EQ(behaviour().Observations().mains, std::vector<uint8_t>{1});

  ASSERT_TRUE(Send({0xC5, 0xFF, 10, 0, 0, 7, 0x88, 0x13}));
  ASSERT_TRUE(Send({0xC8}));
  ASSERT_TRUE(Send({0xC6}));
  // The settings come back rearranged: the bytes sent as 0x88, 0x13 return swapped, and the
  // leading 0xFF moves to the end. After 0xC7, that last byte reads 0.
  EXPECT_EQ(Reply(7), (std::vector<uint8_t>{10, 0, 0, 7, 0x13, 0x88, 0xFF}));
  ASSERT_TRUE(Send({0xC7}));
  ASSERT_TRUE(Send({0xC6}));
  EXPECT_EQ(Reply(7).back(), 0);
}

TEST_F(UnitSide, ConvertsEnabledChannelsUntilStopped) {
  Make();
  ASSERT_TRUE(Send({0xC0, 0x05, 0, 0}));  // channels 1 and 3
  std::set<int> channels;
  for (int i = 0; i < 6; ++i) {
    const auto packet = Reply(20, kDataPipe);
    ASSERT_EQ(packet.size(), 20u);
    // Bits 2 and 3 of the first byte carry the channel counted from 0, so mask 0x05 gives channels
    // 0 and 2.
    channels.insert((packet[0] >> 2) & 3);
  }
  EXPECT_EQ(channels, (std::set<int>{0, 2}));
  ASSERT_TRUE(Send({0xC0, 0x00}));
  const uint64_t sent = behaviour().Observations().packets_sent;
  // Five conversion intervals pass with no new packet, which shows that conversion has stopped.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(behaviour().Observations().packets_sent, sent);
}

TEST_F(UnitSide, BootLoaderErasesAtPageStartsAndOtherwiseOnlyClearsBits) {
  Make();
  ASSERT_TRUE(Send({0x1F}));
  // The unit leaves the bus at once and comes back with the boot-loader release.
  EXPECT_FALSE(unit().Present());
  ASSERT_TRUE(WaitRelease(kReleaseBootLoader));
  EXPECT_EQ(unit().SerialString(), kBootLoaderSerial);

  // Mid-page write into the shipped program: bits can only be cleared.
  const auto old = behaviour().Flash(0x08003410, 4);
  ASSERT_TRUE(Send(FlashWrite(0x08003410, {0xFF, 0x00, 0xAA, 0x55})));
  // Programming only clears bits: 0xFF leaves the old byte, 0x00 zeroes it, and 0xAA and 0x55 are
  // ANDed in.
  auto expect = old;
  expect[1] = 0;
  expect[2] &= 0xAA;
  expect[3] &= 0x55;
  EXPECT_EQ(behaviour().Flash(0x08003410, 4), expect);

  // A write at the page start erases the page first.
  ASSERT_TRUE(Send(FlashWrite(0x08003400, {0xFF, 0xFF, 0xFF, 0xFF})));
  ASSERT_TRUE(Send(FlashWrite(0x08003410, {0x12, 0x34})));
  // Reads back from 0x08003410; the reply is 64 bytes.
  ASSERT_TRUE(Send({0x2B, 0x08, 0x00, 0x34, 0x10, 0x00, 0x40}));
  const auto back = Reply();
  ASSERT_EQ(back.size(), 64u);
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
  // 0x08003412 was not written after the erase, so it reads 0xFF. Only the page-start write
  // erased, as the one-entry erase list shows.
  EXPECT_EQ(back[2], 0xFF);
  EXPECT_EQ(behaviour().Observations().page_erases, std::vector<uint32_t>{0x08003400});

  // The boot loader region is never written.
  ASSERT_TRUE(Send(FlashWrite(0x08000000, {0x00})));
  EXPECT_EQ(behaviour().Flash(0x08000000, 1), std::vector<uint8_t>{0xFF});

  UsbUnitFaults faults;
  faults.corrupt_flash_readback_at = 0x08003411;
  behaviour().SetFaults(faults);
  ASSERT_TRUE(Send({0x2B, 0x08, 0x00, 0x34, 0x10, 0x00, 0x40}));
  // The fault inverts the byte read back at 0x08003411, which is index 1 of the reply.
  EXPECT_EQ(Reply()[1], static_cast<uint8_t>(~0x34));

  ASSERT_TRUE(Send({0x2D}));
  EXPECT_EQ(Reply(8).size(), 8u);
  ASSERT_TRUE(Send({0x2C}));
  // 0x2C leaves the boot loader, and the application answers the version command again.
  ASSERT_TRUE(WaitRelease(kReleaseApplication));
  ASSERT_TRUE(Send({0x01}));
  EXPECT_EQ(Reply(8)[1], 1);
}

TEST_F(UnitSide, BlankUnitStaysInItsBootLoader) {
  Qm207UsbUnitConfig config;
  config.usb.release = kReleaseBootLoader;
  Make(config);
  EXPECT_EQ(unit().SerialString(), kBootLoaderSerial);
  // The start is attempted and counted once, yet the unit comes back in its boot loader.
  ASSERT_TRUE(Send({0x2C}));
  ASSERT_TRUE(WaitRelease(kReleaseBootLoader));
  EXPECT_EQ(behaviour().Observations().application_starts, 1u);
}

}  // namespace
}  // namespace qm207::sim
