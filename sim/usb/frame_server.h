// Serves Unix-domain sockets that speak the request/reply frames of the kernel-driver
// stand-in (driver/usb/kernel_driver_protocol.h). Each accepted connection runs on its own
// thread with its own session, so a request that waits on one connection never holds up
// another connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm207::sim {

struct FrameRequest {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  uint32_t output_size = 0;
  // The caller's output buffer when the request carries it, else output_size zero bytes.
  std::vector<uint8_t> output;
};

struct FrameReply {
  bool success = false;
  uint32_t bytes_returned = 0;
  std::vector<uint8_t> output;  // bytes written into the caller's buffer (at most its size)
};

class FrameServer {
 public:
  // Answers the requests of one connection, in order.
  using Session = std::function<FrameReply(const FrameRequest &)>;
  // Makes the session of a new connection; an empty session refuses the connection.
  using SessionFactory = std::function<Session()>;

  FrameServer();
  ~FrameServer();
  FrameServer(const FrameServer &) = delete;
  FrameServer &operator=(const FrameServer &) = delete;

  // Listens on path (a stale socket file there is replaced); false when that fails.
  bool Listen(const std::string &path, SessionFactory factory);
  // Stops accepting on path and removes the socket file. Open connections go on.
  void StopListening(const std::string &path);
  // Connections accepted on path so far.
  size_t AcceptedCount(const std::string &path) const;

 private:
  struct Listener {
    int fd = -1;
    SessionFactory factory;
    size_t accepted = 0;
  };
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Serve(Connection &connection, Session session);
  void ReapFinishedLocked();
  void Wake();

  mutable std::mutex mutex_;
  std::map<std::string, Listener> listeners_;
  std::map<std::string, size_t> accepted_;
  std::list<Connection> connections_;
  bool closing_ = false;
  int wake_fd_ = -1;
  std::thread accept_thread_;
};

}  // namespace qm207::sim
