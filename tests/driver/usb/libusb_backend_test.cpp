// The libusb back-end against simulated units on the generic bus, through the test libusb:
// the library binds it by file name exactly as it binds libusb-1.0 on a machine with a unit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "device/failure.h"
#include "generic_usb_service.h"
#include "sim_usb_unit.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb/win_usb_device.h"
#include "usb/win_usb_handle.h"
#include "usb_test_support.h"

namespace qm207 {
namespace {

using sim::SimUsbUnit;
using sim::SimUsbUnitConfig;
using sim::TransferRecord;

// Each test gets a scratch directory whose bus, locks and driver subdirectories the environment
// variables point at, and QM207_LIBUSB names the test libusb that the back-end binds in place of
// libusb-1.0. Members are initialised in declaration order, so dir_ must stay declared before the
// ScopedEnv members that read it, and bus_ comes last; destruction runs in reverse, removing the
// bus before the variables are restored.
class LibusbBackendTest : public ::testing::Test {
 protected:
  LibusbBackendTest()
      : bus_env_("QM207_SIM_USB_DIR", dir_.Sub("bus")),
        lock_env_("QM207_LOCK_DIR", dir_.Sub("locks")),
        driver_env_("QM207_DRIVER_DIR", dir_.Sub("driver")),
        libusb_env_("QM207_LIBUSB", QM207_TEST_LIBUSB),
        bus_(sim::GenericUsbService::Options{dir_.Path() + "/bus"}) {}

  // Attaches a simulated unit with the given serial; when no port is given, -1 is passed to Attach
  // unchanged. A negative result from Attach fails the test, but the unit is still returned, so
  // callers keep a handle for queueing data and reading its logs.
  std::shared_ptr<SimUsbUnit> AddUnit(const std::string &serial, int port = -1) {
    SimUsbUnitConfig config;
    config.serial = serial;
    auto unit = std::make_shared<SimUsbUnit>(config);
    EXPECT_GE(bus_.Attach(unit, port), 0);
    return unit;
  }

  // A device of the back-end opened on the first free unit, configured.
  std::unique_ptr<WinUsbDevice> OpenFree() {
    auto device = std::make_unique<WinUsbDevice>();
    // The steps must run in this order: the search stores the unit's path, the open uses it, and
    // only a configured device has pipes. If any step fails the result is nullptr, so tests ASSERT
    // on it before use.
    if (!device->FindFreeUnit(kVornVendor, kQm207Product) ||
        !OpenByIdentity(*device, kQm207Product) || !device->SelectConfiguration(0))
      return nullptr;
    return device;
  }

