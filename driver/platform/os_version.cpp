/*
 * Decides whether the running kernel is new enough by reading the major and minor numbers from
 * uname's release text and applying OsVersionPasses to them.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace qm207::platform {

bool ParseKernelRelease(const char *release, int &major, int &minor) {
  if (!release) return false;
  char *end = nullptr;
  const long parsedMajor = std::strtol(release, &end, 10);
  // Only the major must be followed by a dot: "6.1.0-18-amd64" gives 6 and 1, while "6" or "6-rc"
  // fails.
  if (end == release || *end != '.') return false;
  const char *minorText = end + 1;
  const long parsedMinor = std::strtol(minorText, &end, 10);
  if (end == minorText || parsedMajor < 0 || parsedMinor < 0) return false;
  major = static_cast<int>(parsedMajor);
  minor = static_cast<int>(parsedMinor);
  return true;
}

bool OperatingSystemSupported() {
  utsname names{};
  if (uname(&names) != 0) return false;
  int major = 0;
  int minor = 0;
  return ParseKernelRelease(names.release, major, minor) && OsVersionPasses(major, minor);
}

}  // namespace qm207::platform
