// The kernel-driver back-end against simulated units served by the driver stand-in.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "device/failure.h"
#include "frame_server.h"
#include "kernel_driver_stand_in.h"
#include "sim_usb_unit.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb/vorn_endpoints.h"
#include "usb/vorn_usb_device.h"
#include "usb_test_support.h"

namespace qm207 {
namespace {

using sim::SimUsbUnit;
using sim::SimUsbUnitConfig;
using sim::TransferRecord;

class KernelDriverBackendTest : public ::testing::Test {
 protected:
  KernelDriverBackendTest()
      : driver_env_("QM207_DRIVER_DIR", dir_.Sub("driver")),
        lock_env_("QM207_LOCK_DIR", dir_.Sub("locks")) {}

  sim::KernelDriverStandIn &Driver() {
    if (!driver_)
      driver_ = std::make_unique<sim::KernelDriverStandIn>(sim::KernelDriverStandIn::Options{
          dir_.Path() + "/driver", {}, std::chrono::milliseconds(2000)});
    return *driver_;
  }

  // Attaches a simulated unit under the given number. A negative Attach result fails the test, but
  // the unit is still returned.
  std::shared_ptr<SimUsbUnit> AddUnit(SimUsbUnitConfig config = {}, int number = -1) {
    auto unit = std::make_shared<SimUsbUnit>(std::move(config));
    EXPECT_GE(Driver().Attach(unit, number), 0);
    return unit;
  }

  test::ScratchDir dir_;
  test::ScopedEnv driver_env_;
  test::ScopedEnv lock_env_;
  std::unique_ptr<sim::KernelDriverStandIn> driver_;
};

TEST_F(KernelDriverBackendTest, UnitIsFoundOpenedAndItsPipesFillTheSlots) {
  auto unit = AddUnit();
  VornUsbDevice device;
  // With a single unit attached, both the search and the open can only land on number 0, which
  // matches the vornpp-0 path checked below.
  ASSERT_TRUE(device.FindFreeUnit(kVornVendor, kQm207Product));
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  EXPECT_EQ(device.UnitNumber(), 0);
  EXPECT_EQ(device.Vendor(), kVornVendor);
  EXPECT_EQ(device.Product(), kQm207Product);
  EXPECT_EQ(device.Release(), kReleaseApplication);
  EXPECT_EQ(device.DevicePath(), dir_.Path() + "/driver/vornpp-0");
  const DriverVersionRecord version = device.ReadDriverVersion();
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.minor, 14);
  ASSERT_TRUE(device.SelectConfiguration(0));
  EXPECT_EQ(device.PipeCount(), 3u);
  ASSERT_TRUE(device.CommandPipe() && device.ReplyPipe() && device.DataPipe());
  // Bit 7 of a USB endpoint address marks the IN direction, so 0x01 carries commands out while
  // 0x81 and 0x82 bring replies and data in.
  EXPECT_EQ(device.CommandPipe()->Pipe().address, 0x01);
  EXPECT_EQ(device.ReplyPipe()->Pipe().address, 0x81);
  EXPECT_EQ(device.DataPipe()->Pipe().address, 0x82);
  EXPECT_EQ(device.DataPipe()->PipeIndex(), 2u);
  EXPECT_EQ(device.GetDeviceInfo()[0], 36);
  EXPECT_FLOAT_EQ(device.Speed(), 1.1f);

  // Bytes go out on the command pipe and come back on the reply pipe (the unit echoes).
  std::vector<uint8_t> command{0xC4, 0x00, 0x00, 0x40};
  EXPECT_EQ(device.CommandPipe()->Transfer(command), 4u);
  std::vector<uint8_t> reply(4);
  EXPECT_EQ(device.ReplyPipe()->Transfer(reply), 4u);
  EXPECT_EQ(reply, command);

