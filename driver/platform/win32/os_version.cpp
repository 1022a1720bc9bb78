// The Windows twin of the operating-system check: the version RtlGetVersion reports (it is not
// adjusted to the program's manifest as GetVersionExA is), or GetVersionExA's when ntdll does
// not offer it.
#include "platform/os_version.h"

#include <windows.h>

#include "platform/win32/windows_version.h"

namespace qm207::platform {
namespace {

using RtlGetVersionEntry = LONG(WINAPI *)(OSVERSIONINFOW *);

bool ReadVersion(int &major, int &minor) {
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    const auto entry = reinterpret_cast<RtlGetVersionEntry>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (entry && entry(&info) == 0) {
      major = static_cast<int>(info.dwMajorVersion);
      minor = static_cast<int>(info.dwMinorVersion);
      return true;
    }
  }
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
  major = static_cast<int>(info.dwMajorVersion);
  minor = static_cast<int>(info.dwMinorVersion);
  return true;
}

}  // namespace

bool OperatingSystemSupported() {
  int major = 0;
  int minor = 0;
  return ReadVersion(major, minor) && OsVersionPasses(major, minor);
}

int OperatingSystemMajorVersion() {
  int major = 0;
  int minor = 0;
  return ReadVersion(major, minor) ? major : 0;
}

}  // namespace qm207::platform
