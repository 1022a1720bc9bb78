// Windows Sockets 2 is started once per process, at the first socket the library makes, and
// stays started until the process ends.
#pragma once

namespace qm207::platform {

// True when Winsock 2.2 is usable; a failed start is tried again at the next call.
bool WinsockStarted();

}  // namespace qm207::platform
