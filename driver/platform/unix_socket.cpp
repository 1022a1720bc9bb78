/*
 * Opens, uses and closes one connected, non-blocking Unix-domain stream socket whose descriptor is
 * held in an atomic so that Shutdown can run from another thread. Connect retries a full listener
 * queue until its deadline. SendAll and ReceiveAll loop over partial transfers and wait in
 * WaitReady's bounded poll whenever the socket would block.
 */
#include "platform/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qm207::platform {

bool SocketFileExists(const std::string &path) {
  return access(path.c_str(), F_OK) == 0;
}

UnixStreamSocket::UnixStreamSocket(UnixStreamSocket &&other) noexcept
    : fd_(other.fd_.exchange(-1)) {}

UnixStreamSocket &UnixStreamSocket::operator=(UnixStreamSocket &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_.exchange(-1);
  }
  return *this;
}

bool UnixStreamSocket::Connect(const std::string &path, Deadline deadline) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero inside sun_path, which the zeroed record
  // already supplies.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A non-blocking Unix-domain connect completes or fails at once, except that a listener
  // whose queue is full (a driver that stopped accepting) answers EAGAIN: try again a little
  // later, until the deadline.
  constexpr std::chrono::milliseconds kRetry{10};
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) break;
    const bool full = errno == EAGAIN;
    // Gives up when one more retry would end past the deadline; EINTR tries again at once, without
    // the pause.
    if ((!full && errno != EINTR) || std::chrono::steady_clock::now() + kRetry > deadline) {
      close(fd);
      return false;
    }
    // A poll with no descriptors serves as a 10 ms sleep.
    if (full) poll(nullptr, 0, static_cast<int>(kRetry.count()));
  }
  fd_ = fd;
  return true;
}

void UnixStreamSocket::Close() {
  // The exchange hands the descriptor to a single closer even when two threads close at the same
  // moment.
  if (const int fd = fd_.exchange(-1); fd >= 0) close(fd);
}

void UnixStreamSocket::Shutdown() {
  // The descriptor is only loaded, not cleared, so it stays open until Close; shutdown wakes a
  // blocked call without freeing the number.
  if (const int fd = fd_.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
}

bool UnixStreamSocket::WaitReady(short events, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd_, events, 0};
    // Each poll is capped at one minute. Any readiness, including an error or a hang-up, returns
    // true, so the following send or recv reports the problem.
    const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool UnixStreamSocket::SendAll(std::span<const uint8_t> bytes, Deadline deadline) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool UnixStreamSocket::ReceiveAll(std::span<uint8_t> bytes, Deadline deadline) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = recv(fd_, bytes.data() + done, bytes.size() - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(POLLIN, deadline)) return false;
    } else {
      return false;  // end of stream: the driver side went away
    }
  }
  return true;
}

}  // namespace qm207::platform