  // A second device cannot open the same number, in this process or through the lock.
  VornUsbDevice second;
  EXPECT_FALSE(second.OpenUnitNumber(0));
  EXPECT_FALSE(OpenByIdentity(second, kQm207Product));
  // ... and its failed attempts leave the first one's entry alone.
  second.Close();
  // Close on a device that never opened must not release the first device's hold; only
  // device.Close() frees number 0 for second.
  EXPECT_FALSE(second.OpenUnitNumber(0));
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(second.OpenUnitNumber(0));
}

TEST_F(KernelDriverBackendTest, TransfersOnEndpointOneGoInPiecesOf64Bytes) {
  auto unit = AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  unit->ClearTransferLog();
  std::vector<uint8_t> block(128, 0x5A);
  // With the default of several transfers, 128 bytes go as two OUT requests on 0x01, each asking
  // for exactly 64.
  EXPECT_EQ(device.CommandPipe()->Transfer(block), 128u);
  auto log = unit->TransferLog();
  ASSERT_EQ(CountTransfers(log, TransferRecord::Kind::out, 0x01), 2u);
  for (const auto &record : log) {
    if (record.kind == TransferRecord::Kind::out) {
      EXPECT_EQ(record.requested, 64u);
    }
  }

  unit->ClearTransferLog();
  // With one_transfer_only, only the first 64-byte piece is sent, and the returned count says so.
  EXPECT_EQ(device.CommandPipe()->Transfer(block, /*one_transfer_only=*/true), 64u);
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::out, 0x01), 1u);

  // The 128 bytes echoed come back as two 64-byte reads; the data pipe (number 2) asks for
  // the whole multiple of its packet size at once.
  std::vector<uint8_t> back(192);
  unit->ClearTransferLog();
  // Only one transfer is allowed, so of the 128 echoed bytes just the first 64 arrive in the
  // 192-byte buffer.
  EXPECT_EQ(device.ReplyPipe()->Transfer(back, true), 64u);
  auto *data = dynamic_cast<VornBulkOrInterruptEndpoint *>(device.DataPipe());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->PieceSize(), 4096u);

  // The flag word of the transfer record: 1 only after a flagged transfer with 2.0; a
  // transfer with flag zero clears it again, and a plain transfer keeps what it finds.
  auto *command = dynamic_cast<VornBulkOrInterruptEndpoint *>(device.CommandPipe());
  ASSERT_TRUE(command);
  std::vector<uint8_t> small(4, 0x11);
  EXPECT_EQ(command->TransferFlagWord(), 0u);
  EXPECT_EQ(command->TransferWithFlag(small, 2.0f), 4u);
  EXPECT_EQ(command->TransferFlagWord(), 1u);
  EXPECT_EQ(command->Transfer(small), 4u);
  EXPECT_EQ(command->TransferFlagWord(), 1u);
  EXPECT_EQ(command->TransferFlagZero(small), 4u);
  EXPECT_EQ(command->TransferFlagWord(), 0u);
  // Traced: 2.0 sets the word to 1, and the next call with 1.0 brings it back to 0, so the word
  // follows the latest flagged call.
  EXPECT_EQ(command->TransferWithFlag(small, 2.0f), 4u);
  EXPECT_EQ(command->TransferWithFlag(small, 1.0f), 4u);
  EXPECT_EQ(command->TransferFlagWord(), 0u);
}

