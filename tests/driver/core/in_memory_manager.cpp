/*
 * An operation manager for tests that replaces a networked unit's transport with a queue in
 * memory. Tests push datagrams with Feed or FeedSample, and the worker loop in Run pops them
 * through Receive, decodes them and finishes reading passes. Every Send is recorded as a Command
 * for inspection. One mutex and one condition variable guard the queue, the commands and the
 * flags, and each change notifies, which lets the Wait helpers watch for a state. MakeStartedUnit
 * wraps the manager in a started device, ready for the registry.
 */
#include "in_memory_manager.h"

#include <stdexcept>

#include "device/conversion_packet.h"
#include "usb/usb_device.h"  // AttachUsbUnit takes (and here drops) an empty device

namespace qm207::testing {

// Each word becomes five bytes. The first is a header: channel minus one shifted left two, with
// the slot index in the low two bits. Then come the sign-marked top byte and bits 23 to 0. Words
// outside -2^28 to 2^29-1 throw. Example: channel 2, slot 3, word 5637135 (0x56040F) gives 0x07,
// 0x20, 0x56, 0x04, 0x0F.
std::vector<std::uint8_t> EncodePacket(const std::array<int, 4> &channels,
                                       const std::array<std::int32_t, 4> &words) {
  std::vector<std::uint8_t> packet;
  for (std::size_t index = 0; index < 4; ++index) {
    const std::int32_t word = words[index];
    if (word < -(1 << 28) || word > (1 << 29) - 1) throw std::out_of_range("raw word");
    const auto bits = static_cast<std::uint32_t>(word);
    // Bit 5 of the top byte tells the sign: set for non-negative values.
    const auto top =
        static_cast<std::uint8_t>(word >= 0 ? ((bits >> 24) & 0x1F) | 0x20 : (bits >> 24) & 0x0F);
    packet.push_back(static_cast<std::uint8_t>(((channels[index] - 1) << 2) | index));
    packet.push_back(top);
    packet.push_back(static_cast<std::uint8_t>(bits >> 16));
    packet.push_back(static_cast<std::uint8_t>(bits >> 8));
    packet.push_back(static_cast<std::uint8_t>(bits));
  }
  return packet;
}

std::vector<std::uint8_t> EncodePacket(int channel, const std::array<std::int32_t, 4> &words) {
  return EncodePacket({channel, channel, channel, channel}, words);
}

// The name is what info code 3 returns.
InMemoryOperationManager::InMemoryOperationManager(std::int16_t handle) : handle_(handle) {
  SetName("QM207 (Test)");
  eeprom = EepromImage::Default();
}

InMemoryOperationManager::~InMemoryOperationManager() {
  Stop();
}

// Each datagram stays counted as unconsumed until Run has handled it, and WaitUntilConsumed waits
// for that count to reach 0.
void InMemoryOperationManager::Feed(std::vector<std::uint8_t> datagram) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(datagram));
    ++unconsumed_;
  }
  changed_.notify_all();
}

void InMemoryOperationManager::FeedSample(int channel, const std::array<std::int32_t, 4> &words) {
  Feed(EncodePacket(channel, words));
}

// An empty datagram marks contact lost in Run, unless a command is pending at the time.
void InMemoryOperationManager::FeedReceiveFailure() {
  Feed({});
}

bool InMemoryOperationManager::WaitUntilConsumed(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [this] { return unconsumed_ == 0; });
}

std::vector<InMemoryOperationManager::Command> InMemoryOperationManager::Commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_;
}

void InMemoryOperationManager::ClearCommands() {
  std::lock_guard<std::mutex> guard(lock_);
  commands_.clear();
}

void InMemoryOperationManager::FailSends(bool fail) {
  std::lock_guard<std::mutex> guard(lock_);
  failSends_ = fail;
}

void InMemoryOperationManager::HoldSends() {
  std::lock_guard<std::mutex> guard(lock_);
  holdSends_ = true;
}

void InMemoryOperationManager::ReleaseSends() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    holdSends_ = false;
  }
  changed_.notify_all();
}

bool InMemoryOperationManager::WaitForHeldSend(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [this] { return sendHeld_; });
}

// While sends are held, the call marks itself held, wakes WaitForHeldSend and waits with the lock
// released until ReleaseSends. The command is recorded even when sends fail; only the return value
// shows the failure.
bool InMemoryOperationManager::Send(const Command &command) {
  std::unique_lock<std::mutex> guard(lock_);
  if (holdSends_) {
    sendHeld_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !holdSends_; });
    sendHeld_ = false;
  }
  commands_.push_back(command);
  return !failSends_;
}

