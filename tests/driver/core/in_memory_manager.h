// A test-only transport: an operation manager whose "unit" is a queue in memory. Tests feed
// it 20-byte conversion packets (as a unit sends them), read back the commands it was sent,
// and so drive the device, the worker and the readings end to end without a network.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/operation_manager.h"
#include "device/qm207_device.h"

namespace qm207::testing {

// Encodes one conversion packet of channel 1..4 the way a unit does (words in
// -2^28 .. 2^29-1). `channels` names each record's channel to build malformed packets.
std::vector<std::uint8_t> EncodePacket(int channel, const std::array<std::int32_t, 4> &words);
std::vector<std::uint8_t> EncodePacket(const std::array<int, 4> &channels,
                                       const std::array<std::int32_t, 4> &words);

class InMemoryOperationManager : public OperationManager {
 public:
  struct Command {
    int kind;
    std::uint8_t value;
    bool operator==(const Command &) const = default;
  };

  // `handle` is what AttachTransport gives the device (as a USB unit number + 1 would).
  explicit InMemoryOperationManager(std::int16_t handle = 1);
  ~InMemoryOperationManager() override;

  // What the unit sends: a datagram (packet or reply text), or a failed receive.
  void Feed(std::vector<std::uint8_t> datagram);
  void FeedSample(int channel, const std::array<std::int32_t, 4> &words);
  void FeedReceiveFailure();
  // Waits (bounded) until the worker has taken every datagram fed so far. False on time-out.
  bool WaitUntilConsumed(std::chrono::milliseconds limit = std::chrono::seconds(5));

  std::vector<Command> Commands() const;
  void ClearCommands();
  // Sends fail (the unit is gone) from now on.
  void FailSends(bool fail);
  // Holds every send until ReleaseSends(); lets a test keep a call busy on purpose.
  void HoldSends();
  void ReleaseSends();
  // Waits (bounded) until a send is being held.
  bool WaitForHeldSend(std::chrono::milliseconds limit = std::chrono::seconds(5));
  void LoseContact() {
    MarkContactLost();
    InterruptWorker();
  }
  // Keeps the worker in its reading state (as if a packet were slow to come) until
  // released, whatever wakes it; only a stop gets it out.
  void StallWorker(bool stall);
  // Waits (bounded) until the worker has finished the pass after a command, so the next
  // packet fed is stored rather than dropped as one converted under the old settings.
  bool WaitCommandSettled(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits (bounded) until a command has announced itself to the worker.
  bool WaitForCommandPending(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits (bounded) until the worker reports `state`.
  bool WaitForState(ManagerState state, std::chrono::milliseconds limit = std::chrono::seconds(5));

  // How long a command waits for a busy worker before the unit counts as lost.
  std::chrono::milliseconds idleWait{std::chrono::seconds(10)};

  int Run() override;
  VornStatus SetParameter(int kind, std::uint8_t value) override;
  VornStatus GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) override;
  void GetHardwareVersion(float &version) override { version = 1.1f; }
  VornStatus ReadEeprom(EepromImage &image, bool &success) override;
  VornStatus WriteEeprom(const EepromImage &image) override;
  using OperationManager::AttachTransport;
  VornStatus AttachTransport(std::unique_ptr<UsbDevice> &&device, std::int16_t &handle) override;
  VornStatus SetIpDetails(const std::int16_t *, const char *, std::uint16_t,
                          const std::uint16_t *) override {
    return VORN_NOT_AVAILABLE;
  }
  VornStatus GetIpDetails(std::int16_t *, char *, std::uint16_t *, std::uint16_t *) override {
    return VORN_NOT_AVAILABLE;
  }

  EepromImage eeprom;  // what ReadEeprom gives

 protected:
  void StopTransport() override;
  void InterruptWorker() override;
  std::chrono::milliseconds CommandIdleWait() const override { return idleWait; }

 private:
  // Waits for a datagram; empty when woken for a stop or a command.
  std::optional<std::vector<std::uint8_t>> Receive();
  bool Send(const Command &command);
  // The worker's state changes and pass ends, also told to this transport's waiters.
  void Enter(ManagerState state);
  void NotifyPassEnded();

  std::int16_t handle_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t unconsumed_ = 0;
  bool wake_ = false;
  std::vector<Command> commands_;
  bool failSends_ = false;
  bool holdSends_ = false;
  bool sendHeld_ = false;
  bool stalled_ = false;
  bool stopping_ = false;
};

// A device on an in-memory unit, attached, channels reset and its worker started, as an
// open function leaves it. The manager stays owned by the device.
struct InMemoryUnit {
  std::unique_ptr<qm207Device> device;
  InMemoryOperationManager *manager = nullptr;
};
InMemoryUnit MakeStartedUnit(std::int16_t handle = 1,
                             const EepromImage &image = EepromImage::Default());

}  // namespace qm207::testing
