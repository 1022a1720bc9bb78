// The USB part of the simulator program: its options and the units it serves.
#include "usb_program.h"

#include <gtest/gtest.h>

#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb/vorn_usb_device.h"
#include "usb/win_usb_device.h"
#include "usb_test_support.h"

namespace qm207 {
namespace {

// Feeds args to ParseUsbOption the way a program's main would, one option at a time, moving on by
// the number of words each call reports as used. It returns the index of the first word
// ParseUsbOption declines (it returned 0), -1 when a call reports a negative count, or the total
// number of words when all are taken. For example, {"--unit", "x"} returns 0 at once.
int Parse(std::vector<std::string> args, sim::UsbProgramOptions &options, std::string *error) {
  std::vector<char *> argv;
  // argv points into the buffers of the strings in args, so args must stay alive until the loop
  // ends; taking it by value does that.
  for (auto &arg : args) argv.push_back(arg.data());
  int at = 0;
  while (at < static_cast<int>(argv.size())) {
    const int used =
        sim::ParseUsbOption(static_cast<int>(argv.size()), argv.data(), at, options, error);
    // Zero means the word is not a USB option, so its position is returned and the rest can go to
    // another parser; a negative count means the option was refused.
    if (used <= 0) return used == 0 ? at : -1;
    at += used;
  }
  return at;
}

TEST(UsbProgramTest, OptionsAreReadAndWrongValuesRefused) {
  sim::UsbProgramOptions options;
  std::string error;
  // 10 is the number of words given, so every option was taken, including the two flags that take
  // no value.
  EXPECT_EQ(Parse({"--usb-units", "2", "--usb-serial", "AB1", "--usb-driver-version", "1.12",
                   "--usb-boot-loader", "--usb-no-kernel-driver", "--usb-generic-dir", "/x"},
                  options, &error),
            10);
  EXPECT_EQ(options.units, 2);
  EXPECT_EQ(options.serials, std::vector<std::string>{"AB1"});
  EXPECT_EQ(options.version.minor, 12);
  EXPECT_TRUE(options.boot_loader);
  EXPECT_FALSE(options.kernel_driver);
  EXPECT_EQ(options.generic_dir, "/x");
  EXPECT_EQ(Parse({"--unit", "x"}, options, &error), 0);  // not a USB option: left alone
  // Each refused case must give -1 and leave a message: a unit count the parser refuses, a missing
  // value, trailing letters, a version without a minor part and an empty serial.
  for (const auto &bad : std::vector<std::vector<std::string>>{{"--usb-units", "65"},
                                                               {"--usb-units"},
                                                               {"--usb-units", "2x"},
                                                               {"--usb-driver-version", "1"},
                                                               {"--usb-serial", ""}}) {
    // Clearing the message keeps an earlier case's text from satisfying the check below.
    error.clear();
    EXPECT_EQ(Parse(bad, options, &error), -1) << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(UsbProgramTest, UnitsAreServedThroughBothBackEnds) {
  test::ScratchDir dir;
  // The locks, the driver directory, the simulated bus and the libusb library all point into the
  // scratch directory before Start, so the program and the device objects made in this test use
  // the same places.
  test::ScopedEnv locks("QM207_LOCK_DIR", dir.Sub("locks"));
  test::ScopedEnv driver("QM207_DRIVER_DIR", dir.Path() + "/driver");
  test::ScopedEnv bus("QM207_SIM_USB_DIR", dir.Path() + "/bus");
  test::ScopedEnv libusb("QM207_LIBUSB", QM207_TEST_LIBUSB);
  sim::UsbProgramOptions options;
  options.units = 2;
  // Only the first unit has a serial given; the second gets a generated one, SIM0000002, checked
  // below.
  options.serials = {"FIRST"};
  options.generic_dir = dir.Path() + "/bus";
  sim::UsbProgram program(options);
  std::string error;
  ASSERT_TRUE(program.Start(&error)) << error;
  ASSERT_EQ(program.Units().size(), 2u);
  EXPECT_EQ(program.Units()[1]->SerialString(), "SIM0000002");

  VornUsbDevice kernel;
  EXPECT_EQ(kernel.CountUnits(2), 2);
  // While kernel units exist, ChooseBackend picks the kernel driver.
  EXPECT_EQ(ChooseBackend(), UsbDevice::Backend::kKernelDriver);
  WinUsbDevice generic;
  ASSERT_TRUE(generic.FindFreeUnit(kVornVendor, kQm207Product));
  // The generic back end's path ends in the serial given to the first unit.
  EXPECT_EQ(generic.StoredPath(), "usb-1-1#vid_1e7b&pid_1011#FIRST");

  // After Stop, neither back end finds a unit.
  program.Stop();
  EXPECT_EQ(kernel.CountUnits(2), 0);
  EXPECT_FALSE(generic.FindFreeUnit(kVornVendor, kQm207Product));
}

}  // namespace
}  // namespace qm207
