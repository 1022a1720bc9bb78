/*
 * Accepts connections on any number of Unix-domain stream sockets and answers each one as a
 * sequence of kernel-driver request frames, with one reply per request. One accept thread polls an
 * eventfd together with every listening socket. Listen and StopListening change the listener map
 * under mutex_ and then write the eventfd, so the poll rebuilds its set. Each accepted connection
 * gets a session from its listener's factory and its own thread running Serve, which marks the
 * connection done when the peer leaves or a frame fails. The accept thread joins and closes done
 * connections on its next pass, and the destructor shuts down and joins the rest.
 */
#include "frame_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "usb/kernel_driver_protocol.h"

namespace qm207::sim {

namespace kd = qm207::kernel_driver;

namespace {

// Loops until all size bytes arrive and retries a recv interrupted by a signal. It returns false
// on end of stream (recv returns 0) or on any other error, so a peer that closes in the middle of
// a frame ends the session. A size of zero succeeds without a call.
bool ReadExactly(int fd, uint8_t *bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = recv(fd, bytes + done, size - done, 0);
    if (got > 0)
      done += static_cast<size_t>(got);
    else if (!(got < 0 && errno == EINTR))
      return false;
  }
  return true;
}

// Works like ReadExactly for sending. MSG_NOSIGNAL makes a write to a closed peer fail with an
// error instead of raising SIGPIPE in the process.
bool WriteExactly(int fd, const uint8_t *bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t sent = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
    if (sent > 0)
      done += static_cast<size_t>(sent);
    else if (!(sent < 0 && errno == EINTR))
      return false;
  }
  return true;
}

}  // namespace

// The eventfd starts at zero and is non-blocking, so draining it in AcceptLoop never blocks when
// no wake is pending.
FrameServer::FrameServer() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

FrameServer::~FrameServer() {
  std::list<Connection> connections;
  {
    std::lock_guard lock(mutex_);
    // Set before the listeners are closed, so a racing Listen and the accept loop both see it and
    // give up.
    closing_ = true;
    for (auto &[path, listener] : listeners_) {
      close(listener.fd);
      unlink(path.c_str());
    }
    listeners_.clear();
    // Ends the reads of every connection; a session busy with a request finishes it first.
    for (Connection &connection : connections_) shutdown(connection.fd, SHUT_RDWR);
  }
  // Wakes the accept thread out of poll so it sees closing_ and returns. Only after it is joined
  // does nothing else touch connections_, which lets the loop below run without the lock.
  Wake();
  accept_thread_.join();
  for (Connection &connection : connections_) {
    connection.thread.join();
    close(connection.fd);
  }
  close(wake_fd_);
}

// Adds one to the eventfd counter. A failed write is ignored, because any counter above zero
// already makes the poll return.
void FrameServer::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
}

bool FrameServer::Listen(const std::string &path, SessionFactory factory) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for a terminating zero, hence the >= test; the zeroed address supplies
  // that zero.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  // Drops an earlier listener on the same path before its socket file is unlinked and the path is
  // bound again.
  StopListening(path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Removes a leftover socket file, since bind fails while a file exists at the path.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 64) != 0) {
    close(fd);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // The destructor may have started in the meantime; a listener registered now would never be
    // closed.
    if (closing_) {
      close(fd);
      unlink(path.c_str());
      return false;
    }
    listeners_[path] = Listener{fd, std::move(factory)};
  }
  // Makes the accept thread rebuild its poll set, so the new socket is watched at once rather than
  // after the one-second bound.
  Wake();
  return true;
}

void FrameServer::StopListening(const std::string &path) {
  std::lock_guard lock(mutex_);
  auto found = listeners_.find(path);
  if (found == listeners_.end()) return;
  close(found->second.fd);
  unlink(path.c_str());
  listeners_.erase(found);
  Wake();
}

size_t FrameServer::AcceptedCount(const std::string &path) const {
  std::lock_guard lock(mutex_);
  auto found = accepted_.find(path);
  return found == accepted_.end() ? 0 : found->second;
}

