// The operating-system check of the open and listing functions.
#pragma once

namespace qm207::platform {

// The pass rule: major above 4, or above 3 with a minor above 9.
constexpr bool OsVersionPasses(int major, int minor) {
  return major > 4 || (major > 3 && minor > 9);
}

// Applies the rule to the running kernel's version (uname). An unreadable version fails.
bool OperatingSystemSupported();

// Reads "major.minor..." from a release text such as "6.1.0-18-amd64"; false when absent.
bool ParseKernelRelease(const char *release, int &major, int &minor);

}  // namespace qm207::platform
