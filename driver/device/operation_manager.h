// The transport-neutral side of one open unit: commands, the worker thread and the store of
// the newest samples. OperationManagerIp and OperationManagerUsb implement the transport.
//
// Threads: the caller's thread (exports, under the unit lock), the worker thread running
// Run(), and any threads a transport adds (the Ethernet keep-alive). State, status and the
// keep-running flag share one small lock and a condition variable, so every wait here is a
// wake-up and never a spin.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UsbQm207.h"
#include "device/eeprom_image.h"
#include "device/sample.h"
#include "device/worker_thread.h"

namespace qm207 {

class EthernetConnection;  // defined by the Ethernet transport
class UsbDevice;           // defined by the USB transport

enum class ManagerState : std::uint32_t {
  kStopped = 0,
  kStarted = 1,
  kIdle = 2,     // not converting: a command may be sent
  kReading = 3,  // waiting for a conversion packet
  kStoring = 4,  // holding the data lock
};

// Kinds of SetParameter.
inline constexpr int kParameterMains = 0;       // value 0 = 50 Hz, 1 = 60 Hz
inline constexpr int kParameterConversion = 1;  // value = channel mask byte

inline constexpr std::size_t kManagerNameLength = 20;  // including the NUL

class OperationManager {
 public:
  OperationManager() = default;
  // Last resort only: derived destructors must call Stop() first, while their transport
  // (which Run() uses) still exists.
  virtual ~OperationManager();
  OperationManager(const OperationManager &) = delete;
  OperationManager &operator=(const OperationManager &) = delete;

  // Body of the worker thread. Sets kStarted, loops while KeepRunning() and the status is
  // 0, then stops the unit's conversions (mask 0), sets kStopped and returns 1.
  virtual int Run() = 0;

  // Clears the keep-running flag, lets the transport end its own activity (StopTransport)
  // and waits for the worker to end. Returns 0 at once when no worker runs.
  virtual VornStatus Stop();

  // kParameterMains or kParameterConversion; sent between samples with
  // SendCommandBetweenSamples. Ethernet returns the status word, USB returns 0.
  virtual VornStatus SetParameter(int kind, std::uint8_t value) = 0;

  ManagerState GetState() const;
  void SetState(ManagerState state);

  virtual VornStatus GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) = 0;
  virtual void GetHardwareVersion(float &version) = 0;
  // 0, 7 (transfer failed) or 10 (short or failing its checksum); success is set on 0.
  virtual VornStatus ReadEeprom(EepromImage &image, bool &success) = 0;
  virtual VornStatus WriteEeprom(const EepromImage &image) = 0;

  // Hand the unit's transport to the manager and yield the unit's handle. The Ethernet
  // manager keeps nothing here and leaves the handle; the USB manager takes the device and
  // sets the handle to its unit number plus 1. The default answers 63 (wrong transport).
  // (Derived classes overriding one overload add `using OperationManager::AttachTransport;`.)
  virtual VornStatus AttachTransport(EthernetConnection &connection, std::int16_t &handle);
  virtual VornStatus AttachTransport(std::unique_ptr<UsbDevice> &&device, std::int16_t &handle);

  // Sets keep-running, starts a new worker and waits until it has left state 0 (or ended).
  // Returns the first state seen. Throws kThreadAlreadyStarted while a worker runs.
  ManagerState Start();

  // IpDetails actions 1 and 0. The pointers are the caller's, unchecked.
  virtual VornStatus SetIpDetails(const std::int16_t *enabled, const char *address,
                                  std::uint16_t length, const std::uint16_t *port) = 0;
  virtual VornStatus GetIpDetails(std::int16_t *enabled, char *address, std::uint16_t *length,
                                  std::uint16_t *port) = 0;

  // "QM207 (USB)" or "QM207 (Ethernet)", set by the open and listing functions.
  const std::string &name() const { return name_; }
  void SetName(std::string_view name);

  // 0 while contact holds, 7 once lost (sticky).
  VornStatus GetStatus() const;

