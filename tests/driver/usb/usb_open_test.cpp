// UsbQm207OpenUnit, the unit's commands, readings, EEPROM and network settings, and the USB
// listing, through both back-ends against simulated units.
#include <gtest/gtest.h>

#include <cstring>

#include "ethernet/simulated_ethernet_unit.h"
#include "ip/ethernet_timing.h"
#include "usb/ip_details.h"
#include "usb_fixture.h"

namespace qm207::test {
namespace {

using OpenUsb = UsbUnits;

// Two units, opened first by serial and then first-free, take different handles. A third open
// finds none.
TEST_P(OpenUsb, FirstFreeBySerialAndNoneLeft) {
  AddUnit("SIMA000001");
  AddUnit("SIMB000002");

  std::int16_t b = 0;
  ASSERT_EQ(Open(b, "simb000002"), VORN_OK) << "the serial is compared in upper case";
  EXPECT_EQ(Info(b, QM207_INFO_SERIAL), "SIMB000002");
  EXPECT_EQ(Info(b, QM207_INFO_TRANSPORT_NAME), "QM207 (USB)");
  EXPECT_EQ(Info(b, QM207_INFO_HARDWARE_VERSION), "1.1");
  // The reported driver version depends on the back-end serving the unit.
  EXPECT_EQ(Info(b, QM207_INFO_DRIVER_VERSION),
            GetParam() == Backend::kKernelDriver ? "1.14" : "1.0");
  EXPECT_EQ(Info(b, QM207_INFO_MAC_ADDRESS), "02:51:4D:00:00:02");

  std::int16_t a = 0;
  ASSERT_EQ(Open(a, nullptr), VORN_OK);
  EXPECT_EQ(Info(a, QM207_INFO_SERIAL), "SIMA000001");
  EXPECT_NE(a, b);

  std::int16_t none = -1;
  EXPECT_EQ(Open(none, nullptr), VORN_UNIT_NOT_FOUND);
  // Open presets -1, so 0 shows a failed open writes 0 to the handle.
  EXPECT_EQ(none, 0);

  // After a close the unit is free again, under the same handle.
  ASSERT_EQ(Close(a), VORN_OK);
  std::int16_t again = 0;
  ASSERT_EQ(Open(again, "SIMA000001"), VORN_OK);
  // Closing frees both the unit and its handle number for the next open.
  EXPECT_EQ(again, a);
}

// A serial may have up to ten characters and must match in full, with case ignored.
TEST_P(OpenUsb, SerialOfTenCharactersMatchesAndLongerIsRefused) {
  AddUnit("ABCDEFGHIJ");
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, "ABCDEFGHIJK"), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(Open(handle, "ABCDEFGHI"), VORN_UNIT_NOT_FOUND) << "the comparison is exact";
  EXPECT_EQ(Open(handle, "abcdefghij"), VORN_OK);
  // The failed opens before this one used up no handle number.
  EXPECT_EQ(handle, HandleOf(0));
}

TEST_P(OpenUsb, UnitsHeldByAnotherProcessAreNotOpened) {
  AddUnit("SIMA000001");
  // A child process opens the unit through the same back-end. Its first output line, beginning
  // with "open", is awaited so the unit is held before the test tries.
  ChildProcess holder(
      {QM207_USB_UNIT_HOLDER, GetParam() == Backend::kKernelDriver ? "kernel" : "libusb"});
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(holder.ReadLine().substr(0, 4), "open");
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr), VORN_UNIT_NOT_FOUND);
  EXPECT_EQ(handle, 0);
  // A held unit is refused both to a first-free search and to a search by its own serial.
  EXPECT_EQ(Open(handle, "SIMA000001"), VORN_UNIT_NOT_FOUND);
}

