/*
 * Runs one unit's worker thread and passes commands between its reading passes. State, status and
 * the run flags change under the small lock, and each change wakes the one condition variable that
 * Start, commands and the idle worker wait on. A command marks itself pending, waits for an idle
 * worker and sends under the data lock; the worker's end of pass clears that flag.
 */
#include "device/operation_manager.h"

#include <cstring>

#include "device/failure.h"

namespace qm207 {

OperationManager::~OperationManager() {
  // Only reached with a running worker when a derived class forgot Stop(); end it rather
  // than leave a thread behind.
  std::lock_guard<std::mutex> guard(workerLock_);
  if (worker_) {
    {
      std::lock_guard<std::mutex> words(wordsLock_);
      keepRunning_ = false;
    }
    WakeWaiters();
    worker_->Join();
  }
}

VornStatus OperationManager::Stop() {
  std::lock_guard<std::mutex> guard(workerLock_);
  if (!worker_) return VORN_OK;
  {
    std::lock_guard<std::mutex> words(wordsLock_);
    keepRunning_ = false;
  }
  // The flag is cleared and the idle pause woken before StopTransport releases a blocked receive,
  // so the worker finds the flag cleared when it returns and its loop ends before the join.
  WakeWaiters();
  StopTransport();
  worker_->Join();
  worker_.reset();
  SetState(ManagerState::kStopped);
  return VORN_OK;
}

ManagerState OperationManager::GetState() const {
  std::lock_guard<std::mutex> words(wordsLock_);
  return state_;
}

void OperationManager::SetState(ManagerState state) {
  {
    std::lock_guard<std::mutex> words(wordsLock_);
    if (state_ == state) return;
    state_ = state;
  }
  wordsChanged_.notify_all();
}

VornStatus OperationManager::AttachTransport(EthernetConnection &, std::int16_t &) {
  return VORN_NOT_AVAILABLE;
}

VornStatus OperationManager::AttachTransport(std::unique_ptr<UsbDevice> &&, std::int16_t &) {
  return VORN_NOT_AVAILABLE;
}

ManagerState OperationManager::Start() {
  std::lock_guard<std::mutex> guard(workerLock_);
  // A worker that has ended but was never stopped is replaced here rather than refused.
  if (worker_ && worker_->IsRunning()) throw kThreadAlreadyStarted;
  {
    std::lock_guard<std::mutex> words(wordsLock_);
    keepRunning_ = true;
    workerEnded_ = false;
  }
  worker_ = std::make_unique<WorkerThread>([this] {
    const int result = Run();
    {
      std::lock_guard<std::mutex> words(wordsLock_);
      // Marked even when Run ends without ever leaving kStopped, so the wait in Start below cannot
      // hang.
      workerEnded_ = true;
    }
    wordsChanged_.notify_all();
    return result;
  });
  try {
    worker_->Start();
  } catch (...) {
    worker_.reset();
    std::lock_guard<std::mutex> words(wordsLock_);
    keepRunning_ = false;
    workerEnded_ = true;
    state_ = ManagerState::kStopped;
    throw;
  }
  std::unique_lock<std::mutex> words(wordsLock_);
  // Start returns once Run has moved the state on, for example to kStarted, or has ended; the
  // state read under the same lock is the one returned.
  wordsChanged_.wait(words, [this] { return state_ != ManagerState::kStopped || workerEnded_; });
  return state_;
}

void OperationManager::SetName(std::string_view name) {
  // Keeps at most 19 characters so the name fits a 20-byte field with its NUL; a 25-character name
  // loses its last 6.
  name_.assign(name.substr(0, kManagerNameLength - 1));
}

VornStatus OperationManager::GetStatus() const {
  std::lock_guard<std::mutex> words(wordsLock_);
  return status_;
}

bool OperationManager::KeepRunning() const {
  std::lock_guard<std::mutex> words(wordsLock_);
  return keepRunning_;
}

void OperationManager::SetStatus(VornStatus status) {
  {
    std::lock_guard<std::mutex> words(wordsLock_);
    if (status_ == VORN_COMMS_FAILED) return;  // lost contact is never cleared
    status_ = status;
  }
  wordsChanged_.notify_all();
}

VornStatus OperationManager::TakeSamples(int channel, std::vector<Sample> &out) {
  if (const VornStatus status = GetStatus(); status != VORN_OK) return status;
  std::lock_guard<std::mutex> data(dataLock_);
  // at() throws std::out_of_range for a channel outside 1..4.
  auto &list = samples_.at(static_cast<std::size_t>(channel - 1));
  if (list.empty()) return VORN_NO_SAMPLES;
  // Samples stay stored, and each copy carries its flag as it was before this call, so a second
  // call returns them again marked handed out.
  for (Sample &stored : list) {
    out.push_back(stored);
    stored.handedOut = true;
  }
  return VORN_OK;
}

bool OperationManager::StoreLocked(int channel, const std::array<std::int32_t, 4> &words) {
  if (channel < 1 || channel > kChannelCount) return false;
  if (GetStatus() != VORN_OK || commandPending_.load()) return false;
  auto &list = samples_[static_cast<std::size_t>(channel - 1)];
  if (list.size() >= kSamplesPerChannel) list.pop_front();
  list.push_back(Sample{words, false});
  return true;
}

bool OperationManager::StoreSample(int channel, const Sample &sample) {
  std::lock_guard<std::mutex> data(dataLock_);
  return StoreLocked(channel, sample.words);
}

void OperationManager::FinishReadingPass(int channel, const std::array<std::int32_t, 4> &words) {
  SetState(ManagerState::kStoring);
  std::lock_guard<std::mutex> data(dataLock_);
  // StoreLocked runs while the pending flag is still set, so the words of a pass during which a
  // command went are dropped; the flag is cleared only afterwards.
  StoreLocked(channel, words);
  commandPending_.store(false);
}

void OperationManager::FinishReadingPass() {
  SetState(ManagerState::kStoring);
  std::lock_guard<std::mutex> data(dataLock_);
  commandPending_.store(false);
}

bool OperationManager::WorkerIdleOrGone() const {
  return state_ == ManagerState::kIdle || state_ == ManagerState::kStopped || workerEnded_ ||
         status_ != VORN_OK;
}

VornStatus OperationManager::SendCommandBetweenSamples(int kind, std::uint8_t value,
                                                       const std::function<bool()> &send) {
  // Clearing converting keeps WaitIdlePass from ending its pause for conversions while the command
  // waits.
  const bool wasConverting = converting_.exchange(false);
  commandSent_.store(false);
  commandPending_.store(true);
  InterruptWorker();
  bool idle;
  {
    std::unique_lock<std::mutex> words(wordsLock_);
    // wait_for with a predicate returns false on timeout, so idle is false when the worker stayed
    // busy for CommandIdleWait().
    idle = wordsChanged_.wait_for(words, CommandIdleWait(), [this] { return WorkerIdleOrGone(); });
  }
  {
    std::lock_guard<std::mutex> data(dataLock_);
    for (int k = 0; k < kChannelCount; ++k) {
      if (discardOnCommand_ & (1u << k)) samples_[static_cast<std::size_t>(k)].clear();
    }
    discardOnCommand_ = 0;
    // Before the send: the unit may answer before send() returns, and a worker that takes
    // the answer then waits for this lock before it ends its pass.
    commandSent_.store(true);
    // When the worker is not idle, send() is never called, and contact is marked lost in both
    // cases.
    if (!idle || !send()) MarkContactLost();
  }
  // A mask of 0x12 has 0x2 in bits 0..3, so converting is set; 0x10 has none and leaves it
  // cleared. The pending flag stays set until the worker's FinishReadingPass.
  converting_.store(kind == kParameterConversion ? (value & 0x0F) != 0 : wasConverting);
  WakeWaiters();
  return GetStatus();
}

void OperationManager::DiscardSamplesWithNextCommand(int channel) {
  if (channel < 1 || channel > kChannelCount) return;
  // Channel 3 sets bit 2 (0x04).
  discardOnCommand_ |= static_cast<std::uint8_t>(1u << (channel - 1));
}

bool OperationManager::WaitIdlePass(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> words(wordsLock_);
  wordsChanged_.wait_for(
      words, pause, [this] { return !keepRunning_ || status_ != VORN_OK || converting_.load(); });
  return keepRunning_;
}

void OperationManager::WakeWaiters() {
  // Taking the lock orders the flag change before a waiter's predicate check.
  { std::lock_guard<std::mutex> words(wordsLock_); }
  wordsChanged_.notify_all();
}

}  // namespace qm207
