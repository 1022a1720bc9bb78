// A real mosquitto broker for tests and benchmarks: on 127.0.0.1 only, on a port the system
// found free, with a configuration written into a scratch folder; it can be stopped and started
// again on the same port with the same store (retained messages, persistent sessions).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"

namespace qm207::test {

class MosquittoBroker {
 public:
  // `extraConfig`: further lines of mosquitto.conf (a password file, ...).
  explicit MosquittoBroker(const std::string &dir, const std::string &extraConfig = "")
      : dir_(dir), port_(FreePort()) {
    WriteConfig(extraConfig);
    Start();
  }
  ~MosquittoBroker() { Stop(); }

  int port() const { return port_; }
  std::string url(const std::string &prefix) const {
    return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
  }
  // A TCP port on 127.0.0.1 that nothing listens on now (for a further listener in extraConfig).
  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }

  // Starts and waits (at most 10 s) until it takes connections.
  bool Start() {
    process_ = std::make_unique<ChildProcess>(
        "/usr/sbin/mosquitto", std::vector<std::string>{"-c", dir_ + "/mosquitto.conf"});
    for (int i = 0; i < 200; ++i) {
      if ((running_ = Accepts())) return true;
      process_->Drain(50ms);
    }
    return false;
  }
  bool running() const { return running_; }
  // Ends it the way a service stop does (it saves its store).
  void Stop() {
    if (!process_) return;
    process_->Signal(SIGTERM);
    process_->Wait(10s);
    process_.reset();
    running_ = false;
  }

 private:
  void WriteConfig(const std::string &extraConfig) const {
    std::ofstream config(dir_ + "/mosquitto.conf");
    // As root mosquitto would become the user "mosquitto", who cannot write the scratch folder.
    const passwd *user = getpwuid(getuid());
    config << "listener " << port_ << " 127.0.0.1\n"
           << "user " << (user ? user->pw_name : "root") << "\n"
           << "persistence true\npersistence_location " << dir_ << "/\n"
           << "log_dest file " << dir_ << "/mosquitto.log\n"
           << (extraConfig.find("allow_anonymous") == std::string::npos ? "allow_anonymous true\n"
                                                                        : "")
           << extraConfig;
  }
  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
  }

  std::string dir_;
  int port_;
  std::unique_ptr<ChildProcess> process_;
  bool running_ = false;
};

}  // namespace qm207::test