TEST_P(OpenUsb, EepromReadWriteAndChecksum) {
  auto &unit = AddUnit("SIMA000001");
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  // Reaches the unit's operation manager through the registry to use EEPROM calls that have no
  // export.
  OperationManagerUsb &manager = Manager(handle);

  EepromImage image;
  bool success = false;
  ASSERT_EQ(manager.ReadEeprom(image, success), VORN_OK);
  EXPECT_TRUE(success);
  EXPECT_EQ(image.bytes, unit.behaviour().Eeprom());

  // A written image is stored with its checksum and read back.
  image.bytes[20] = 'Z';
  ASSERT_EQ(manager.WriteEeprom(image), VORN_OK);
  auto stored = unit.behaviour().Eeprom();
  EXPECT_EQ(stored[20], 'Z');
  // The manager adds the checksum when writing, so the local copy needs it too before the bytes
  // are compared.
  image.StoreChecksum();
  EXPECT_EQ(stored, image.bytes);

  // All zeros but the checksum 188 (0xBC, 0x00) is a valid image.
  ASSERT_EQ(manager.WriteEeprom(EepromImage{}), VORN_OK);
  stored = unit.behaviour().Eeprom();
  // The checksum 188 sits in bytes 126 and 127, low byte first.
  EXPECT_EQ(stored[126], 0xBC);
  EXPECT_EQ(stored[127], 0x00);
  ASSERT_EQ(manager.ReadEeprom(image, success), VORN_OK);
  // Reading the image back yields exactly the stored bytes, checksum included.
  EXPECT_EQ(image, EepromImage{.bytes = stored});

  sim::UsbUnitFaults faults;
  faults.bad_eeprom_checksum = true;
  unit.behaviour().SetFaults(faults);
  // A bad checksum is reported as its own status, with success false, and not as a communication
  // failure.
  EXPECT_EQ(manager.ReadEeprom(image, success), VORN_EEPROM_BAD);
  EXPECT_FALSE(success);
  // A short reply waits out the pipe time-out, the same on both back-ends.
  faults = {};
  faults.short_eeprom_reply = true;
  unit.behaviour().SetFaults(faults);
  EXPECT_EQ(manager.ReadEeprom(image, success), VORN_COMMS_FAILED);
  // The read-back of a write reports the same.
  EXPECT_EQ(manager.WriteEeprom(image), VORN_COMMS_FAILED);
  unit.behaviour().SetFaults({});
  // Once the fault is cleared the same manager reads normally again, with no reopen needed.
  EXPECT_EQ(manager.ReadEeprom(image, success), VORN_OK) << "the pipes were reset after";
}

// The EEPROM is checked during the open, so a bad checksum makes the unit unavailable.
TEST_P(OpenUsb, UnitWithBadEepromIsNotOpened) {
  auto config = UsbUnit("SIMA000001");
  config.faults.bad_eeprom_checksum = true;
  AddUnit(config);
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr), VORN_UNIT_NOT_FOUND);
}

TEST_P(OpenUsb, CommandsReachTheUnitAndReadingsArrive) {
  auto &unit = AddUnit("SIMA000001");
  // Values read back at 1000 times the simulated reading: -12.5 here gives -12500, and the default
  // 25000 on channel 1 corresponds to 25.0.
  unit.behaviour().SetChannel(3, {sim::InputKind::platinum, 4, -12.5});
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);

  ASSERT_EQ(UsbQm207SetMains(handle, 2), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 3, QM207_TYPE_PT1000, 4), VORN_OK);
  auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.mains, std::vector<uint8_t>{1});
  // Turning channel 3 off below takes the mask from 0x15 to 0x11, so channel 3 accounts for bit
  // 0x04.
  EXPECT_EQ(seen.current_mask, 0x15);

  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);
  EXPECT_NEAR(value, 25000, 2);
  ASSERT_EQ(AwaitValue(handle, 3, value), VORN_OK);
  EXPECT_NEAR(value, -12500, 2);
  ASSERT_EQ(UsbQm207SetChannel(handle, 3, QM207_TYPE_OFF, 4), VORN_OK);
  // The unit's mask changes asynchronously, so it is awaited for up to 1 s.
  ASSERT_TRUE(unit.behaviour().WaitUntil(
      [](const sim::UsbUnitObservations &o) { return o.current_mask == 0x11; }, 1s));

  // Gain bits alone convert nothing: the worker goes idle.
  ASSERT_EQ(Manager(handle).SetParameter(kParameterConversion, 0x30), VORN_OK);
  EXPECT_FALSE(Manager(handle).IsConverting());
  // Going idle also happens asynchronously, so the state is polled for up to 1 s.
  const auto idle = std::chrono::steady_clock::now() + 1s;
  while (Manager(handle).GetState() != ManagerState::kIdle &&
         std::chrono::steady_clock::now() < idle) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(Manager(handle).GetState(), ManagerState::kIdle);

  ASSERT_EQ(Close(handle), VORN_OK);
  seen = unit.behaviour().Observations();
  // The close itself switches the unit's conversions off, without any SetChannel to OFF.
  EXPECT_EQ(seen.current_mask, 0) << "closing stops the unit's conversions";
}

