// The running Windows version's major number, for the rules that depend on it.
#pragma once

namespace qm207::platform {

// 0 when the version cannot be read.
int OperatingSystemMajorVersion();

}  // namespace qm207::platform
