// Bringing units to the expected firmware while they are opened, through both back-ends.
#include <gtest/gtest.h>

#include <fstream>

#include "usb/firmware_downloader_fx2.h"
#include "usb/firmware_image.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb_fixture.h"

namespace qm207::test {
namespace {

using FirmwareDownload = UsbUnits;

// The UsbUnit configuration, but announcing the boot loader's release on USB, so opening it needs
// a download and no restart request.
sim::Qm207UsbUnitConfig InBootLoader(const std::string &serial) {
  auto config = UsbUnit(serial);
  config.usb.release = sim::kReleaseBootLoader;
  return config;
}

// A version other than sim::kCurrentFirmware makes the open restart the unit into its boot loader
// and then download.
sim::Qm207UsbUnitConfig WithOtherFirmware(const std::string &serial) {
  auto config = UsbUnit(serial);
  config.firmware_version = {0x01, 0x00, 0x09, 0x00};
  return config;
}

// Reads the whole file as raw bytes. An unreadable file gives an empty text, which then fails the
// record count below.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every data record of the image is in the unit's flash.
void ExpectFlashHoldsImage(const sim::Qm207UsbBehaviour &unit, const std::string &image) {
  size_t records = 0;
  size_t differing = 0;
  // Each data record is compared with the same span read back from the simulated flash. Each
  // differing record adds one, so one wrong byte fails the check.
  WalkFirmwareImage(image, [&](const ImageDataRecord &record) {
    ++records;
    const auto bytes = record.bytes();
    differing += unit.Flash(record.address, bytes.size()) !=
                 std::vector<uint8_t>(bytes.begin(), bytes.end());
    return true;
  });
  // An image with no records would otherwise pass the comparison trivially.
  EXPECT_GT(records, 0u);
  EXPECT_EQ(differing, 0u);
}

TEST_P(FirmwareDownload, UnitInItsBootLoaderReceivesTheImageWithoutRestartCommand) {
  auto &unit = AddUnit(InBootLoader("SIMA000001"));
  std::int16_t handle = 0;
  // The open's duration, download included, goes into the test report as a property and is not
  // checked.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  const auto took = std::chrono::steady_clock::now() - started;
  RecordProperty(
      "open_with_download_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  const auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.restarts_to_boot_loader, 0u);
  EXPECT_EQ(seen.application_starts, 1u);
  EXPECT_EQ(seen.finishes, 1u);
  EXPECT_EQ(seen.release, sim::kReleaseApplication);
  EXPECT_EQ(seen.running_version, sim::kCurrentFirmware);
  EXPECT_EQ(seen.flash_writes, 1354u) << "the first record starts a page: no preparation";
  EXPECT_EQ(seen.flash_reads, 2u * 1354u) << "one read-back per write and one per verify";
  ExpectFlashHoldsImage(unit.behaviour(), ReadFile(QM207_TEST_FIRMWARE));
  EXPECT_EQ(Info(handle, QM207_INFO_SERIAL), "SIMA000001");
  // After the download the unit holds the first handle of this back-end, as after a plain open.
  EXPECT_EQ(handle, HandleOf(0));

  // Once downloaded, the unit measures like any other.
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  EXPECT_EQ(AwaitValue(handle, 1, value), VORN_OK);
}

TEST_P(FirmwareDownload, UnitWithOtherFirmwareRestartsIntoItsBootLoaderFirst) {
  auto &unit = AddUnit(WithOtherFirmware("SIMA000001"));
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, "SIMA000001"), VORN_OK);
  const auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.restarts_to_boot_loader, 1u);
  EXPECT_EQ(seen.application_starts, 1u);
  EXPECT_EQ(seen.running_version, sim::kCurrentFirmware);
  EXPECT_EQ(seen.release, sim::kReleaseApplication);
  // Each page of the image is erased once, by the record that starts it.
  ASSERT_EQ(seen.page_erases.size(), 22u);
  // 22 erases fit pages of 0x400 bytes: (0x08008400 - 0x08003000) / 0x400 + 1 = 22.
  EXPECT_EQ(seen.page_erases.front(), 0x08003000u);
  EXPECT_EQ(seen.page_erases.back(), 0x08008400u);
  ExpectFlashHoldsImage(unit.behaviour(), ReadFile(QM207_TEST_FIRMWARE));
  EXPECT_EQ(handle, HandleOf(0));
}

TEST_P(FirmwareDownload, ReadBackMismatchFailsAndLeavesTheUnitInItsBootLoader) {
  auto config = WithOtherFirmware("SIMA000001");
  // The corrupted read-back lies inside the image, so verification fails partway through.
  config.faults.corrupt_flash_readback_at = 0x08004101;
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr), VORN_UNIT_NOT_FOUND);
  // Open presets -1, so 0 shows the export itself writes 0 on failure.
  EXPECT_EQ(handle, 0);
  auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.release, sim::kReleaseBootLoader);
  EXPECT_EQ(seen.application_starts, 0u);
  uint32_t length = 0;
  // A unit left in its boot loader is not listed as a free unit.
  EXPECT_EQ(Enumerate(QM207_TRANSPORT_USB, length), "");

  // The next attempt finds it in its boot loader and, the fault gone, brings it up.
  unit.behaviour().SetFaults({});
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  seen = unit.behaviour().Observations();
  // The restart count stays at 1: the second open downloads straight into the waiting boot loader.
  EXPECT_EQ(seen.restarts_to_boot_loader, 1u);
  EXPECT_EQ(seen.release, sim::kReleaseApplication);
}