TEST_P(OpenUsb, AfterSetChannelNoValueOfTheOldModeIsGiven) {
  auto config = UsbUnit("SIMA000001");
  config.conversion_interval = 100ms;
  // The simulated differential input is 10 mV, per the expected values below.
  config.channels[0] = {sim::InputKind::differential, 4, 10.0};
  AddUnit(config);
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_DIFF_HIGH_GAIN, 4), VORN_OK);
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);
  ASSERT_NEAR(value, 10000000, 5);  // 10 mV in the high gain's 1 nV steps

  // Words measured at high gain are never converted as low-gain ones: no value until the
  // first conversion at the new gain, and then only values of the new gain.
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_DIFF_LOW_GAIN, 4), VORN_OK);
  // Right after the switch either no sample exists yet or the value is already at low gain, but
  // never a high-gain word read at the new scale.
  const VornStatus right_after = UsbQm207GetValue(handle, 1, &value, 0);
  if (right_after != VORN_NO_SAMPLES) {
    EXPECT_NEAR(value, 1000000, 5) << right_after;  // 10 nV steps
  }
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);
  EXPECT_NEAR(value, 1000000, 5);
  // For 300 ms, filtered reads (last argument 1) must also show only low-gain values.
  const auto filtered_until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < filtered_until) {
    if (UsbQm207GetValue(handle, 1, &value, 1) == VORN_OK) {
      EXPECT_NEAR(value, 1000000, 5) << "filtered";
    }
    std::this_thread::sleep_for(20ms);
  }
}

TEST_P(OpenUsb, MixedChannelPacketsAreDropped) {
  auto config = UsbUnit("SIMA000001");
  config.faults.mixed_channel_packets = true;
  auto &unit = AddUnit(config);
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_PT100, 4), VORN_OK);
  // The check waits until at least 10 malformed packets were sent, so they have reached the driver
  // before values are checked.
  ASSERT_TRUE(unit.behaviour().WaitUntil(
      [](const sim::UsbUnitObservations &o) { return o.malformed_sent >= 10; }, 3s));
  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 2, value), VORN_OK);
  EXPECT_NEAR(value, 25000, 2);
  // Mixed packets give no samples to any channel; only channel 2's clean packets produce a value.
  for (int channel : {1, 3, 4}) {
    EXPECT_EQ(UsbQm207GetValue(handle, channel, &value, 0), VORN_NO_SAMPLES);
  }
}

TEST_P(OpenUsb, VanishedUnitReportsLostContact) {
  auto &unit = AddUnit("SIMA000001");
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);

  unit.unit()->Reenumerate(std::nullopt);  // pulled out
  // Losing the unit shows up only once the worker's read fails, so GetValue is polled for up to 3
  // s.
  const auto end = std::chrono::steady_clock::now() + 3s;
  VornStatus status = VORN_OK;
  while ((status = UsbQm207GetValue(handle, 1, &value, 0)) != VORN_COMMS_FAILED &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(status, VORN_COMMS_FAILED);
  EXPECT_EQ(UsbQm207SetMains(handle, 0), VORN_OK) << "a USB command reports 0 even now";
  EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 0), VORN_COMMS_FAILED);
  // A unit that lost contact still closes normally.
  EXPECT_EQ(Close(handle), VORN_OK);
}

TEST_P(OpenUsb, FailedMainsReplyMarksLostContact) {
  auto config = UsbUnit("SIMA000001");
  config.faults.no_mains_reply = true;
  AddUnit(config);
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  EXPECT_EQ(UsbQm207SetMains(handle, 0), VORN_OK);
  std::int32_t value = 0;
  // No polling is needed here: the failed mains reply has already marked contact lost by the time
  // SetMains returns.
  EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 0), VORN_COMMS_FAILED);
}

