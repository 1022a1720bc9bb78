// qm207-list: prints the library version and the units the library can reach.
#include <cstdio>
#include <cstring>

#include "UsbQm207.h"

// Both transports are listed by default; each flag replaces the set rather than adding to it, so
// with both flags given the last one wins.
int main(int argc, char **argv) {
  uint32_t transports = QM207_TRANSPORT_USB | QM207_TRANSPORT_ETHERNET;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--usb")) transports = QM207_TRANSPORT_USB;
    else if (!std::strcmp(argv[i], "--ethernet")) transports = QM207_TRANSPORT_ETHERNET;
    else {
      std::fprintf(stderr, "usage: qm207-list [--usb | --ethernet]\n");
      return 2;
    }
  }
  char version[32] = {};
  int16_t required = 0;
  // The status and the required length are not checked; the buffer starts zeroed, so the version
  // prints empty if nothing is written.
  UsbQm207GetUnitInfo(0, version, sizeof version, &required, QM207_INFO_LIBRARY_VERSION);
  std::printf("UsbQm207 %s\n", version);

  char details[4096] = {};
  uint32_t length = sizeof details;
  VornStatus status = UsbQm207Enumerate(details, &length, transports);
  std::printf("status %u, units: %s\n", status, details[0] ? details : "(none)");
  // The exit status follows Enumerate alone.
  return status == VORN_OK ? 0 : 1;
}
