// UsbQm207.dll as a Windows host program sees it, run under Wine against simulated units on
// loopback (tests/windows/wine_ethernet_test.sh starts them):
//   ethernet_dll_test VERSION LIVE_SERIAL SILENT_ADDRESS UNLOAD_COPY
// VERSION is the library's version, LIVE_SERIAL a unit that answers everything,
// SILENT_ADDRESS the address of a unit that never answers a keep-alive, UNLOAD_COPY a copy of
// the DLL under another name, loaded and unloaded at run time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UsbQm207.h"

namespace {

int failures = 0;

void Check(bool passed, const std::string &what) {
  std::printf("%s %s\n", passed ? "ok    " : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!passed) ++failures;
}

std::string Info(int16_t handle, uint32_t code, VornStatus *status = nullptr) {
  char text[64] = {};
  int16_t required = -1;
  const VornStatus result = UsbQm207GetUnitInfo(handle, text, sizeof text, &required, code);
  if (status) *status = result;
  return text;
}

// Polls a channel until a value is delivered or `limit` passes; the status of the last call.
VornStatus WaitForValue(int16_t handle, int32_t channel, int32_t *value, int16_t filtered,
                        DWORD limit_ms) {
  const ULONGLONG end = GetTickCount64() + limit_ms;
  VornStatus status = VORN_NO_SAMPLES;
  do {
    status = UsbQm207GetValue(handle, channel, value, filtered);
    if (status == VORN_OK || status == VORN_VALUE_NOT_NEW) return status;
    Sleep(50);
  } while (GetTickCount64() < end);
  return status;
}

// FreeLibrary while a unit is open returns at once and leaves the library in place, so the
// unit's threads go on running code that is still there (they cannot be waited for under the
// loader lock); the unit stays served and locked until the process ends.
void UnloadWithUnitOpen(const char *copy, const char *serial) {
  HMODULE library = LoadLibraryA(copy);
  Check(library != nullptr, std::string("LoadLibrary ") + copy);
  if (!library) return;
  using Open = VornStatus(USBQM207_CALL *)(int16_t *, const char *, const char *);
  const auto open = reinterpret_cast<Open>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "UsbQm207OpenUnitViaIp")));
  Check(open != nullptr, "GetProcAddress UsbQm207OpenUnitViaIp");
  int16_t handle = 0;
  Check(open && open(&handle, serial, nullptr) == VORN_OK, "the loaded copy opens the unit");
  Check(FreeLibrary(library) != FALSE, "FreeLibrary with the unit open returns");
  Check(GetModuleHandleA(copy) != nullptr, "and the library stays loaded");
  Sleep(200);  // the unit's threads run on
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: ethernet_dll_test VERSION LIVE_SERIAL SILENT_ADDRESS UNLOAD_COPY\n");
    return 2;
  }
  const std::string version = argv[1];
  const char *serial = argv[2];
  const char *silent_address = argv[3];

  VornStatus status = 0;
  Check(Info(0, QM207_INFO_LIBRARY_VERSION, &status) == version && status == VORN_OK,
        "GetUnitInfo 0 gives the version resource's text " + version);

  // Listing: the live unit's entry, with its address and command port.
  char details[512] = {};
  uint32_t length = sizeof details;
  status = UsbQm207Enumerate(details, &length, QM207_TRANSPORT_ETHERNET);
  const std::string listed = details;
  std::printf("       listing: %s\n", details);
  Check(status == VORN_OK &&
            listed.find(std::string("IP:") + serial + "[127.0.0.2:5000:]") != std::string::npos,
        "Enumerate lists the live unit");
  Check(length == listed.size(), "Enumerate's length counts the listed characters");

  // Open by serial; identity.
  int16_t live = 0;
  status = UsbQm207OpenUnitViaIp(&live, serial, nullptr);
  Check(status == VORN_OK && live == 0x6000, "OpenUnitViaIp by serial gives handle 0x6000");
  if (status != VORN_OK) return 1;
  Check(Info(live, QM207_INFO_TRANSPORT_NAME) == "QM207 (Ethernet)", "GetUnitInfo 3");
  Check(Info(live, QM207_INFO_SERIAL) == serial, "GetUnitInfo 4 gives the serial");
  Check(Info(live, QM207_INFO_MAC_ADDRESS) == "02:51:4D:00:00:02", "GetUnitInfo 11 gives the MAC");
  char address[32] = {};
  uint16_t address_length = sizeof address;
  uint16_t port = 0;
  int16_t enabled = 0;
  status = UsbQm207IpDetails(live, &enabled, address, &address_length, &port, 0);
  Check(status == VORN_OK && std::strcmp(address, "127.0.0.2") == 0 && port == 5000 && enabled == 1,
        "IpDetails reads the unit's address and port");

  // Readings: a PT100 at 25 degrees, newest and filtered, in thousandths of a degree.
  Check(UsbQm207SetMains(live, 0) == VORN_OK, "SetMains 50 Hz");
  Check(UsbQm207SetChannel(live, 1, QM207_TYPE_PT100, 4) == VORN_OK, "SetChannel 1 PT100");
  int32_t value = 0;
  status = WaitForValue(live, 1, &value, 0, 5000);
  std::printf("       channel 1: %d\n", value);
  Check(status == VORN_OK && std::abs(value - 25000) < 100, "GetValue reads about 25.000 degrees");
  status = WaitForValue(live, 1, &value, 1, 5000);
  Check((status == VORN_OK || status == VORN_VALUE_NOT_NEW) && std::abs(value - 25000) < 100,
        "GetValue filtered reads about 25.000 degrees");
  Check(UsbQm207GetValue(live, 9, &value, 0) == VORN_BAD_CHANNEL, "GetValue channel 9 gives 16");

  // Keep-alive loss: a unit that never answers "Alive" is reported lost, and stays so.
  int16_t silent = 0;
  status = UsbQm207OpenUnitViaIp(&silent, nullptr, silent_address);
  Check(status == VORN_OK && silent == 0x6001, "OpenUnitViaIp by address gives handle 0x6001");
  if (status == VORN_OK) {
    UsbQm207SetChannel(silent, 1, QM207_TYPE_PT100, 4);
    const ULONGLONG start = GetTickCount64();
    status = WaitForValue(silent, 1, &value, 0, 0);
    while (status != VORN_COMMS_FAILED && GetTickCount64() - start < 12000) {
      Sleep(100);
      status = UsbQm207GetValue(silent, 1, &value, 0);
    }
    std::printf("       contact lost after %llu ms\n", GetTickCount64() - start);
    Check(status == VORN_COMMS_FAILED, "a unit silent to keep-alives gives 7");
    Check(UsbQm207GetValue(silent, 1, &value, 0) == VORN_COMMS_FAILED, "and 7 again after");
    Check(UsbQm207CloseUnit(silent) == VORN_OK, "CloseUnit of the lost unit");
  }

  // Close: the handle is gone, and the live unit can be opened again.
  Check(UsbQm207CloseUnit(live) == VORN_OK, "CloseUnit");
  Info(live, QM207_INFO_TRANSPORT_NAME, &status);
  Check(status == VORN_INFO_UNAVAILABLE, "GetUnitInfo 3 after closing gives 42");
  Check(UsbQm207CloseUnit(live) == VORN_OK, "CloseUnit again gives 0");
  status = UsbQm207OpenUnitViaIp(&live, serial, nullptr);
  Check(status == VORN_OK && live == 0x6000, "the closed unit opens again with handle 0x6000");
  UsbQm207CloseUnit(live);

  UnloadWithUnitOpen(argv[4], serial);

  std::printf("%s\n", failures ? "FAILED" : "PASSED");
  return failures ? 1 : 0;
}