// Blocks until a stop, or, when not stalled, until a datagram or a wake arrives; a stop gets
// through even a stall. The wake is spent on every return, and a wake with an empty queue returns
// nothing, as a stop does.
std::optional<std::vector<std::uint8_t>> InMemoryOperationManager::Receive() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return stopping_ || (!stalled_ && (!queue_.empty() || wake_)); });
  wake_ = false;
  if (stopping_ || queue_.empty()) return std::nullopt;
  std::vector<std::uint8_t> datagram = std::move(queue_.front());
  queue_.pop_front();
  return datagram;
}

void InMemoryOperationManager::StopTransport() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void InMemoryOperationManager::StallWorker(bool stall) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stalled_ = stall;
  }
  changed_.notify_all();
}

bool InMemoryOperationManager::WaitCommandSettled(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  // A worker left idle by the command has no pass to finish and stores nothing anyway.
  return changed_.wait_for(guard, limit, [this] { return !IsCommandPending() || !IsConverting(); });
}

bool InMemoryOperationManager::WaitForCommandPending(std::chrono::milliseconds limit) {
  // The command sets the flag before it interrupts the worker, which notifies.
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [this] { return IsCommandPending(); });
}

bool InMemoryOperationManager::WaitForState(ManagerState state, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return GetState() == state; });
}

// Taking and dropping the lock before notifying means any waiter that checked its predicate under
// the lock is already waiting. The notify therefore cannot fall between its check and its wait.
void InMemoryOperationManager::NotifyPassEnded() {
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
}

void InMemoryOperationManager::InterruptWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    wake_ = true;
  }
  changed_.notify_all();
}

// The loop of a networked unit's worker, with the queue in place of the socket.
int InMemoryOperationManager::Run() {
  {
    // stopping_ is cleared so that a manager stopped once can run again.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = false;
  }
  Enter(ManagerState::kStarted);
  while (KeepRunning()) {
    if (GetStatus() == VORN_COMMS_FAILED) break;
    if (!IsConverting()) {
      Enter(ManagerState::kIdle);
      WaitIdlePass(std::chrono::milliseconds(50));
      continue;
    }
    Enter(ManagerState::kReading);
    const std::optional<std::vector<std::uint8_t>> datagram = Receive();
    if (!datagram) {
      // Woken for a stop or a command: the pass ends without a packet.
      if (IsCommandPending()) FinishReadingPass();
      NotifyPassEnded();
      continue;
    }
    // An empty datagram that arrives while a command is pending is not taken as lost contact; it
    // goes to the decoder instead.
    if (datagram->empty() && !IsCommandPending()) {
      MarkContactLost();
    } else if (const auto packet = DecodeConversionPacket(*datagram)) {
      FinishReadingPass(packet->channel, packet->words);
    } else {
      FinishReadingPass();
    }
    {
      // Every datagram popped counts as consumed, whatever became of it.
      std::lock_guard<std::mutex> guard(lock_);
      --unconsumed_;
    }
    changed_.notify_all();
  }
  // On leaving the loop the worker switches conversions off. This Send is also held while sends
  // are held.
  Send({kParameterConversion, 0});
  Enter(ManagerState::kStopped);
  return 1;
}

// Every state change notifies, so WaitForState and the settled checks wake on it.
void InMemoryOperationManager::Enter(ManagerState state) {
  SetState(state);
  NotifyPassEnded();
}

VornStatus InMemoryOperationManager::SetParameter(int kind, std::uint8_t value) {
  return SendCommandBetweenSamples(kind, value, [&] { return Send({kind, value}); });
}

// These numbers come back as "2.7" for info code 6.
VornStatus InMemoryOperationManager::GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) {
  major = 2;
  minor = 7;
  return VORN_OK;
}

// An image whose checksum does not match is still copied out, with VORN_EEPROM_BAD.
VornStatus InMemoryOperationManager::ReadEeprom(EepromImage &image, bool &success) {
  image = eeprom;
  success = image.ChecksumValid();
  return success ? VORN_OK : VORN_EEPROM_BAD;
}

VornStatus InMemoryOperationManager::WriteEeprom(const EepromImage &image) {
  eeprom = image;
  eeprom.StoreChecksum();
  return VORN_OK;
}

// The device passed in is dropped, and the handle is the one given at construction.
VornStatus InMemoryOperationManager::AttachTransport(std::unique_ptr<UsbDevice> &&,
                                                     std::int16_t &handle) {
  handle = handle_;
  return VORN_OK;
}

// The manager pointer is taken before ownership moves into the device, which then keeps it alive.
// Attach, channel reset and Start run in that order, as an open does. AttachUsbUnit gets no USB
// device.
InMemoryUnit MakeStartedUnit(std::int16_t handle, const EepromImage &image) {
  auto manager = std::make_unique<InMemoryOperationManager>(handle);
  InMemoryUnit unit;
  unit.manager = manager.get();
  unit.device = std::make_unique<qm207Device>(std::move(manager));
  unit.device->AttachUsbUnit(nullptr, image);
  unit.device->ResetChannels();
  unit.device->manager().Start();
  return unit;
}

}  // namespace qm207::testing