  // Declared first because the initialisers of the members below use it.
  test::ScratchDir dir_;
  test::ScopedEnv bus_env_;
  test::ScopedEnv lock_env_;
  test::ScopedEnv driver_env_;
  test::ScopedEnv libusb_env_;
  sim::GenericUsbService bus_;
};

TEST_F(LibusbBackendTest, UnitIsFoundByPathOpenedAndConfigured) {
  auto unit = AddUnit("abcdefghijkl", 3);
  WinUsbDevice device;
  ASSERT_TRUE(device.IsLibraryBound());
  EXPECT_EQ(device.CountUnits(2), 1);  // none open, a number free
  ASSERT_TRUE(device.FindFreeUnit(kVornVendor, kQm207Product));
  // The path carries the port given to AddUnit, 3 here, after usb-1-, and ends with the unit's
  // serial.
  EXPECT_EQ(device.StoredPath(), "usb-1-3#vid_1e7b&pid_1011#abcdefghijkl");
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  EXPECT_EQ(device.UnitNumber(), WinUsbDevice::kFirstUnit);
  EXPECT_EQ(device.DevicePath(), device.StoredPath());
  EXPECT_EQ(device.Product(), kQm207Product);
  EXPECT_EQ(device.Release(), kReleaseApplication);
  EXPECT_EQ(device.ReadDriverVersion().major, 1);
  ASSERT_TRUE(device.SelectConfiguration(0));
  EXPECT_EQ(device.PipeCount(), 3u);
  ASSERT_TRUE(device.CommandPipe() && device.ReplyPipe() && device.DataPipe());
  EXPECT_EQ(device.CommandPipe()->Pipe().address, 0x01);
  EXPECT_EQ(device.ReplyPipe()->Pipe().address, 0x81);
  EXPECT_EQ(device.DataPipe()->Pipe().address, 0x82);
  EXPECT_EQ(device.GetDeviceInfo(), (std::array<uint8_t, 36>{}));

  std::vector<uint8_t> command{0x01, 0x02, 0x03};
  // The simulated unit echoes the command pipe's bytes back on the reply pipe, which the
  // comparison below relies on.
  EXPECT_EQ(device.CommandPipe()->Transfer(command), 3u);
  std::vector<uint8_t> reply(3);
  EXPECT_EQ(device.ReplyPipe()->Transfer(reply), 3u);
  EXPECT_EQ(reply, command);

  // The serial string: upper case, at most 10 characters, at most length - 1.
  EXPECT_EQ(device.ReadSerial(260), "ABCDEFGHIJ");
  // With 5, the length - 1 bound of 4 is tighter than the 10-character bound; with 260, the 10
  // characters win.
  EXPECT_EQ(device.ReadSerial(5), "ABCD");

  // Open in this process: the free-unit search passes it over, the count shows it.
  WinUsbDevice second;
  EXPECT_FALSE(second.FindFreeUnit(kVornVendor, kQm207Product));
  EXPECT_EQ(second.CountUnits(0), 1);
  device.Close();
  // Close releases the in-process hold at once: the count falls to 0 and the search on the next
  // line finds the unit again.
  EXPECT_EQ(second.CountUnits(0), 0);
  EXPECT_TRUE(second.FindFreeUnit(kVornVendor, kQm207Product));
}

TEST_F(LibusbBackendTest, TransfersOnEndpointOneGoInPiecesOf64Bytes) {
  auto unit = AddUnit("SIM1");
  auto device = OpenFree();
  ASSERT_TRUE(device);
  // Cleared after opening, so the count below sees only this transfer's traffic.
  unit->ClearTransferLog();
  std::vector<uint8_t> block(128, 0x5A);
  EXPECT_EQ(device->CommandPipe()->Transfer(block), 128u);
  auto log = unit->TransferLog();
  // The 128 bytes go out as two writes on endpoint 0x01, each requesting exactly 64.
  EXPECT_EQ(CountTransfers(log, TransferRecord::Kind::out, 0x01), 2u);
  for (const auto &record : log) {
    if (record.kind == TransferRecord::Kind::out) {
      EXPECT_EQ(record.requested, 64u);
    }
  }
  unit->ClearTransferLog();
  // With the second argument true, only one 64-byte piece goes out, and the result reports 64 of
  // the 128 bytes.
  EXPECT_EQ(device->CommandPipe()->Transfer(block, true), 64u);
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::out, 0x01), 1u);
}

TEST_F(LibusbBackendTest, ZeroByteReadGivesZeroAndAbortEndsAWaitingRead) {
  auto unit = AddUnit("SIM1");
  auto device = OpenFree();
  ASSERT_TRUE(device);
  // An empty packet queued on the data pipe makes the 20-byte read end at once with 0 bytes.
  unit->QueueIn(sim::kDataPipe, {});
  std::vector<uint8_t> packet(20);
  EXPECT_EQ(device->DataPipe()->Transfer(packet), 0u);

  const auto start = std::chrono::steady_clock::now();
  // Nothing is queued on the reply pipe, so this read blocks. It captures device by reference,
  // which stays valid because get() below waits for it inside the test.
  auto reading = std::async(std::launch::async, [&] {
    std::vector<uint8_t> reply(8);
    return device->ReplyPipe()->Transfer(reply);
  });
  // Gives the read time to start waiting, so the abort ends a read already in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(device->ReplyPipe()->AbortPipe(device->UnitNumber()));
  EXPECT_EQ(reading.get(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

  // Reset clears the halt of the endpoint on the unit.
  unit->ClearTransferLog();
  // Each of the reply (0x81) and command (0x01) endpoints gets exactly one reset in the log.
  device->AbortAndResetPipes();
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::reset, 0x81), 1u);
  EXPECT_EQ(CountTransfers(unit->TransferLog(), TransferRecord::Kind::reset, 0x01), 1u);
}

TEST_F(LibusbBackendTest, SilentPipeFailsAfterThePipeTimeOut) {
  auto unit = AddUnit("SIM1");
  auto device = OpenFree();
  ASSERT_TRUE(device);
  // SetTransferLimit is static, so the limit is not tied to this device. The guard puts the
  // default back when the test ends, even after a failed expectation. The limit is set after
  // OpenFree, so opening ran under the default.
  struct Limit {
    Limit() { WinUsbHandle::SetTransferLimit(std::chrono::milliseconds(300)); }
    ~Limit() { WinUsbHandle::SetTransferLimit(WinUsbHandle::kDefaultTransferLimit); }
  } limit;
  std::vector<uint8_t> reply(8);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device->ReplyPipe()->Transfer(reply), 0u);
  const auto took = std::chrono::steady_clock::now() - start;
  // Nothing is queued, so the read can only end by the 300 ms limit. 250 ms allows for timer
  // slack, and staying under 3000 ms shows that the default limit was not the one applied.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::milliseconds(3000)) << "the default limit is not the one in use";
}

