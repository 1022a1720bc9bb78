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

 private:
  // Waits for a datagram; empty when woken for a stop or a command.
  std::optional<std::vector<std::uint8_t>> Receive();
  bool Send(const Command &command);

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
};

}  // namespace qm207::testing
