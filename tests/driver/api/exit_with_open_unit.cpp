// A host program that ends with a unit still open: `exit_with_open_unit TRANSPORT HOW`, where
// TRANSPORT is ethernet, kernel or libusb and HOW is return (from main) or exit. It must end
// with status 0 however the library's threads and the simulated unit are caught by the exit.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "UsbQm207.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "generic_usb_service.h"
#include "kernel_driver_stand_in.h"
#include "qm207_usb_behaviour.h"

namespace {

using namespace std::chrono_literals;

// Kept for the whole process and never destroyed: the units go on serving during the exit.
qm207::sim::SimulatedEthernetUnit *ethernetUnit = nullptr;
qm207::sim::SimulatedUsbQm207 *usbUnit = nullptr;
qm207::sim::KernelDriverStandIn *driver = nullptr;
qm207::sim::GenericUsbService *bus = nullptr;

struct ScratchDir {
  std::string path;
  ScratchDir() {
    char pattern[] = "/tmp/qm207-exit-XXXXXX";
    if (const char *made = mkdtemp(pattern)) path = made;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
} scratch;

std::string Sub(const char *name) {
  const std::string path = scratch.path + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

VornStatus OpenEthernet(std::int16_t *handle) {
  qm207::sim::EthernetUnitConfig config;
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  config.eeprom.serial = "EXIT000001";
  config.conversion_interval = 10ms;
  ethernetUnit = new qm207::sim::SimulatedEthernetUnit(config);
  setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
  setenv("QM207_DISCOVERY_PORT", std::to_string(ethernetUnit->discovery_port()).c_str(), 1);
  return UsbQm207OpenUnitViaIp(handle, nullptr, ethernetUnit->address_and_port().c_str());
}

VornStatus OpenUsb(std::int16_t *handle, bool kernel) {
  setenv("QM207_LOCK_DIR", Sub("locks").c_str(), 1);
  setenv("QM207_DRIVER_DIR", Sub("driver").c_str(), 1);
  setenv("QM207_SIM_USB_DIR", Sub("bus").c_str(), 1);
  setenv("QM207_LIBUSB", kernel ? "/nonexistent/libusb.so" : QM207_TEST_LIBUSB, 1);
  qm207::sim::Qm207UsbUnitConfig config;
  config.usb.serial = "EXIT000002";
  config.eeprom.serial = "EXIT000002";
  config.conversion_interval = 10ms;
  usbUnit = new qm207::sim::SimulatedUsbQm207(config);
  if (kernel) {
    driver = new qm207::sim::KernelDriverStandIn({scratch.path + "/driver", {}, 1000ms});
    if (driver->Attach(usbUnit->unit()) < 0) return VORN_UNIT_NOT_FOUND;
  } else {
    bus = new qm207::sim::GenericUsbService({scratch.path + "/bus", 1, 1000ms});
    if (bus->Attach(usbUnit->unit()) < 0) return VORN_UNIT_NOT_FOUND;
  }
  return UsbQm207OpenUnit(handle, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || scratch.path.empty()) return 2;
  const std::string transport = argv[1];
  std::int16_t handle = 0;
  VornStatus status = VORN_UNIT_NOT_FOUND;
  if (transport == "ethernet") status = OpenEthernet(&handle);
  if (transport == "kernel" || transport == "libusb")
    status = OpenUsb(&handle, transport == "kernel");
  if (status != VORN_OK) {
    std::fprintf(stderr, "open failed: %u\n", status);
    return 3;
  }
  // Converting, with a value read, so the worker is busy when the process ends.
  UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4);
  std::int32_t value = 0;
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (UsbQm207GetValue(handle, 1, &value, 0) != VORN_OK &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  if (std::strcmp(argv[2], "exit") == 0) std::exit(0);
  return 0;
}
