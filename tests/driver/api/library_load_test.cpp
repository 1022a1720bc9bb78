// The built shared library as a host program meets it: loaded by path, the ten functions
// found by name and nothing else, usable without any unit, and unloaded cleanly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "UsbQm207.h"

namespace {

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
  EXPECT_EQ(enumerate(details, &length, 0), VORN_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(details, "");

  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
