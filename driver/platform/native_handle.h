// How the platform files keep an operating-system object (a socket, an event, a file or a
// lock): a descriptor on POSIX systems, a SOCKET or HANDLE value on Windows.
#pragma once

#include <cstdint>

namespace qm207::platform {

#if defined(_WIN32)
using NativeHandle = std::intptr_t;  // INVALID_SOCKET and INVALID_HANDLE_VALUE are both -1
#else
using NativeHandle = int;
#endif
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace qm207::platform
