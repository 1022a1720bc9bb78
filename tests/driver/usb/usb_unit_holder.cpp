// A second process for the lock tests: opens the first free QM207 unit through the back-end
// named on its command line ("kernel" or "libusb"), or takes a named lock ("lock NAME"),
// prints what it got, and holds it until its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/lock_file.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"

int main(int argc, char **argv) {
  using namespace qm207;
  if (argc < 2) return 2;
  std::optional<platform::LockFile> lock;
  std::unique_ptr<UsbDevice> device;
  if (std::strcmp(argv[1], "lock") == 0 && argc > 2) {
    lock = platform::LockFile::TryAcquire(argv[2]);
    std::printf("%s\n", lock ? "locked" : "refused");
  } else {
    device = MakeUsbDevice(std::strcmp(argv[1], "kernel") == 0 ? UsbDevice::Backend::kKernelDriver
                                                               : UsbDevice::Backend::kLibusb);
    const bool open =
        device->FindFreeUnit(kVornVendor, kQm207Product) && OpenByIdentity(*device, kQm207Product);
    if (open)
      std::printf("open %s\n", device->DevicePath().c_str());
    else
      std::printf("none\n");
  }
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
