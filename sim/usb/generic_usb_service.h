// Simulated units on the USB bus as a generic driver sees them: each present unit is the
// socket "<bus>-<port>" in the service directory, through which the test libusb (built from
// this component) makes control, bulk and interrupt transfers. A unit can be marked as held by
// a kernel driver, which a generic driver must leave alone.
#pragma once

#include <chrono>
#include <set>
#include <string>

#include "unit_host.h"

namespace qm207::sim {

class GenericUsbService : public UnitHost {
 public:
  struct Options {
    std::string directory;  // created when missing; the test libusb reads QM207_SIM_USB_DIR
    uint8_t bus = 1;
    // Longest wait of a transfer, whatever time-out the host asks for.
    std::chrono::milliseconds max_transfer_wait{5000};
  };

  explicit GenericUsbService(Options options);
  ~GenericUsbService() override;

  // Attach(unit, port) puts a unit on port 1..127 of the bus.
  void SetKernelDriverBound(int port, bool bound);

 private:
  std::string SocketName(int port) const override;
  FrameReply Handle(Attachment &attachment, uint64_t generation,
                    const FrameRequest &request) override;

  Options options_;
  std::set<int> kernel_bound_;
};

}  // namespace qm207::sim