TEST_F(KernelDriverBackendTest, ZeroByteReadGivesZeroAndAbortEndsAWaitingRead) {
  auto unit = AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  // An empty queued packet must come back as a successful read of 0 bytes, not as a wait for data.
  unit->QueueIn(sim::kDataPipe, {});  // a zero-length packet
  std::vector<uint8_t> packet(20);
  EXPECT_EQ(device.DataPipe()->Transfer(packet), 0u);

  // A read with nothing to come waits on the device's handle; an abort through the numbered
  // path, another connection, ends it well before the driver's own time-out.
  const auto start = std::chrono::steady_clock::now();
  // The read runs on its own thread because it blocks. The get() below both collects its count and
  // waits for the thread, so the future never outlives device.
  auto reading = std::async(std::launch::async, [&] {
    std::vector<uint8_t> reply(8);
    return device.ReplyPipe()->Transfer(reply);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Passing the unit number sends the abort over a separate connection, so it does not go through
  // the handle that the blocked read is using.
  EXPECT_TRUE(device.ReplyPipe()->AbortPipe(device.UnitNumber()));
  EXPECT_EQ(reading.get(), 0u);
  // This bound shows that the abort, not a time-out, ended the read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(KernelDriverBackendTest, ResetWithOwnHandleOpensNoPathAndNumberedResetDoes) {
  auto unit = AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  // Connections are counted before and after to tell whether an abort or reset opened a new path.
  const size_t connections = Driver().ConnectionsTo(0);
  unit->ClearTransferLog();
  // kOwnHandle sends the reset and the abort through the device's open handle: each reaches pipe
  // 0x81 once, and no connection is added.
  EXPECT_TRUE(device.ReplyPipe()->ResetPipe(kOwnHandle));
  EXPECT_TRUE(device.ReplyPipe()->AbortPipe(kOwnHandle));
  EXPECT_EQ(Driver().ConnectionsTo(0), connections);
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::reset, 0x81), 1u);
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::abort, 0x81), 1u);

  device.AbortAndResetPipes();  // reply, command (no extra bulk pipe), by unit number
  // Four new connections: an abort and a reset for each of the reply and command pipes, each made
  // by unit number.
  EXPECT_EQ(Driver().ConnectionsTo(0), connections + 4);
  auto log = unit->TransferLog();
  EXPECT_EQ(CountTransfers(log, TransferRecord::Kind::abort, 0x01), 1u);
  EXPECT_EQ(CountTransfers(log, TransferRecord::Kind::reset, 0x01), 1u);
  // A number with no unit behind it resets nothing.
  EXPECT_FALSE(device.ReplyPipe()->ResetPipe(7));
}

TEST_F(KernelDriverBackendTest, ConfigurationIndexAboveTheCountBuildsNoEndpoints) {
  AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  EXPECT_EQ(device.NumConfigurations(), 1);
  // Only index 0 exists, so index 2 is refused, and every endpoint slot is left empty instead of
  // half-filled.
  EXPECT_FALSE(device.SelectConfiguration(2));
  for (size_t slot = 0; slot < kEndpointSlots; ++slot)
    EXPECT_EQ(device.Slot(static_cast<EndpointSlot>(slot)), nullptr);
  device.Close();
  EXPECT_FALSE(device.SelectConfiguration(0));  // closed
}

TEST_F(KernelDriverBackendTest, DriverVersionMustHaveSecondWordAbove12) {
  AddUnit();
  struct Case {
    sim::DriverVersion version;
    bool accepted;
  };
  // Of these four cases only 1.13 passes: 1.12 fails on the second word, while 0.14 and 2.0 show
  // that the first word is checked too. A rejected version throws code 9 and leaves the device
  // closed.
  for (const Case &c : {Case{{1, 12, 0}, false}, Case{{1, 13, 0}, true}, Case{{0, 14, 0}, false},
                        Case{{2, 0, 0}, false}}) {
    Driver().SetDriverVersion(c.version);
    VornUsbDevice device;
    ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
    if (c.accepted) {
      EXPECT_NO_THROW(device.ReadDriverVersion());
      EXPECT_TRUE(device.IsOpen());
    } else {
      try {
        device.ReadDriverVersion();
        ADD_FAILURE() << "version " << c.version.major << "." << c.version.minor << " accepted";
      } catch (const KernalDriverException &failure) {
        EXPECT_EQ(failure.Code(), 9u);
      }
      EXPECT_FALSE(device.IsOpen());
    }
  }
}

