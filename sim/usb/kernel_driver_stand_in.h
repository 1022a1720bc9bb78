// The kernel driver of QM207 units, played over Unix-domain sockets: every attached unit is
// the device file "vornpp-N" in the driver directory, answering the driver's control requests
// (codes and records of the kernel-driver contract) from the unit model.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "unit_host.h"

namespace qm207::sim {

struct DriverVersion {
  uint16_t major = 1;
  uint16_t minor = 14;  // the library needs more than 12
  uint16_t build = 0;
};

class KernelDriverStandIn : public UnitHost {
 public:
  struct Options {
    std::string directory;  // created when missing
    DriverVersion version;
    // Longest wait of an IN transfer for data before it fails (a driver's pipe time-out).
    std::chrono::milliseconds transfer_timeout{5000};
  };

  explicit KernelDriverStandIn(Options options);
  ~KernelDriverStandIn() override;

  // Attach(unit, number) serves a unit as device file "vornpp-<number>", number 0..63.
  std::string DeviceFilePath(int number) const { return SocketPath(number); }
  void SetDriverVersion(DriverVersion version);
  // Fault switch: the driver refuses every version request from now on.
  void SetVersionRequestsFail(bool fail);

 private:
  std::string SocketName(int number) const override;
  FrameReply Handle(Attachment &attachment, uint64_t generation,
                    const FrameRequest &request) override;

  Options options_;
  bool version_requests_fail_ = false;
};

}  // namespace qm207::sim
