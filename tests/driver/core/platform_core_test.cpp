// The platform pieces of the core: the operating-system check and the library's version.
#include <gtest/gtest.h>

#include "platform/library_version.h"
#include "platform/os_version.h"

namespace qm207::platform {
namespace {

// The cases fix the parse rule: a release must start with digits, a dot and more digits, and
// whatever follows the minor number (".337", "-18-amd64", "-rc1") is ignored. The pass rule puts
// its boundary between 4.9 and 4.10, and 3.99 fails, so the minor number only counts within the
// same major.
TEST(OsVersion, PassRuleAndReleaseTexts) {
  const struct {
    const char *release;
    bool parsed;
    int major, minor;
    bool passes;
  } cases[] = {
      {"6.1.0-18-amd64", true, 6, 1, true},
      {"5.0", true, 5, 0, true},
      {"4.10.0", true, 4, 10, true},
      {"4.9.337", true, 4, 9, false},
      {"3.99.1", true, 3, 99, false},
      {"4.19-rc1", true, 4, 19, true},
      {"", false, 0, 0, false},
      {"6", false, 0, 0, false},
      {"6.", false, 0, 0, false},
      {"x.1", false, 0, 0, false},
      {"-5.1", false, 0, 0, false},
  };
  for (const auto &c : cases) {
    int major = -1, minor = -1;
    EXPECT_EQ(ParseKernelRelease(c.release, major, minor), c.parsed) << c.release;
    // Major and minor are only compared after a successful parse, so what a failed parse leaves in
    // them is not pinned.
    if (!c.parsed) continue;
    EXPECT_EQ(major, c.major) << c.release;
    EXPECT_EQ(minor, c.minor) << c.release;
    EXPECT_EQ(OsVersionPasses(major, minor), c.passes) << c.release;
  }
  int major = 0, minor = 0;
  // A null release text is refused rather than read.
  EXPECT_FALSE(ParseKernelRelease(nullptr, major, minor));
  // Any kernel this builds on is new enough.
  EXPECT_TRUE(OperatingSystemSupported());
}

TEST(LibraryVersion, TheProjectVersionAtMost29Characters) {
  EXPECT_EQ(LibraryVersionText(), QM207_LIBRARY_VERSION);
  EXPECT_LE(LibraryVersionText().size(), kMaxLibraryVersionLength);
  // The limit itself is pinned too, so changing kMaxLibraryVersionLength fails this test as well
  // as the length check.
  EXPECT_EQ(kMaxLibraryVersionLength, 29u);
}

}  // namespace
}  // namespace qm207::platform