TEST_F(KernelDriverBackendTest, SearchesSkipOtherProductsAndReportTheRelease) {
  // Unit 0 has another product and unit 1 has the boot-loader release, so a search for the QM207
  // product can only land on number 1.
  SimUsbUnitConfig other;
  other.product = 0x2000;
  AddUnit(other, 0);
  SimUsbUnitConfig boot;
  boot.release = kReleaseBootLoader;
  AddUnit(boot, 1);
  VornUsbDevice device;
  EXPECT_EQ(device.CountUnits(2), 2);
  EXPECT_EQ(device.CountUnits(1), 2);
  EXPECT_EQ(device.CountUnits(0), 0);
  // FindReleaseNumber reports unit 1's boot-loader release without leaving the device open.
  EXPECT_EQ(FindReleaseNumber(device, kQm207Product), kReleaseBootLoader);
  EXPECT_FALSE(device.IsOpen());
  // Asking for the application release finds nothing, because the only QM207 unit runs the boot
  // loader.
  EXPECT_FALSE(OpenByIdentity(device, kQm207Product, kReleaseApplication));
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product, kReleaseBootLoader));
  EXPECT_EQ(device.UnitNumber(), 1);
  EXPECT_EQ(FindReleaseNumber(device, 0x3000), kNoRelease);
  // With an openable unit attached, the kernel-driver back-end is chosen. The next two tests show
  // libusb chosen instead when there is no unit or only a held one.
  EXPECT_EQ(ChooseBackend(), UsbDevice::Backend::kKernelDriver);
}

TEST_F(KernelDriverBackendTest, WithoutUnitsTheLibusbBackEndIsChosen) {
  EXPECT_EQ(ChooseBackend(), UsbDevice::Backend::kLibusb);
  VornUsbDevice device;
  EXPECT_EQ(device.CountUnits(2), 0);
  EXPECT_FALSE(OpenByIdentity(device, kQm207Product));
}

TEST_F(KernelDriverBackendTest, UnitHeldByAnotherProcessIsSkipped) {
  AddUnit({}, 0);
  // Another process opens unit 0 and prints the path it opened. Reading that line before going on
  // makes sure the unit is already held.
  test::ChildProcess holder({QM207_USB_UNIT_HOLDER, "kernel"});
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(holder.ReadLine(), "open " + dir_.Path() + "/driver/vornpp-0");
  {
    // This device is scoped so that it is gone before unit 1 is attached and a fresh search is
    // made.
    VornUsbDevice device;
    EXPECT_FALSE(OpenByIdentity(device, kQm207Product));
    EXPECT_EQ(device.CountUnits(0), 1);  // present but not openable
    EXPECT_EQ(ChooseBackend(), UsbDevice::Backend::kLibusb);
  }
  AddUnit({}, 1);
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  EXPECT_EQ(device.UnitNumber(), 1);
}

TEST_F(KernelDriverBackendTest, With64UnitsOpenNoNumberIsFree) {
  std::vector<std::shared_ptr<SimUsbUnit>> units;
  // Units 0 to 63 are opened in turn, each taking the lowest free number, as the check on
  // UnitNumber shows.
  for (int n = 0; n < 64; ++n) units.push_back(AddUnit({}, n));
  std::vector<std::unique_ptr<VornUsbDevice>> devices;
  for (int n = 0; n < 64; ++n) {
    devices.push_back(std::make_unique<VornUsbDevice>());
    ASSERT_TRUE(OpenByIdentity(*devices.back(), kQm207Product)) << n;
    EXPECT_EQ(devices.back()->UnitNumber(), n);
  }
  VornUsbDevice extra;
  // Once all 64 are open, CountUnits(1) finds none, while CountUnits(2) still counts them all.
  EXPECT_EQ(extra.CountUnits(1), 0);
  EXPECT_EQ(extra.CountUnits(2), 64);
  EXPECT_FALSE(OpenByIdentity(extra, kQm207Product));
  // Opening any number directly is refused as well, not only the search.
  for (uint16_t n = 0; n < 64; ++n) EXPECT_FALSE(extra.OpenUnitNumber(n));
}