TEST_P(OpenUsb, NetworkSettingsAreReadAndWritten) {
  auto &unit = AddUnit("SIMA000001");
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);

  std::int16_t enabled = -1;
  char address[32] = {};
  std::uint16_t length = sizeof address;
  std::uint16_t port = 0;
  // The last argument 0 reads the settings and 1 writes them. Length goes in as the buffer size
  // and comes back as the text length including its NUL, 14 here.
  ASSERT_EQ(UsbQm207IpDetails(handle, &enabled, address, &length, &port, 0), VORN_OK);
  EXPECT_STREQ(address, "192.168.1.207");
  EXPECT_EQ(length, sizeof "192.168.1.207");
  EXPECT_EQ(port, 5000);
  EXPECT_EQ(enabled, 1);

  char wanted[] = "10.0.0.7";
  enabled = 0;
  length = sizeof wanted;
  port = 4001;
  ASSERT_EQ(UsbQm207IpDetails(handle, &enabled, wanted, &length, &port, 1), VORN_OK);
  const auto network = unit.behaviour().Observations().network;
  EXPECT_EQ(network.address, (std::array<uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(network.port, 4001);
  EXPECT_FALSE(network.enabled);

  // A buffer too small gets a cut, terminated text; the length tells the size needed.
  char small[5];
  std::memset(small, 'x', sizeof small);
  length = sizeof small;
  ASSERT_EQ(UsbQm207IpDetails(handle, &enabled, small, &length, &port, 0), VORN_OK);
  // Five bytes hold four characters and the NUL, and length reports 9, the size of the full text.
  EXPECT_STREQ(small, "10.0");
  EXPECT_EQ(length, sizeof "10.0.0.7");
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(port, 4001);

  struct Refused {
    const char *address;
    std::uint16_t port;
    VornStatus status;
  } refused[] = {{"127.0.0.1", 5000, 0x105},
                 {"255.255.255.255", 5000, 0x105},
                 {"10.0.0.0", 5000, 0x105},
                 {"10.0.0.255", 5000, 0x105},
                 {"10.0.0.7", 23, 0x10B}};
  for (const Refused &r : refused) {
    // The buffer includes the NUL, and length counts it.
    std::vector<char> text(r.address, r.address + std::strlen(r.address) + 1);
    length = static_cast<std::uint16_t>(text.size());
    port = r.port;
    EXPECT_EQ(UsbQm207IpDetails(handle, &enabled, text.data(), &length, &port, 1), r.status)
        << r.address << ":" << r.port;
  }
  // A null enabled pointer is refused before anything is sent.
  EXPECT_EQ(UsbQm207IpDetails(handle, nullptr, wanted, &length, &port, 1), VORN_NULL_ARGUMENT);
  EXPECT_EQ(unit.behaviour().Observations().network.address, (std::array<uint8_t, 4>{10, 0, 0, 7}))
      << "refused settings never reach the unit";
}

TEST_P(OpenUsb, ListingNamesUsbUnitsBeforeNetworkedOnes) {
  AddUnit("SIMA000001");
  AddUnit("SIMB000002");
  uint32_t length = 0;
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB, length), "USB:SIMA000001,USB:SIMB000002");
  // That is 29 characters plus the NUL, 30.
  EXPECT_EQ(length, std::strlen("USB:SIMA000001,USB:SIMB000002") + 1)
      << "the USB half counts the terminating NUL";

  // Units being listed are closed again: they can be opened afterwards.
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  // The first-free open took SIMA000001.
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB, length), "USB:SIMB000002") << "an open unit is not free";

  // A buffer that holds only the first entry and its NUL.
  ASSERT_EQ(Close(handle), VORN_OK);
  // Fifteen bytes fit "USB:SIMA000001" (14 characters) and its NUL. The second entry is dropped
  // whole, not cut.
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB, length, 15), "USB:SIMA000001");
  EXPECT_EQ(length, 15u);

  // Networked units continue the text.
  sim::EthernetUnitConfig ethernet;
  ethernet.address = "127.0.0.2";
  // Port 0 lets the simulator pick free ports, which are read back through command_port() and
  // discovery_port().
  ethernet.command_port = 0;
  ethernet.discovery_port = 0;
  ethernet.broadcast_addresses = {"127.255.255.255"};
  ethernet.eeprom.serial = "NET0000009";
  sim::SimulatedEthernetUnit net(ethernet);
  ScopedEnv broadcast("QM207_BROADCAST_ADDRESS", "127.255.255.255");
  ScopedEnv probe("QM207_DISCOVERY_PORT", std::to_string(net.discovery_port()));
  ScopedEnv local("QM207_DISCOVERY_LOCAL_PORT", "0");
  ip::EthernetTimings fast;
  // The discovery waits are shortened so the listing ends quickly.
  fast.broadcast_wait = 100ms;
  fast.probe_wait = 100ms;
  ip::ScopedEthernetTimings timings(fast);
  const std::string expected = "USB:SIMA000001,USB:SIMB000002,IP:NET0000009[127.0.0.2:" +
                               std::to_string(net.command_port()) + ":]";
  // Status is preset to a non-zero value, so VORN_OK below proves the export wrote it.
  VornStatus status = 1;
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB | QM207_TRANSPORT_ETHERNET, length, 256, &status),
            expected);
  EXPECT_EQ(status, VORN_OK);
  // With networked units listed, length equals the text size with no NUL counted, unlike the
  // USB-only listing.
  EXPECT_EQ(length, expected.size());
}