TEST_F(LibusbBackendTest, ConfigurationIndexAboveTheCountBuildsNoEndpoints) {
  AddUnit("SIM1");
  WinUsbDevice device;
  ASSERT_TRUE(device.FindFreeUnit(kVornVendor, kQm207Product));
  ASSERT_TRUE(OpenByIdentity(device, kQm207Product));
  // Index 2 is beyond the unit's configurations, so selection fails and every endpoint slot stays
  // null.
  EXPECT_FALSE(device.SelectConfiguration(2));
  for (size_t slot = 0; slot < kEndpointSlots; ++slot)
    EXPECT_EQ(device.Slot(static_cast<EndpointSlot>(slot)), nullptr);
}

TEST_F(LibusbBackendTest, MissingLibraryOrEntryFindsNoUnitAndReportsNothing) {
  AddUnit("SIM1");
  // One file that does not exist, and one test libusb lacking the clear-halt entry: both leave the
  // library unbound, so a single missing entry is enough.
  for (const char *file : {"/nonexistent/libusb-1.0.so.0", QM207_TEST_LIBUSB_WITHOUT_CLEAR_HALT}) {
    // Overrides the fixture's QM207_LIBUSB for this pass only; the device below is built after it
    // is set.
    test::ScopedEnv missing("QM207_LIBUSB", file);
    WinUsbDevice device;
    EXPECT_FALSE(device.IsLibraryBound()) << file;
    // While unbound, every query answers empty or false.
    EXPECT_EQ(device.CountUnits(2), 0);
    EXPECT_FALSE(device.FindFreeUnit(kVornVendor, kQm207Product));
    EXPECT_FALSE(OpenByIdentity(device, kQm207Product));
    EXPECT_TRUE(device.DevicePaths(false).empty());
    EXPECT_FALSE(device.IsOpen());
  }
}

TEST_F(LibusbBackendTest, UnitHeldByAKernelDriverIsNotThisBackEnds) {
  AddUnit("HELD", 1);
  // Marks the unit on port 1 as held by a kernel driver.
  bus_.SetKernelDriverBound(1, true);
  WinUsbDevice device;
  EXPECT_FALSE(device.FindFreeUnit(kVornVendor, kQm207Product));
  // With true, the list leaves out units a kernel driver holds; with false, it lists them.
  EXPECT_EQ(device.DevicePaths(true).size(), 0u);
  EXPECT_EQ(device.DevicePaths(false).size(), 1u);
  AddUnit("FREE", 2);
  // The search skips the held unit on port 1 and takes the free one on port 2.
  ASSERT_TRUE(device.FindFreeUnit(kVornVendor, kQm207Product));
  EXPECT_EQ(device.StoredPath(), "usb-1-2#vid_1e7b&pid_1011#FREE");
}

TEST_F(LibusbBackendTest, UnitHeldByAnotherProcessIsSkipped) {
  AddUnit("FIRST", 1);
  test::ChildProcess holder({QM207_USB_UNIT_HOLDER, "libusb"});
  ASSERT_TRUE(holder.Started());
  // Waiting for the helper's line makes sure the unit is held before the search below runs.
  ASSERT_EQ(holder.ReadLine(), "open usb-1-1#vid_1e7b&pid_1011#FIRST");
  WinUsbDevice device;
  EXPECT_FALSE(device.FindFreeUnit(kVornVendor, kQm207Product));
  AddUnit("SECOND", 2);
  ASSERT_TRUE(device.FindFreeUnit(kVornVendor, kQm207Product));
  EXPECT_EQ(device.StoredPath(), "usb-1-2#vid_1e7b&pid_1011#SECOND");
  // Even with the path given, the open fails while the other process holds the unit.
  WinUsbDevice forced;
  forced.SetStoredPath("usb-1-1#vid_1e7b&pid_1011#FIRST");
  // Setting the stored path skips the search, yet the open still fails, so the other process's
  // hold is checked when opening too.
  EXPECT_FALSE(forced.OpenUnitNumber(WinUsbDevice::kFirstUnit));
}