TEST_F(KernelDriverBackendTest, UnitThatReenumeratesIsOpenedAgainByWaitForUnit) {
  auto unit = AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  // The unit drops away for 300 ms and comes back with the boot-loader release.
  unit->Reenumerate(std::chrono::milliseconds(300), kReleaseBootLoader);
  std::vector<uint8_t> command{0x01};
  EXPECT_EQ(device.CommandPipe()->Transfer(command), 0u);  // the old connection is dead
  // WaitForUnit opens the unit again, but the endpoints must be rebuilt with SelectConfiguration
  // before the command pipe works once more.
  ASSERT_TRUE(device.WaitForUnit(kQm207Product));
  EXPECT_EQ(device.Release(), kReleaseBootLoader);
  ASSERT_TRUE(device.SelectConfiguration(0));
  EXPECT_EQ(device.CommandPipe()->Transfer(command), 1u);
}

TEST_F(KernelDriverBackendTest, VendorRequestsReachTheUnitAndOthersAreNotSupported) {
  auto unit = AddUnit();
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  // The last argument chooses the byte written: false writes 1 and true writes 0, as the recorded
  // writes below show.
  EXPECT_TRUE(device.VendorTransfer(UsbDevice::kVendorWriteByte, 0xE600, {}, false));
  EXPECT_TRUE(device.VendorTransfer(UsbDevice::kVendorWriteByte, 0x7F92, {}, true));
  const std::vector<uint8_t> block{1, 2, 3, 4, 5};
  EXPECT_TRUE(device.VendorTransfer(UsbDevice::kVendorWriteBlock, 0x0100, block, false));
  const auto writes = unit->VendorWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], (std::pair<uint16_t, std::vector<uint8_t>>{0xE600, {1}}));
  EXPECT_EQ(writes[1], (std::pair<uint16_t, std::vector<uint8_t>>{0x7F92, {0}}));
  EXPECT_EQ(writes[2], (std::pair<uint16_t, std::vector<uint8_t>>{0x0100, block}));
  // A request code other than the two vendor writes throws NotSupportedException rather than
  // returning false, and so does ReadSerial.
  EXPECT_THROW(device.VendorTransfer(0x222018, 0, block, false), NotSupportedException);
  EXPECT_THROW(device.ReadSerial(260), NotSupportedException);
}

TEST_F(KernelDriverBackendTest, IsochronousStreamDeliversWholePacketsAndRefusesLongOnes) {
  SimUsbUnitConfig config;
  config.pipes = sim::StandardPipes(/*with_isochronous=*/true);
  auto unit = AddUnit(config);
  VornUsbDevice device;
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  auto *iso = dynamic_cast<IsocEndpoint *>(device.Slot(EndpointSlot::kIsocIn));
  ASSERT_TRUE(iso);
  EXPECT_FALSE(iso->IsStreaming());

  // Packets of 100, 60 and 100 bytes: the first two fill 160 of the 180-byte buffer, and a whole
  // third packet would need 260.
  unit->QueueIsoPacket(sim::kIsocPipe, std::vector<uint8_t>(100, 0x11));
  unit->QueueIsoPacket(sim::kIsocPipe, std::vector<uint8_t>(60, 0x22));
  unit->QueueIsoPacket(sim::kIsocPipe, std::vector<uint8_t>(100, 0x33));
  std::vector<uint8_t> buffer(180);
  // Streaming starts with the read: 100 bytes per packet, 400 packets.
  EXPECT_EQ(iso->Transfer(buffer), 160u);  // the third packet would not fit
  EXPECT_TRUE(iso->IsStreaming());
  const IsocStreamRecord record = iso->GetStreamRecord();
  EXPECT_EQ(record.pipe_index, 3u);
  EXPECT_EQ(record.bytes_per_packet, 100u);
  EXPECT_EQ(record.packets, 400u);
  EXPECT_EQ(iso->BufferSize(), 112u * 400u);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[100], 0x22);
  EXPECT_EQ(buffer[159], 0x22);

  // 101 bytes is one more than the 100 per packet the stream was set up for, so the read throws
  // FailureText.
  unit->QueueIsoPacket(sim::kIsocPipe, std::vector<uint8_t>(101, 0x44));
  try {
    iso->Transfer(buffer);
    ADD_FAILURE() << "a packet longer than asked for was accepted";
  } catch (const FailureText &failure) {
    EXPECT_STREQ(failure.text, "iso Length Error");
  }
  // Stopping also ends the stream on the unit's side.
  EXPECT_TRUE(iso->StopStreaming());
  EXPECT_FALSE(unit->IsoStreaming(sim::kIsocPipe));
}

