#include "usb_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "usb/kernel_driver_protocol.h"

namespace qm207::sim {

namespace {

// Accepts only a whole base-10 number in [low, high]: "12x" fails because end points at 'x', an
// empty text fails because end stays at text, and an out-of-range value (strtol clamps overflow to
// LONG_MAX or LONG_MIN) fails the range test. value is written even when false is returned.
bool ParseNumber(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0 && value >= low && value <= high;
}

}  // namespace

// Flag options return 1, unknown names return 0 without touching options or error, valued options
// return 2 once the value is stored; every failure goes through fail, which prefixes the option
// name, e.g. "--usb-serial: 1 to 126 characters".
int ParseUsbOption(int argc, char **argv, int at, UsbProgramOptions &options, std::string *error) {
  const std::string name = argv[at];
  auto fail = [&](const std::string &why) {
    if (error) *error = name + ": " + why;
    return -1;
  };
  if (name == "--usb-no-kernel-driver") {
    options.kernel_driver = false;
    return 1;
  }
  if (name == "--usb-boot-loader") {
    options.boot_loader = true;
    return 1;
  }
  // The name is checked before the value count, so an unrelated argument in the last position
  // returns 0 rather than "needs a value".
  if (name != "--usb-units" && name != "--usb-serial" && name != "--usb-driver-dir" &&
      name != "--usb-generic-dir" && name != "--usb-driver-version")
    return 0;
  // A valued option given as the last argument has nothing after it to read.
  if (at + 1 >= argc) return fail("needs a value");
  const char *value = argv[at + 1];
  if (name == "--usb-units") {
    long units;
    // The count is bounded by kernel_driver::kMaxUnits at the top and 0 at the bottom.
    if (!ParseNumber(value, 0, kernel_driver::kMaxUnits, units)) return fail("0 to 64 units");
    options.units = static_cast<int>(units);
  } else if (name == "--usb-serial") {
    // strlen counts bytes, so the 126 limit applies to the encoded length; each occurrence
    // appends, and in Start the i-th serial given goes to the i-th unit.
    if (!*value || std::strlen(value) > 126) return fail("1 to 126 characters");
    options.serials.emplace_back(value);
  } else if (name == "--usb-driver-dir") {
    options.driver_dir = value;
  } else if (name == "--usb-generic-dir") {
    options.generic_dir = value;
  } else {
    unsigned major = 0, minor = 0;
    char tail = 0;
    // The trailing %c makes any text after the minor number count as a third conversion: "1.14"
    // gives 2 and passes, "1.14x" gives 3 and fails, "1" gives 1 and fails. Values above 0xFFFF
    // are refused because they are stored in 16 bits.
    if (std::sscanf(value, "%u.%u%c", &major, &minor, &tail) != 2 || major > 0xFFFF ||
        minor > 0xFFFF)
      return fail("MAJOR.MINOR");
    options.version.major = static_cast<uint16_t>(major);
    options.version.minor = static_cast<uint16_t>(minor);
  }
  return 2;
}

std::string UsbOptionsHelp() {
  return "  --usb-units N             play N USB units\n"
         "  --usb-serial TEXT         USB serial string of the next unit (repeatable)\n"
         "  --usb-driver-dir DIR      directory of the device files vornpp-N\n"
         "  --usb-generic-dir DIR     also put the units on a generic USB bus in DIR\n"
         "  --usb-no-kernel-driver    do not serve the device files\n"
         "  --usb-boot-loader         units start in their boot loader\n"
         "  --usb-driver-version M.N  driver version the device files report\n";
}

UsbProgram::UsbProgram(UsbProgramOptions options, BehaviourFactory factory)
    : options_(std::move(options)), factory_(std::move(factory)) {}

UsbProgram::~UsbProgram() {
  Stop();
}

bool UsbProgram::Start(std::string *error) {
  Stop();
  // Serials can raise the unit count: "--usb-units 1" with three "--usb-serial" options makes
  // three units. With no units and no serials, Start creates no services and reports success.
  const int count = std::max<int>(options_.units, static_cast<int>(options_.serials.size()));
  if (count == 0) return true;
  for (int i = 0; i < count; ++i) {
    SimUsbUnitConfig config;
    if (static_cast<size_t>(i) < options_.serials.size()) {
      config.serial = options_.serials[static_cast<size_t>(i)];
    } else {
      char serial[16];
      // Units without a given serial get "SIM" and their 1-based index padded to seven digits,
      // e.g. index 0 gives "SIM0000001".
      std::snprintf(serial, sizeof serial, "SIM%07d", i + 1);
      config.serial = serial;
    }
    if (options_.boot_loader) config.release = kReleaseBootLoader;
    auto unit = std::make_shared<SimUsbUnit>(config);
    // A factory that returns null leaves the unit's behaviour unchanged; only a non-null result is
    // installed.
    if (factory_)
      if (auto behaviour = factory_(*unit)) unit->SetBehaviour(std::move(behaviour));
    units_.push_back(std::move(unit));
  }
  if (options_.kernel_driver) {
    std::string dir = options_.driver_dir;
    if (dir.empty()) {
      const char *env = std::getenv("QM207_DRIVER_DIR");
      // The directory comes from the option, else from a non-empty QM207_DRIVER_DIR, else from
      // kernel_driver::kDefaultDriverDir.
      dir = env && *env ? env : kernel_driver::kDefaultDriverDir;
    }
    kernel_ = std::make_unique<KernelDriverStandIn>(
        KernelDriverStandIn::Options{dir, options_.version, std::chrono::milliseconds(5000)});
    for (auto &unit : units_) {
      // Attach returns a negative number on failure; Stop then drops every service and unit made
      // so far, so a failed Start leaves nothing running.
      if (kernel_->Attach(unit) < 0) {
        if (error) *error = "cannot serve the device files in " + dir;
        Stop();
        return false;
      }
    }
  }
  if (!options_.generic_dir.empty()) {
    generic_ =
        std::make_unique<GenericUsbService>(GenericUsbService::Options{options_.generic_dir});
    for (auto &unit : units_) {
      if (generic_->Attach(unit) < 0) {
        if (error) *error = "cannot serve the generic bus in " + options_.generic_dir;
        Stop();
        return false;
      }
    }
  }
  return true;
}

void UsbProgram::Stop() {
  // The order is services first, then behaviours while their units still exist, then the units
  // themselves.
  kernel_.reset();
  generic_.reset();
  // Behaviours refer to their unit: end them while the unit still exists.
  for (auto &unit : units_) unit->SetBehaviour(nullptr);
  units_.clear();
}

}  // namespace qm207::sim
