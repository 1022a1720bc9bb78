// The operation manager of a networked unit. Besides the worker (which receives the unit's
// datagrams and stores conversion packets as samples) it runs a keep-alive thread: every
// interval it sends "4", and when no "Alive" came back since the previous one, or the "4"
// could not be sent, the unit is taken as lost (status 7, sticky).
//
// Waits: the worker waits on its socket and a wake event together, so a command or a stop
// reaches it at once; the keep-alive waits on a condition variable. Nothing spins.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "device/operation_manager.h"
#include "ip/ethernet_connection.h"
#include "ip/ethernet_timing.h"
#include "platform/wake_event.h"

namespace qm207 {

inline constexpr char kEthernetManagerName[] = "QM207 (Ethernet)";

class OperationManagerIp : public OperationManager {
 public:
  explicit OperationManagerIp(const ip::EthernetTimings &timings = ip::CurrentEthernetTimings());
  ~OperationManagerIp() override;

  int Run() override;
  // Ends the worker (which stops the unit's conversions) and the keep-alive, gives the
  // unit's lock up ("3") and closes the socket.
  VornStatus Stop() override;
  // Kind 0 sends "0" and the mains byte, kind 1 "1" and the channel mask; other kinds send
  // nothing. Returns the status word (7 once contact is lost).
  VornStatus SetParameter(int kind, std::uint8_t value) override;

  VornStatus GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) override;
  void GetHardwareVersion(float &version) override;
  VornStatus ReadEeprom(EepromImage &image, bool &success) override;
  VornStatus WriteEeprom(const EepromImage &image) override;
  using OperationManager::AttachTransport;
  // The manager already holds the connection (StartKeepAlive): nothing to do.
  VornStatus AttachTransport(EthernetConnection &connection, std::int16_t &handle) override;
  VornStatus SetIpDetails(const std::int16_t *enabled, const char *address, std::uint16_t length,
                          const std::uint16_t *port) override;
  VornStatus GetIpDetails(std::int16_t *enabled, char *address, std::uint16_t *length,
                          std::uint16_t *port) override;

  // Takes the connection of a unit whose lock this host holds and starts the keep-alive.
  // False when the keep-alive thread could not be made (the connection is kept all the same,
  // so Stop still gives the lock up).
  bool StartKeepAlive(std::unique_ptr<EthernetConnection> connection);
  EthernetConnection *connection() const { return connection_.get(); }

 protected:
  void StopTransport() override;
  void InterruptWorker() override;

 private:
  void KeepAliveLoop();
  void StopKeepAlive();
  void ClearAwaitingReply();

  const ip::EthernetTimings timings_;
  std::unique_ptr<EthernetConnection> connection_;
  platform::WakeEvent workerWake_;

  std::mutex keepAliveLock_;  // the two flags below
  std::condition_variable keepAliveChanged_;
  bool keepAliveRunning_ = false;
  bool awaitingReply_ = false;  // a keep-alive went out and no "Alive" came back yet
  std::thread keepAlive_;
};

}  // namespace qm207