// Called with mutex_ held. done is set as the last step of Serve, so the join returns promptly.
// Erasing from a std::list keeps references held by other running threads valid.
void FrameServer::ReapFinishedLocked() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      close(it->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void FrameServer::AcceptLoop() {
  for (;;) {
    // Slot 0 is the wake eventfd, and slot i+1 matches paths[i]. Both are captured under the lock
    // because listeners may change while poll waits.
    std::vector<pollfd> entries{{wake_fd_, POLLIN, 0}};
    std::vector<std::string> paths;
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      ReapFinishedLocked();
      for (auto &[path, listener] : listeners_) {
        entries.push_back({listener.fd, POLLIN, 0});
        paths.push_back(path);
      }
    }
    // The wake event ends the wait whenever the set of listeners changes; the time bound only
    // lets finished connection threads be joined on a quiet server.
    if (poll(entries.data(), entries.size(), 1000) < 0 && errno != EINTR) return;
    uint64_t count;
    // Drains the counter so the next poll blocks again; with nothing pending, the non-blocking
    // read just fails.
    [[maybe_unused]] auto got = read(wake_fd_, &count, sizeof count);
    for (size_t i = 1; i < entries.size(); ++i) {
      if (!(entries[i].revents & POLLIN)) continue;
      std::lock_guard lock(mutex_);
      if (closing_) return;
      auto found = listeners_.find(paths[i - 1]);
      // Skips a listener that was stopped, or stopped and replaced on the same path, since the
      // snapshot was taken; its old fd may already be closed or reused.
      if (found == listeners_.end() || found->second.fd != entries[i].fd) continue;
      // Accepted sockets are blocking (no SOCK_NONBLOCK), which ReadExactly relies on to wait for
      // the next frame instead of failing with EAGAIN.
      const int fd = accept4(found->second.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counts every accepted connection, including ones the factory then refuses.
      ++accepted_[paths[i - 1]];
      Session session = found->second.factory ? found->second.factory() : Session{};
      if (!session) {
        close(fd);
        continue;
      }
      // The address of a list element stays fixed, so the thread can hold a reference to it until
      // the element is reaped.
      Connection &connection = connections_.emplace_back();
      connection.fd = fd;
      connection.thread = std::thread(
          [this, &connection, session = std::move(session)] { Serve(connection, session); });
    }
  }
}

void FrameServer::Serve(Connection &connection, Session session) {
  const int fd = connection.fd;
  for (;;) {
    uint8_t header_bytes[kd::kRequestHeaderSize];
    if (!ReadExactly(fd, header_bytes, sizeof header_bytes)) break;
    const auto header = kd::DecodeRequestHeader(header_bytes);
    if (!header) break;  // out of step: drop the connection
    FrameRequest request;
    request.code = header->code;
    request.output_size = header->output_size;
    request.input.resize(header->input_length);
    // output starts as output_size zero bytes and is overwritten only when the header says the
    // caller's buffer travels with the request.
    request.output.resize(header->output_size);
    if (!ReadExactly(fd, request.input.data(), request.input.size())) break;
    if (header->output_carried && !ReadExactly(fd, request.output.data(), request.output.size()))
      break;
    FrameReply reply = session(request);
    // A session may not return more than the caller's buffer holds, so extra bytes are cut off;
    // bytes_returned is passed on unchanged.
    if (reply.output.size() > request.output_size) reply.output.resize(request.output_size);
    const auto reply_header = kd::EncodeReplyHeader(
        {reply.success, reply.bytes_returned, static_cast<uint32_t>(reply.output.size())});
    if (!WriteExactly(fd, reply_header.data(), reply_header.size()) ||
        !WriteExactly(fd, reply.output.data(), reply.output.size()))
      break;
  }
  // Shutting down rather than closing keeps the fd number owned until the reaper closes it, so the
  // number cannot be reused while the connection is still listed.
  shutdown(fd, SHUT_RDWR);
  connection.done = true;
}

}  // namespace qm207::sim