TEST_P(FirmwareDownload, WithoutAnImageSuchAUnitIsNotOffered) {
  // This runs only without an embedded image. The fixture's image path is replaced, and the trace
  // checked below is captured from stderr.
  if (!EmbeddedFirmwareImage().empty()) GTEST_SKIP() << "this build embeds an image";
  ScopedEnv none("QM207_FIRMWARE", "");
  ScopedEnv debug("QM207_DEBUG", "1");
  auto &unit = AddUnit(WithOtherFirmware("SIMA000001"));
  // This unit needs no download, yet the open below still reports not-found.
  AddUnit("SIMB000002");
  std::int16_t handle = -1;
  ::testing::internal::CaptureStderr();
  const VornStatus status = Open(handle, nullptr);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, VORN_UNIT_NOT_FOUND) << "the walk stops at a unit that is not offered";
  EXPECT_NE(trace.find("no firmware image"), std::string::npos) << trace;
  const auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.restarts_to_boot_loader, 0u) << "a unit is never left without its program";
  EXPECT_EQ(seen.release, sim::kReleaseApplication);
}

TEST_P(FirmwareDownload, UnitThatDoesNotComeBackFailsAfterTheWait) {
  // Cuts the fixture's 3 s waits to 150 ms. The fixture's destructor restores the defaults.
  SetFirmwareWaitLimits({150ms, 150ms, 5ms});
  auto config = WithOtherFirmware("SIMA000001");
  config.restart_delay = 60s;  // effectively never, for this test
  auto &unit = AddUnit(config);
  std::int16_t handle = -1;
  EXPECT_EQ(Open(handle, nullptr), VORN_UNIT_NOT_FOUND);
  // The restart was asked for once; the failure comes from the unit never reappearing.
  EXPECT_EQ(unit.behaviour().Observations().restarts_to_boot_loader, 1u);
}

TEST_P(FirmwareDownload, PagesAreErasedBeforeRecordsThatStartInsideThem) {
  // The shipped program fills the flash, so a page that is not erased reads back wrong.
  const std::string path = dir_.Path() + "/mid-page.hex";
  // The expected erases include the page at 0x08003C00, whose record starts inside it. The open
  // succeeds even without an end record.
  std::ofstream(path, std::ios::binary) << ":020000040800F2\r\n"
                                           ":10300000000102030405060708090A0B0C0D0E0F78\r\n"
                                           ":043C1000A1B2C3D46A\r\n";  // and no end record
  ScopedEnv image("QM207_FIRMWARE", path);
  auto &unit = AddUnit(WithOtherFirmware("SIMA000001"));
  std::int16_t handle = 0;
  ASSERT_EQ(Open(handle, nullptr), VORN_OK);
  const auto seen = unit.behaviour().Observations();
  EXPECT_EQ(seen.page_erases, (std::vector<uint32_t>{0x08003000, 0x08003C00}));
  // Inside that page, bytes before the record stay erased at 0xFF, then the record's four bytes
  // follow.
  EXPECT_EQ(unit.behaviour().Flash(0x08003C0C, 8),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(unit.behaviour().Flash(0x08003C14, 4), (std::vector<uint8_t>(4, 0xFF)));
}

TEST_P(FirmwareDownload, Fx2DownloaderHoldsTheCpuWritesRecordsAndLetsItRun) {
  auto &unit = AddUnit("SIMA000001");
  auto device =
      MakeUsbDevice(GetParam() == Backend::kKernelDriver ? UsbDevice::Backend::kKernelDriver
                                                         : UsbDevice::Backend::kLibusb);
  // The device has to find and open the unit before Download can send vendor writes over it.
  ASSERT_TRUE(device->FindFreeUnit(kVornVendor, kQm207Product));
  ASSERT_TRUE(OpenByIdentity(*device, kQm207Product));
  FirmwareDownloaderFx2 downloader(device.get());
  // The all-zero record with no data ends the list.
  const Fx2Record records[] = {{3, 0x0100, 0, {1, 2, 3}},
                               {2, 0x0200, 0, {9, 8}},
                               {0, 0, 0, {}},
                               {1, 0x0300, 0, {7}}};  // after the end: not sent
  ASSERT_TRUE(downloader.Download(records));
  using Write = std::pair<uint16_t, std::vector<uint8_t>>;
  // Both addresses get 1 before any record and 0 after the last record sent, and the records go
  // out in list order.
  EXPECT_EQ(unit.unit()->VendorWrites(), (std::vector<Write>{{0xE600, {1}},
                                                             {0x7F92, {1}},
                                                             {0x0100, {1, 2, 3}},
                                                             {0x0200, {9, 8}},
                                                             {0xE600, {0}},
                                                             {0x7F92, {0}}}));

  device->Close();
  EXPECT_FALSE(downloader.Download(records)) << "a closed unit takes no request";
  FirmwareDownloaderFx2 orphan(nullptr);
  // Without a device, Download throws rather than returning false.
  EXPECT_THROW(orphan.Download(records), NullArgumentException);
}

// Each test runs once per back-end, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, FirmwareDownload,
                         ::testing::Values(Backend::kKernelDriver, Backend::kLibusb), BackendName);

}  // namespace
}  // namespace qm207::test
