/*
 * Plays a USB unit's side of the bus: descriptors, standard and vendor control requests, bulk
 * pipes with message queues, isochronous streaming and a bounded transfer log. Each host-side call
 * carries a generation and is refused unless LiveLocked accepts it; Arrive increments the
 * generation and empties every pipe. OUT data and vendor control writes go to a pluggable
 * behaviour after the mutex is released, and the behaviour answers through QueueIn, which wakes
 * readers blocked in Read on changed_. Reenumerate takes the unit off the bus and, when given a
 * delay, a return thread later calls Arrive, which may switch the release.
 */
#include "sim_usb_unit.h"

#include <algorithm>
#include <utility>

namespace qm207::sim {

namespace {

// Standard request codes compared with setup.request in Control.
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kSetInterface = 11;
constexpr uint8_t kClearFeature = 1;

// Appends low byte first, the order USB descriptors use for 16-bit fields.
void PutU16(std::vector<uint8_t> &bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// Command, reply and data pipes are bulk with 64-byte packets; the isochronous pipe is added only
// when asked, with 128-byte packets and interval 1.
std::vector<SimPipe> StandardPipes(bool with_isochronous) {
  std::vector<SimPipe> pipes{{kCommandPipe, PipeType::bulk, 64, 0, 4096},
                             {kReplyPipe, PipeType::bulk, 64, 0, 4096},
                             {kDataPipe, PipeType::bulk, 64, 0, 4096}};
  if (with_isochronous) pipes.push_back({kIsocPipe, PipeType::isochronous, 128, 1, 65536});
  return pipes;
}

// Accepting by default; returning false makes Control report the vendor transfer as failed.
bool UsbUnitBehaviour::OnVendorOut(SimUsbUnit &, const SetupPacket &, std::span<const uint8_t>) {
  return true;
}

// Echoes the whole OUT message onto the first bulk IN pipe in the configured order; with no such
// pipe the data is dropped.
void EchoBehaviour::OnOut(SimUsbUnit &unit, uint8_t, std::span<const uint8_t> data) {
  for (const SimPipe &pipe : unit.Pipes()) {
    if (pipe.IsIn() && pipe.type == PipeType::bulk) {
      unit.QueueIn(pipe.address, {data.begin(), data.end()});
      return;
    }
  }
}

// The echo behaviour answers until SetBehaviour replaces it.
SimUsbUnit::SimUsbUnit(SimUsbUnitConfig config)
    : config_(std::move(config)),
      release_(config_.release),
      behaviour_(std::make_shared<EchoBehaviour>()) {
  // operator[] creates an empty PipeState for each configured address; later lookups use find, so
  // only these endpoints ever hold queues.
  for (const SimPipe &pipe : config_.pipes) pipes_[pipe.address];
}

// closing_ is set under return_mutex_ and the return thread woken, so a pending delayed Arrive
// gives up instead of running on a destroyed unit; then the thread is joined.
SimUsbUnit::~SimUsbUnit() {
  {
    std::lock_guard lock(return_mutex_);
    closing_ = true;
  }
  return_wake_.notify_all();
  if (return_thread_.joinable()) return_thread_.join();
}

// The release is read under the lock, so the release bytes follow any change made by Arrive;
// string indices 1, 2 and 3 match StringDescriptor's manufacturer, product and serial cases.
std::array<uint8_t, 18> SimUsbUnit::DeviceDescriptor() const {
  const uint16_t release = Release();
  return {18,
          1,
          0x00,
          0x02,  // USB 2.0
          0xFF,
          0x00,
          0x00,
          64,
          static_cast<uint8_t>(config_.vendor),
          static_cast<uint8_t>(config_.vendor >> 8),
          static_cast<uint8_t>(config_.product),
          static_cast<uint8_t>(config_.product >> 8),
          static_cast<uint8_t>(release),
          static_cast<uint8_t>(release >> 8),
          1,
          2,
          3,
          config_.num_configurations};
}

// Each alternate setting repeats an interface descriptor and every pipe; the total length in bytes
// 2 and 3 is filled in at the end. Example: three pipes and one alternate setting give 9 + 9 + 3 *
// 7 = 39 bytes.
std::optional<std::vector<uint8_t>> SimUsbUnit::ConfigurationDescriptor(uint8_t index) const {
  if (index >= config_.num_configurations) return std::nullopt;
  std::vector<uint8_t> bytes{9, 2, 0, 0, 1, static_cast<uint8_t>(index + 1), 0, 0x80, 50};
  for (uint8_t alt = 0; alt < config_.num_alternate_settings; ++alt) {
    const auto endpoints = static_cast<uint8_t>(config_.pipes.size());
    // Interface number 0, alternate setting alt, vendor-specific class 0xFF.
    bytes.insert(bytes.end(), {9, 4, 0, alt, endpoints, 0xFF, 0, 0, 0});
    for (const SimPipe &pipe : config_.pipes) {
      // The PipeType value is written as the endpoint attributes byte, so its enumerator values
      // serve as USB transfer-type codes.
      bytes.insert(bytes.end(), {7, 5, pipe.address, static_cast<uint8_t>(pipe.type)});
      PutU16(bytes, pipe.max_packet);
      bytes.push_back(pipe.interval);
    }
  }
  bytes[2] = static_cast<uint8_t>(bytes.size());
  bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
  return bytes;
}

std::optional<std::vector<uint8_t>> SimUsbUnit::StringDescriptor(uint8_t index) const {
  // Index 0 is the language list with the single ID 0x0409.
  if (index == 0) return std::vector<uint8_t>{4, 3, 0x09, 0x04};
  std::string text;
  switch (index) {
    case 1:
      text = config_.manufacturer;
      break;
    case 2:
      text = config_.product_name;
      break;
    case 3:
      text = SerialString();
      break;
    default:
      return std::nullopt;
  }
  // At most 126 characters keep the length byte 2 + 2 * 126 = 254 within one byte; each char
  // becomes a 16-bit unit with a zero high byte.
  text.resize(std::min<size_t>(text.size(), 126));
  std::vector<uint8_t> bytes{static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (char c : text) PutU16(bytes, static_cast<uint8_t>(c));
  return bytes;
}

std::vector<SimPipe> SimUsbUnit::Pipes() const {
  return config_.pipes;
}

std::optional<SimPipe> SimUsbUnit::Pipe(uint8_t address) const {
  for (const SimPipe &pipe : config_.pipes)
    if (pipe.address == address) return pipe;
  return std::nullopt;
}

uint16_t SimUsbUnit::Release() const {
  std::lock_guard lock(mutex_);
  return release_;
}

std::string SimUsbUnit::SerialString() const {
  // Under the boot loader release the unit reports kBootLoaderSerial, so the host sees a different
  // serial than the application's.
  return Release() == kReleaseBootLoader ? kBootLoaderSerial : config_.serial;
}

bool SimUsbUnit::Present() const {
  std::lock_guard lock(mutex_);
  return present_;
}

uint64_t SimUsbUnit::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void SimUsbUnit::SetPresenceListener(PresenceListener listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void SimUsbUnit::NotifyPresence(bool present) {
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_(present);
}

// Leaves the bus at once; with come_back a return thread calls Arrive after that delay, optionally
// switching the release.
void SimUsbUnit::Reenumerate(std::optional<std::chrono::milliseconds> come_back,
                             std::optional<uint16_t> new_release) {
  {
    std::lock_guard lock(mutex_);
    present_ = false;
  }
  // Readers blocked in Read wake here and fail their liveness check.
  changed_.notify_all();
  NotifyPresence(false);
  if (!come_back) return;
  std::lock_guard lock(return_mutex_);
  if (closing_) return;
  if (return_thread_.joinable()) return_thread_.join();
  return_thread_ = std::thread([this, delay = *come_back, new_release] {
    std::unique_lock wait_lock(return_mutex_);
    // The predicate is true only when closing_ was set, so destruction cancels the arrival; a
    // plain timeout falls through to Arrive.
    if (return_wake_.wait_for(wait_lock, delay, [this] { return closing_; })) return;
    // Dropped before Arrive so the presence listener does not run under return_mutex_.
    wait_lock.unlock();
    Arrive(new_release);
  });
}

// A new generation: the alternate setting returns to 0 and every pipe state is replaced,
// discarding queued messages, streaming flags and abort counts.
void SimUsbUnit::Arrive(std::optional<uint16_t> new_release) {
  {
    std::lock_guard lock(mutex_);
    present_ = true;
    ++generation_;
    if (new_release) release_ = *new_release;
    alternate_setting_ = 0;
    for (auto &[address, pipe] : pipes_) pipe = PipeState{};
  }
  changed_.notify_all();
  NotifyPresence(true);
}

void SimUsbUnit::LogLocked(TransferRecord::Kind kind, uint8_t endpoint, size_t requested,
                           size_t moved, bool ok) {
  // Holds at most kTransferLogLimit records, dropping the oldest first.
  if (log_.size() == kTransferLogLimit) log_.pop_front();
  log_.push_back({kind, endpoint, requested, moved, ok});
}

// nullptr for any address that had no configured pipe.
SimUsbUnit::PipeState *SimUsbUnit::PipeLocked(uint8_t endpoint) {
  auto found = pipes_.find(endpoint);
  return found == pipes_.end() ? nullptr : &found->second;
}

SimUsbUnit::ReadResult SimUsbUnit::Control(uint64_t generation, const SetupPacket &setup,
                                           std::span<const uint8_t> out_data) {
  // Bits 5 and 6 of the request type: 0 is standard, 0x40 is vendor.
  const uint8_t kind = setup.request_type & 0x60;
  if (kind == 0x40 && !setup.IsIn()) {  // vendor, host to unit
    std::shared_ptr<UsbUnitBehaviour> behaviour;
    {
      std::lock_guard lock(mutex_);
      const bool live = LiveLocked(generation);
      LogLocked(TransferRecord::Kind::control, 0, out_data.size(), live ? out_data.size() : 0,
                live);
      if (!live) return {};
      // Recorded with the setup value before the behaviour runs, so VendorWrites lists it even
      // when the behaviour then refuses it.
      vendor_writes_.emplace_back(setup.value,
                                  std::vector<uint8_t>(out_data.begin(), out_data.end()));
      behaviour = behaviour_;
    }
    // Called after the mutex is released, so the behaviour may call QueueIn without deadlocking; a
    // null behaviour accepts everything.
    if (behaviour && !behaviour->OnVendorOut(*this, setup, out_data)) return {};
    return {true, {}};
  }

  ReadResult result;
  if (kind == 0 && setup.IsIn() && setup.request == kGetDescriptor) {
    const uint8_t type = setup.value >> 8;
    const uint8_t index = setup.value & 0xFF;
    std::optional<std::vector<uint8_t>> descriptor;
    if (type == 1) {
      const auto device = DeviceDescriptor();
      descriptor.emplace(device.begin(), device.end());
    } else if (type == 2) {
      descriptor = ConfigurationDescriptor(index);
    } else if (type == 3) {
      descriptor = StringDescriptor(index);
    }
    if (descriptor) {
      // Cut to the host's wLength: a 9-byte request for a 39-byte configuration descriptor returns
      // only its header.
      descriptor->resize(std::min<size_t>(descriptor->size(), setup.length));
      result = {true, std::move(*descriptor)};
    }
  }
  std::lock_guard lock(mutex_);
  // The descriptor was built outside the lock; if the generation is no longer live it is discarded
  // here.
  if (!LiveLocked(generation)) result = {};
  if (LiveLocked(generation) && kind == 0 && !setup.IsIn()) {
    const uint8_t recipient = setup.request_type & 0x1F;
    if (setup.request == kSetConfiguration) {
      // Any value up to num_configurations is accepted, 0 included; nothing is stored.
      result.ok = setup.value <= config_.num_configurations;
    } else if (setup.request == kSetInterface && recipient == 1) {
      // Only interface 0 exists, and the alternate setting must be below the configured count.
      if (setup.index == 0 && setup.value < config_.num_alternate_settings) {
        alternate_setting_ = static_cast<uint8_t>(setup.value);
        result.ok = true;
      }
    } else if (setup.request == kClearFeature && recipient == 2 && setup.value == 0) {
      const uint8_t endpoint = static_cast<uint8_t>(setup.index);
      result.ok = PipeLocked(endpoint) != nullptr;
      LogLocked(TransferRecord::Kind::reset, endpoint, 0, 0, result.ok);
      return result;
    }
  }
  LogLocked(TransferRecord::Kind::control, 0, setup.length, result.data.size(), result.ok);
  return result;
}

// Accepts only live, configured, non-isochronous OUT pipes; the behaviour gets the whole write
// after the lock is released.
bool SimUsbUnit::Write(uint64_t generation, uint8_t endpoint, std::span<const uint8_t> data) {
  std::shared_ptr<UsbUnitBehaviour> behaviour;
  {
    std::lock_guard lock(mutex_);
    const auto pipe = Pipe(endpoint);
    const bool ok =
        LiveLocked(generation) && pipe && !pipe->IsIn() && pipe->type != PipeType::isochronous;
    LogLocked(TransferRecord::Kind::out, endpoint, data.size(), ok ? data.size() : 0, ok);
    if (!ok) return false;
    behaviour = behaviour_;
  }
  if (behaviour) behaviour->OnOut(*this, endpoint, data);
  return true;
}

// Waits up to timeout for a message, the unit leaving or an abort on this pipe; returns at most
// max bytes and leaves the rest of a longer message at the front. Example: a 20-byte message read
// with max 12 gives 12 bytes, then 8.
SimUsbUnit::ReadResult SimUsbUnit::Read(uint64_t generation, uint8_t endpoint, size_t max,
                                        std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto pipe = Pipe(endpoint);
  PipeState *state = PipeLocked(endpoint);
  if (!pipe || !pipe->IsIn() || pipe->type == PipeType::isochronous || !state ||
      !LiveLocked(generation)) {
    LogLocked(TransferRecord::Kind::in, endpoint, max, 0, false);
    return {};
  }
  // Snapshot so a later AbortPipe or CancelPending ends this wait as a failure.
  const uint64_t aborts = state->abort_count;
  const bool arrived = changed_.wait_for(lock, timeout, [&] {
    return !LiveLocked(generation) || state->abort_count != aborts || !state->messages.empty();
  });
  ReadResult result;
  // A timeout, an abort or a departure leaves ok false and data empty.
  if (arrived && LiveLocked(generation) && state->abort_count == aborts) {
    std::vector<uint8_t> &front = state->messages.front();
    const size_t take = std::min(max, front.size());
    result.ok = true;
    result.data.assign(front.begin(), front.begin() + static_cast<long>(take));
    if (take == front.size())
      state->messages.pop_front();
    else
      front.erase(front.begin(), front.begin() + static_cast<long>(take));
  }
  LogLocked(TransferRecord::Kind::in, endpoint, max, result.data.size(), result.ok);
  return result;
}

// Only checks and logs; queues are left as they are.
bool SimUsbUnit::ResetPipe(uint64_t generation, uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  const bool ok = LiveLocked(generation) && PipeLocked(endpoint);
  LogLocked(TransferRecord::Kind::reset, endpoint, 0, 0, ok);
  return ok;
}

// Queued messages stay; only reads waiting at the time fail.
bool SimUsbUnit::AbortPipe(uint64_t generation, uint8_t endpoint) {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    PipeState *state = PipeLocked(endpoint);
    ok = LiveLocked(generation) && state;
    if (ok) ++state->abort_count;
    LogLocked(TransferRecord::Kind::abort, endpoint, 0, 0, ok);
  }
  changed_.notify_all();
  return ok;
}

// Checks no generation and aborts waiting reads on every pipe.
void SimUsbUnit::CancelPending() {
  {
    std::lock_guard lock(mutex_);
    for (auto &[address, state] : pipes_) ++state.abort_count;
  }
  changed_.notify_all();
}

bool SimUsbUnit::StartIsoStream(uint64_t generation, uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  const auto pipe = Pipe(endpoint);
  const bool ok = LiveLocked(generation) && pipe && pipe->type == PipeType::isochronous;
  // ReadIsoPackets refuses the pipe until this flag is set.
  if (ok) PipeLocked(endpoint)->streaming = true;
  LogLocked(TransferRecord::Kind::iso_start, endpoint, 0, 0, ok);
  return ok;
}

bool SimUsbUnit::StopIsoStream(uint64_t generation, uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  const auto pipe = Pipe(endpoint);
  const bool ok = LiveLocked(generation) && pipe && pipe->type == PipeType::isochronous;
  if (ok) PipeLocked(endpoint)->streaming = false;
  LogLocked(TransferRecord::Kind::iso_stop, endpoint, 0, 0, ok);
  return ok;
}

// Takes up to max_packets whole messages without waiting; an empty result is still a success, not
// nullopt.
std::optional<std::vector<std::vector<uint8_t>>> SimUsbUnit::ReadIsoPackets(uint64_t generation,
                                                                            uint8_t endpoint,
                                                                            size_t max_packets) {
  std::lock_guard lock(mutex_);
  PipeState *state = PipeLocked(endpoint);
  if (!LiveLocked(generation) || !state || !state->streaming) {
    LogLocked(TransferRecord::Kind::iso_read, endpoint, max_packets, 0, false);
    return std::nullopt;
  }
  std::vector<std::vector<uint8_t>> packets;
  while (packets.size() < max_packets && !state->messages.empty()) {
    packets.push_back(std::move(state->messages.front()));
    state->messages.pop_front();
  }
  LogLocked(TransferRecord::Kind::iso_read, endpoint, max_packets, packets.size(), true);
  return packets;
}

bool SimUsbUnit::IsoStreaming(uint8_t endpoint) const {
  std::lock_guard lock(mutex_);
  auto found = pipes_.find(endpoint);
  return found != pipes_.end() && found->second.streaming;
}

uint8_t SimUsbUnit::AlternateSetting() const {
  std::lock_guard lock(mutex_);
  return alternate_setting_;
}

// Swapped under the lock; Write and Control calls already in flight keep their own copy and finish
// with the old behaviour.
void SimUsbUnit::SetBehaviour(std::shared_ptr<UsbUnitBehaviour> behaviour) {
  std::shared_ptr<UsbUnitBehaviour> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(behaviour_, std::move(behaviour));
  }
  // The previous behaviour may end a thread that queues into this unit: let it go unlocked.
}

// Messages for unconfigured endpoints are dropped; no limit is applied to the queue length here.
void SimUsbUnit::QueueIn(uint8_t endpoint, std::vector<uint8_t> message) {
  {
    std::lock_guard lock(mutex_);
    if (PipeState *state = PipeLocked(endpoint)) state->messages.push_back(std::move(message));
  }
  changed_.notify_all();
}

// Isochronous packets share the message queue used by bulk reads.
void SimUsbUnit::QueueIsoPacket(uint8_t endpoint, std::vector<uint8_t> packet) {
  QueueIn(endpoint, std::move(packet));
}

size_t SimUsbUnit::QueuedMessages(uint8_t endpoint) const {
  std::lock_guard lock(mutex_);
  auto found = pipes_.find(endpoint);
  return found == pipes_.end() ? 0 : found->second.messages.size();
}

// One entry per vendor OUT request accepted while live, in order: its setup value and data;
// nothing here clears the list.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> SimUsbUnit::VendorWrites() const {
  std::lock_guard lock(mutex_);
  return vendor_writes_;
}

std::vector<TransferRecord> SimUsbUnit::TransferLog() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

void SimUsbUnit::ClearTransferLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace qm207::sim
