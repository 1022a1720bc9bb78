// The built shared library as a host program meets it: loaded by path, the ten functions
// found by name and nothing else, usable without any unit, and unloaded cleanly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UsbQm207.h"
#include "ethernet/simulated_ethernet_unit.h"

namespace {

// RTLD_NOW resolves every symbol at load, so an unresolved dependency fails the dlopen rather than
// a later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so dlsym on this
// handle finds only what the library itself exports.
TEST(LibraryLoad, TheTenFunctionsWorkWithoutAUnitAndTheLibraryUnloads) {
  void *library = dlopen(QM207_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char *name :
       {"UsbQm207OpenUnit", "UsbQm207OpenUnitViaIp", "UsbQm207CloseUnit", "UsbQm207GetUnitInfo",
        "UsbQm207SetChannel", "UsbQm207SetMains", "UsbQm207GetValue", "UsbQm207Enumerate",
        "UsbQm207IpDetails", "UsbQm207ApplyFix"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // Internals stay hidden.
  EXPECT_EQ(dlsym(library, "_ZN5qm20713UnitRegistry8InstanceEv"), nullptr);

  // Casting to the decltype of the header's declarations gives each pointer the header's exact
  // signature for the calls below.
  const auto getUnitInfo =
      reinterpret_cast<decltype(&UsbQm207GetUnitInfo)>(dlsym(library, "UsbQm207GetUnitInfo"));
  const auto getValue =
      reinterpret_cast<decltype(&UsbQm207GetValue)>(dlsym(library, "UsbQm207GetValue"));
  const auto closeUnit =
      reinterpret_cast<decltype(&UsbQm207CloseUnit)>(dlsym(library, "UsbQm207CloseUnit"));
  const auto enumerate =
      reinterpret_cast<decltype(&UsbQm207Enumerate)>(dlsym(library, "UsbQm207Enumerate"));
  ASSERT_TRUE(getUnitInfo && getValue && closeUnit && enumerate);

  char version[32] = {};
  std::int16_t required = 0;
  EXPECT_EQ(getUnitInfo(0, version, sizeof version, &required, 0), VORN_OK);
  EXPECT_STREQ(version, QM207_LIBRARY_VERSION);
  EXPECT_EQ(required, static_cast<std::int16_t>(std::strlen(QM207_LIBRARY_VERSION) + 1));

  std::int32_t value = 0;
  EXPECT_EQ(getValue(1, 1, &value, 0), VORN_UNKNOWN_HANDLE);
  EXPECT_EQ(closeUnit(1), VORN_OK);
  // No transport asked for: nothing is searched and the listing is empty.
  char details[16] = "stale";
  std::uint32_t length = sizeof details;
  // The 16-byte buffer starts non-empty, so the empty string shows that the call cleared it.
  EXPECT_EQ(enumerate(details, &length, 0), VORN_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(details, "");

  EXPECT_EQ(dlclose(library), 0);
}

// The simulated unit is built before dlopen and outlives the unload. Its ports are 0, so the
// system picks them, and the environment points discovery at the loopback broadcast and the unit's
// actual discovery port.
TEST(LibraryLoad, UnloadingClosesTheUnitsStillOpen) {
  using namespace std::chrono_literals;
  qm207::sim::EthernetUnitConfig config;
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  config.eeprom.serial = "UNLOAD0001";
  qm207::sim::SimulatedEthernetUnit unit(config);
  setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
  setenv("QM207_DISCOVERY_PORT", std::to_string(unit.discovery_port()).c_str(), 1);

  void *library = dlopen(QM207_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto openViaIp =
      reinterpret_cast<decltype(&UsbQm207OpenUnitViaIp)>(dlsym(library, "UsbQm207OpenUnitViaIp"));
  const auto setChannel =
      reinterpret_cast<decltype(&UsbQm207SetChannel)>(dlsym(library, "UsbQm207SetChannel"));
  ASSERT_TRUE(openViaIp && setChannel);
  std::int16_t handle = 0;
  ASSERT_EQ(openViaIp(&handle, nullptr, unit.address_and_port().c_str()), VORN_OK);
  ASSERT_EQ(setChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  // wait_until polls the unit's observed state for up to two seconds. The mask must reach 0x11
  // first so that its later return to 0 can only come from the unload.
  ASSERT_TRUE(unit.wait_until([](const auto &o) { return o.current_mask == 0x11; }, 2s));

  // No CloseUnit is called: dlclose alone must close the open unit.
  EXPECT_EQ(dlclose(library), 0);
  // The unit was closed: conversions stopped and its lock given up.
  EXPECT_TRUE(unit.wait_until([](const auto &o) { return o.current_mask == 0 && !o.locked; }, 2s));
}

}  // namespace