// A driver whose replies claim more bytes than they carry: only carried bytes are read.
TEST(KernelDriverReplies, OnlyBytesCarriedBackCountAsRead) {
  // A bare frame server stands in for the driver, so each reply can claim a byte count that
  // differs from the bytes it carries.
  test::ScratchDir dir;
  sim::FrameServer driver;
  const std::string path = dir.Path() + "/vornpp-0";
  ASSERT_TRUE(driver.Listen(path, [] {
    return [](const sim::FrameRequest &request) {
      // The first input word names the pipe index; a request without input counts as pipe 0.
      const uint32_t pipe = request.input.empty() ? 0 : request.input[0];
      // Pipe 2: claims 20 bytes, carries none. Pipe 3: claims 20, carries 12. Pipe 0 (OUT):
      // claims what it was given and carries nothing, as an OUT transfer does.
      if (pipe == 2) return sim::FrameReply{true, 20, {}};
      if (pipe == 3) return sim::FrameReply{true, 20, std::vector<uint8_t>(12, 0x5A)};
      return sim::FrameReply{true, request.output_size, {}};
    };
  }));
  auto handle = std::make_shared<KernelDriverHandle>();
  ASSERT_TRUE(handle->Open(path));
  // Every endpoint gets the same bulk description, differing only in address. The third
  // constructor argument is the pipe index that the server reads from the request.
  const auto pipe = [](uint8_t address) {
    PipeInfo info;
    info.max_packet = 64;
    info.address = address;
    info.type = kPipeBulk;
    info.max_transfer = 4096;
    return info;
  };

  std::array<uint8_t, 20> packet{};
  VornBulkOrInterruptEndpoint empty(handle, pipe(0x82), 2);
  EXPECT_EQ(empty.Transfer(packet, true), 0u) << "a claim without bytes is no transfer";
  VornBulkOrInterruptEndpoint part(handle, pipe(0x83), 3);
  EXPECT_EQ(part.Transfer(packet, true), 12u);
  // The flag-zero transfer counts the same way: the 12 carried bytes, not the 20 claimed.
  EXPECT_EQ(part.TransferFlagZero(packet), 12u);
  VornBulkOrInterruptEndpoint command(handle, pipe(0x01), 0);
  std::array<uint8_t, 4> bytes{0xC0, 0x01, 0, 0};
  EXPECT_EQ(command.Transfer(bytes), 4u) << "an OUT transfer moves what the driver reports";
}

}  // namespace
}  // namespace qm207

namespace qm207 {
namespace {

TEST_F(KernelDriverBackendTest, DebugSwitchTracesRequestsAndTransfers) {
  AddUnit();
  VornUsbDevice device;
  // QM207_DEBUG is set and stderr captured before the open, so the trace holds the open's request
  // as well as the later write.
  test::ScopedEnv debug("QM207_DEBUG", "1");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  ASSERT_TRUE(device.SelectConfiguration(0));
  std::vector<uint8_t> command{0xC1, 0x00, 0x00, 0x00};
  device.CommandPipe()->Transfer(command);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("usb: vornpp-0 request 0x222004"), std::string::npos) << trace;
  // The write line shows the pipe address without leading zeros, the count written against the
  // count asked, and the bytes in lower-case hex.
  EXPECT_NE(trace.find("usb: pipe 0x1 write 4 of 4: c1 00 00 00"), std::string::npos) << trace;
}

}  // namespace
}  // namespace qm207
