// The USB part of the qm207-sim program: its "--usb..." options, and the simulated USB units
// with the services that present them (the kernel-driver stand-in, and optionally the generic
// USB service that the test libusb reaches).
//
//   --usb-units N             play N USB units (default 0: no USB units)
//   --usb-serial TEXT         USB serial string of the next unit (repeatable; "SIM000000<n>"
//                             by default)
//   --usb-driver-dir DIR      directory of the device files vornpp-N (default QM207_DRIVER_DIR,
//                             else /run/qm207)
//   --usb-generic-dir DIR     also put the units on a generic USB bus in DIR (for the test
//                             libusb: QM207_SIM_USB_DIR=DIR)
//   --usb-no-kernel-driver    do not serve the device files (generic bus only)
//   --usb-boot-loader         units start in their boot loader (release 2)
//   --usb-driver-version M.N  version the stand-in reports (default 1.14)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generic_usb_service.h"
#include "kernel_driver_stand_in.h"
#include "sim_usb_unit.h"

namespace qm207::sim {

struct UsbProgramOptions {
  int units = 0;
  std::vector<std::string> serials;
  std::string driver_dir;
  std::string generic_dir;
  bool kernel_driver = true;
  bool boot_loader = false;
  DriverVersion version;
};

// Looks at argv[at]: returns how many arguments it consumed as a USB option (1 or 2), 0 when it
// is not a USB option, -1 when it is one but its value is missing or wrong (error says why).
int ParseUsbOption(int argc, char **argv, int at, UsbProgramOptions &options, std::string *error);
// The lines of the usage text that describe the USB options.
std::string UsbOptionsHelp();

class UsbProgram {
 public:
  // Makes the command behaviour of a unit (the measurement protocol and the boot loader plug
  // in here); without a factory the units echo what they are sent.
  using BehaviourFactory = std::function<std::shared_ptr<UsbUnitBehaviour>(SimUsbUnit &)>;

  explicit UsbProgram(UsbProgramOptions options, BehaviourFactory factory = {});
  ~UsbProgram();
  UsbProgram(const UsbProgram &) = delete;
  UsbProgram &operator=(const UsbProgram &) = delete;

  // Makes the units and starts serving them; false (with a reason) when a service cannot.
  bool Start(std::string *error);
  void Stop();

  const std::vector<std::shared_ptr<SimUsbUnit>> &Units() const { return units_; }
  KernelDriverStandIn *KernelDriver() const { return kernel_.get(); }
  GenericUsbService *GenericBus() const { return generic_.get(); }

 private:
  UsbProgramOptions options_;
  BehaviourFactory factory_;
  std::vector<std::shared_ptr<SimUsbUnit>> units_;
  std::unique_ptr<KernelDriverStandIn> kernel_;
  std::unique_ptr<GenericUsbService> generic_;
};

}  // namespace qm207::sim