  // Copies every stored sample of channel 1..4, oldest first, with its handed-out flag, and
  // marks the stored ones handed out. Returns the status when not 0, 37 when the channel has
  // no sample, else 0. The data lock is held only for one store or one command, so this
  // waits for it rather than returning nothing.
  VornStatus TakeSamples(int channel, std::vector<Sample> &out);

  // The samples of channel 1..4 were measured under a mode the next command replaces: that
  // command empties the channel's list while it holds the data lock, so no sample of the old
  // mode is handed out once the command has gone. Caller's thread only.
  void DiscardSamplesWithNextCommand(int channel);

  bool IsConverting() const { return converting_.load(); }
  bool IsCommandPending() const { return commandPending_.load(); }
  // A command has gone to the unit and the worker has not yet finished the pass after it:
  // what the unit sends now may be its acknowledgement.
  bool CommandSentAndPending() const { return commandPending_.load() && commandSent_.load(); }

 protected:
  // For Run(): the loop condition (keep-running flag).
  bool KeepRunning() const;
  // Sets the status; 7 is sticky and wakes every waiter.
  void SetStatus(VornStatus status);
  void MarkContactLost() { SetStatus(VORN_COMMS_FAILED); }

  // Stores a sample of channel 1..4 under the data lock, only when the status is 0 and no
  // command is pending; a full list loses its oldest first. Returns whether it was stored.
  bool StoreSample(int channel, const Sample &sample);
  // The end of one reading pass of a worker: state kStoring, data lock, store the words as
  // a sample of channel 1..4 (when given and allowed, as StoreSample), clear the
  // command-pending flag. Without words (a reply, a foreign or malformed packet) nothing
  // is stored.
  void FinishReadingPass(int channel, const std::array<std::int32_t, 4> &words);
  void FinishReadingPass();

  // The command sequence both transports rely on, around the transport's `send` (returns
  // whether the whole command went):
  //  1. remember and clear the converting flag, set command-pending, InterruptWorker();
  //  2. wait until the worker is idle (or has ended, or the status is not 0);
  //  3. under the data lock call send(); a failed send marks contact lost;
  //  4. converting becomes: kind 1, any of mask bits 0..3; otherwise the remembered value.
  // Returns the status word. A worker that stays busy for CommandIdleWait() counts as lost
  // contact (7) and nothing is sent: a long wait is never a hang.
  VornStatus SendCommandBetweenSamples(int kind, std::uint8_t value,
                                       const std::function<bool()> &send);

  // The idle worker's pause: waits up to `pause`, returning early when the keep-running
  // flag is cleared, contact is lost or conversions are switched on. Returns KeepRunning().
  bool WaitIdlePass(std::chrono::milliseconds pause);

  // Hooks. StopTransport ends what the transport runs besides the worker and must release a
  // worker blocked in a receive. InterruptWorker wakes a worker blocked in a receive so a
  // command can pass. Both default to nothing.
  virtual void StopTransport() {}
  virtual void InterruptWorker() {}

  // How long a command waits for the worker to become idle (10 s).
  virtual std::chrono::milliseconds CommandIdleWait() const { return std::chrono::seconds(10); }

  // Makes one command and its reply one exchange (USB).
  std::mutex &CommandLock() { return commandLock_; }

 private:
  bool WorkerIdleOrGone() const;                                            // under wordsLock_
  bool StoreLocked(int channel, const std::array<std::int32_t, 4> &words);  // under dataLock_
  void WakeWaiters();

  mutable std::mutex wordsLock_;  // state, status, keep-running, workerEnded
  std::condition_variable wordsChanged_;
  ManagerState state_ = ManagerState::kStopped;
  VornStatus status_ = VORN_OK;
  bool keepRunning_ = false;
  bool workerEnded_ = true;

  std::mutex dataLock_;  // the sample store
  std::array<std::deque<Sample>, kChannelCount> samples_;

  std::uint8_t discardOnCommand_ = 0;  // bit k-1: empty channel k's list; caller's thread only

  std::mutex commandLock_;
  std::atomic<bool> converting_{false};
  std::atomic<bool> commandPending_{false};
  std::atomic<bool> commandSent_{false};

  std::mutex workerLock_;  // Start and Stop
  std::unique_ptr<WorkerThread> worker_;

  std::string name_;
};

}  // namespace qm207