TEST_P(OpenUsb, DriverTooOldEndsTheSearch) {
  if (GetParam() != Backend::kKernelDriver) GTEST_SKIP() << "only the kernel driver has a version";
  AddUnit("SIMA000001");
  // Version 1.12 is refused and 1.13 accepted below, so 1.13 is the lowest accepted here.
  driver_->SetDriverVersion({1, 12, 0});
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr), VORN_DRIVER_TOO_OLD);
  EXPECT_EQ(handle, 0);
  uint32_t length = 0;
  VornStatus status = 0;
  // The too-old driver ends the listing as well, with an empty text and the same status.
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB, length, 64, &status), "");
  EXPECT_EQ(status, VORN_DRIVER_TOO_OLD);
  driver_->SetDriverVersion({1, 13, 0});
  EXPECT_EQ(Open(handle, nullptr), VORN_OK);
}

TEST_P(OpenUsb, AFailedVersionRequestOnAnOpenUnitIsACommunicationFailure) {
  if (GetParam() != Backend::kKernelDriver) GTEST_SKIP() << "only the kernel driver has a version";
  AddUnit("SIMA000001");
  std::int16_t handle = -1;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  ASSERT_EQ(AwaitValue(handle, 1, value), VORN_OK);

  // Only version requests fail; transfers to the unit carry on.
  driver_->SetVersionRequestsFail(true);
  char text[16] = "untouched";
  std::int16_t required = -1;
  EXPECT_EQ(UsbQm207GetUnitInfo(handle, text, sizeof text, &required, QM207_INFO_DRIVER_VERSION),
            VORN_COMMS_FAILED);
  // On failure the text becomes empty and required is 1, room for the NUL alone.
  EXPECT_EQ(required, 1);
  EXPECT_STREQ(text, "");
  // The unit is as it was: still open, still measuring, and its version readable again.
  driver_->SetVersionRequestsFail(false);
  EXPECT_EQ(Info(handle, QM207_INFO_DRIVER_VERSION), "1.14");
  const auto until = std::chrono::steady_clock::now() + 300ms;
  VornStatus status = VORN_NO_SAMPLES;
  while ((status = UsbQm207GetValue(handle, 1, &value, 0)) != VORN_OK &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(status, VORN_OK) << "new samples keep coming";
}

// Each test runs once per back-end, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, OpenUsb,
                         ::testing::Values(Backend::kKernelDriver, Backend::kLibusb), BackendName);

TEST(UnitAddress, FourDecimalFieldsWithAUsableHost) {
  struct Case {
    const char *text;
    uint16_t length;
    bool ok;
  } cases[] = {
      {"192.168.1.207", 64, true},
      {"10.0.0.1", 64, true},
      {"10.0.0.254", 64, true},
      {"127.0.0.2", 64, true},
      {"10.0.0.7junk", 8, true},  // only the given length is read
      {"127.0.0.1", 64, false},
      {"255.255.255.255", 64, false},
      {"10.0.0.0", 64, false},
      {"10.0.0.255", 64, false},
      {"10.0.256.1", 64, false},
      {"10.0.0", 64, false},
      {"10.0.0.1.5", 64, false},
      {"10.0.0.0001", 64, false},
      {"10..0.1", 64, false},
      {"10.a.0.1", 64, false},
      {"10.0.0.7", 6, false},  // cut to "10.0.0"
      {"", 64, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(usb::ParseUnitAddress(c.text, c.length).has_value(), c.ok) << c.text;
  }
  // A parsed address comes back as its four bytes in text order.
  EXPECT_EQ(*usb::ParseUnitAddress("1.2.3.4", 8), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qm207::test