TEST_F(LibusbBackendTest, SerialSearchFindsTheBootLoaderAndAdoptsItsPath) {
  auto unit = AddUnit("SIM0000007", 4);
  auto device = OpenFree();
  ASSERT_TRUE(device);
  const std::string own = device->StoredPath();
  std::string text{kBootLoaderSerial};
  // While the unit runs its application, a search for the boot-loader serial fails and an empty
  // serial finds the unit.
  EXPECT_FALSE(device->FindUnitBySerial(kVornVendor, kQm207Product, &text, false));
  std::string none;
  EXPECT_TRUE(device->FindUnitBySerial(kVornVendor, kQm207Product, &none, false));

  device->Close();
  // Re-enumerates at once into the boot loader; the loop then polls every 20 ms, up to 100 times
  // (2 s), until the boot-loader serial is found.
  unit->Reenumerate(std::chrono::milliseconds(0), kReleaseBootLoader);
  for (int i = 0; i < 100 && !device->FindUnitBySerial(kVornVendor, kQm207Product, &text, false);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Once the unit is in the boot loader, the empty serial no longer finds it.
  EXPECT_FALSE(device->FindUnitBySerial(kVornVendor, kQm207Product, &none, false));
  // With the last argument true, the search adopts the boot loader's path and writes the path held
  // before into text, so it equals own; port 4 stays while the serial part changes.
  ASSERT_TRUE(device->FindUnitBySerial(kVornVendor, kQm207Product, &text, true));
  EXPECT_EQ(text, own);
  EXPECT_EQ(device->StoredPath(), "usb-1-4#vid_1e7b&pid_1011#000000000001");
  ASSERT_TRUE(device->WaitForUnit(kQm207Product));
  EXPECT_EQ(device->Release(), kReleaseBootLoader);
}

TEST_F(LibusbBackendTest, VendorRequestsReachTheUnit) {
  auto unit = AddUnit("SIM1");
  auto device = OpenFree();
  ASSERT_TRUE(device);
  // The unit logs each vendor write as an address and bytes; the byte write with no data is logged
  // as the single byte 1.
  EXPECT_TRUE(device->VendorTransfer(UsbDevice::kVendorWriteByte, 0xE600, {}, false));
  const std::vector<uint8_t> block{9, 8, 7};
  EXPECT_TRUE(device->VendorTransfer(UsbDevice::kVendorWriteBlock, 0x0200, block, false));
  const auto writes = unit->VendorWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], (std::pair<uint16_t, std::vector<uint8_t>>{0xE600, {1}}));
  EXPECT_EQ(writes[1], (std::pair<uint16_t, std::vector<uint8_t>>{0x0200, block}));
  // A request code the back-end does not handle raises NotSupportedException rather than returning
  // false.
  EXPECT_THROW(device->VendorTransfer(0x222000, 0, block, false), NotSupportedException);
}

TEST_F(LibusbBackendTest, BackEndChoiceFallsToLibusbWithoutKernelDriverUnits) {
  AddUnit("SIM1");
  // Only simulated units are attached, none under a kernel driver, so the choice falls to libusb,
  // and MakeUsbDevice builds that kind.
  EXPECT_EQ(ChooseBackend(), UsbDevice::Backend::kLibusb);
  auto device = MakeUsbDevice(ChooseBackend());
  EXPECT_EQ(device->BackendKind(), UsbDevice::Backend::kLibusb);
}

// The entries bound by name exist in the system's libusb-1.0, so that the code tested above
// against the test libusb is the code that runs against the real one.
TEST(RealLibusbTest, SystemLibusbHasEveryEntryAndFindsNoSimulatedUnit) {
  // A plain TEST without the fixture, so no simulated bus is set up; a machine without libusb-1.0
  // skips rather than fails.
  void *real = dlopen(WinUsbDelayLoad::kDefaultFile, RTLD_NOW | RTLD_LOCAL);
  if (!real) GTEST_SKIP() << "no libusb-1.0 on this machine";
  // Every name the back-end binds must resolve, since one missing entry leaves the library
  // unbound, as the missing-entry test shows.
  for (const char *name : {"libusb_init",
                           "libusb_exit",
                           "libusb_get_device_list",
                           "libusb_free_device_list",
                           "libusb_get_device_descriptor",
                           "libusb_get_bus_number",
                           "libusb_get_port_numbers",
                           "libusb_open",
                           "libusb_close",
                           "libusb_kernel_driver_active",
                           "libusb_claim_interface",
                           "libusb_release_interface",
                           "libusb_control_transfer",
                           "libusb_set_interface_alt_setting",
                           "libusb_get_active_config_descriptor",
                           "libusb_free_config_descriptor",
                           "libusb_bulk_transfer",
                           "libusb_interrupt_transfer",
                           "libusb_clear_halt",
                           "libusb_get_device"})
    EXPECT_NE(dlsym(real, name), nullptr) << name;
  dlclose(real);
  // With QM207_LIBUSB removed, nothing points at the test libusb any more.
  unsetenv("QM207_LIBUSB");
  WinUsbDevice device;  // binds the system's libusb; on this machine no QM207 is attached
  EXPECT_FALSE(device.FindFreeUnit(kVornVendor, kQm207Product));
  EXPECT_FALSE(OpenByIdentity(device, kQm207Product));
}

}  // namespace
}  // namespace qm207
