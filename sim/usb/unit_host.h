// What a host-side service of simulated units has in common: units attached under numbers,
// one socket per present unit in a directory, a session per connection that remembers which
// arrival of the unit it was opened on, and sockets that come and go with the unit.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "frame_server.h"
#include "sim_usb_unit.h"

namespace qm207::sim {

class UnitHost {
 public:
  UnitHost(const UnitHost &) = delete;
  UnitHost &operator=(const UnitHost &) = delete;

  // Serves the unit under number (-1: the lowest free one). Returns the number, or -1 when no
  // number is free or the socket cannot be made. The socket exists while the unit is present.
  int Attach(std::shared_ptr<SimUsbUnit> unit, int number = -1);
  void Detach(int number);
  std::string SocketPath(int number) const;
  // Connections made to the socket of number so far.
  size_t ConnectionsTo(int number) const;
  const std::string &Directory() const { return directory_; }

 protected:
  struct Attachment {
    std::shared_ptr<SimUsbUnit> unit;
    int number = 0;
    uint16_t configuration = 0;  // selected through the driver, reset at each arrival
  };

  UnitHost(std::string directory, int first_number, int end_number);
  // Derived destructors call this first, so that no session runs into a half-destroyed object.
  void StopServing();
  virtual ~UnitHost();
  virtual std::string SocketName(int number) const = 0;
  virtual FrameReply Handle(Attachment &attachment, uint64_t generation,
                            const FrameRequest &request) = 0;

  mutable std::mutex mutex_;  // guards the attachments and what derived classes keep

 private:
  FrameServer::Session MakeSession(int number);
  void OnPresence(int number, bool present);
  bool ListenFor(int number);

  const std::string directory_;
  const int first_number_;
  const int end_number_;
  std::map<int, std::shared_ptr<Attachment>> units_;
  std::unique_ptr<FrameServer> server_;
};

}  // namespace qm207::sim
