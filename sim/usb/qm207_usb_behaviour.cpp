/*
 * Plays the firmware of a simulated QM207 USB unit. It decodes commands written to the command
 * pipe, answers on the reply pipe and produces conversion packets on the data pipe. OnOut sends
 * each command to the application handler or the boot-loader handler according to the unit's
 * current release. Both handlers change shared state under mutex_, which also guards the EEPROM
 * and flash images, the fault switches and the observations that tests read. A converter thread
 * sleeps on changed_ until a command enables channels, then queues one packet per enabled channel
 * every conversion interval; SimulatedUsbQm207 ties the unit and this behaviour together.
 */
#include "qm207_usb_behaviour.h"

#include <algorithm>

#include "common/conversion_packet.h"
#include "common/raw_words.h"

namespace qm207::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Histories kept in the observations are bounded like the Ethernet unit's.
constexpr size_t kHistoryLimit = 100000;
constexpr size_t kEepromReplySize = 64;
constexpr size_t kFlashReadSize = 64;
constexpr size_t kFlashWriteCommandSize = 22;

// Drops the oldest entry once the limit is reached, so the newest kHistoryLimit values remain.
template <typename T>
void AppendBounded(std::vector<T> &history, T value) {
  if (history.size() >= kHistoryLimit) history.erase(history.begin());
  history.push_back(value);
}

// The caller passes at least 4 bytes; for example, 00 01 02 03 gives 0x00010203.
uint32_t BigEndian32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

Qm207UsbBehaviour::Qm207UsbBehaviour(SimUsbUnit &unit, const Qm207UsbUnitConfig &config)
    : unit_(unit),
      config_(config),
      faults_(config.faults),
      flash_(kFlashSize, 0xFF),
      version_(config.firmware_version),
      random_(config.noise_seed) {
  // A full image supplied in the config takes precedence over one built from the EEPROM fields.
  eeprom_ = config.eeprom_image ? *config.eeprom_image : build_eeprom_image(config.eeprom);
  const auto now = Clock::now();
  for (size_t k = 0; k < 4; ++k) signals_[k] = SignalSource(config.channels[k], now);
  observations_.network = config.network;
  // A unit that comes up in its boot loader has no application; any other holds the program
  // it was shipped with, which a download must erase before it writes.
  if (config.usb.release != kReleaseBootLoader) {
    // The seed is fixed, so the old program is the same bytes in every run.
    std::mt19937 old_program(0x0207);
    for (uint32_t at = kApplicationBase - kFlashBase; at < kFlashSize; ++at)
      flash_[at] = static_cast<uint8_t>(old_program());
  }
  // Started last, after every field the thread reads has been set.
  converter_ = std::thread([this] { ConversionLoop(); });
}

Qm207UsbBehaviour::~Qm207UsbBehaviour() {
  Stop();
}

// stopping_ is set under the lock so the converter cannot miss the notify between checking the
// flag and starting to wait. A second call finds the thread not joinable and returns.
void Qm207UsbBehaviour::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (converter_.joinable()) converter_.join();
}

void Qm207UsbBehaviour::Notify() {
  changed_.notify_all();
}

void Qm207UsbBehaviour::OnOut(SimUsbUnit &unit, uint8_t endpoint, std::span<const uint8_t> data) {
  // Only non-empty writes to the command pipe count as commands; byte 0 is the opcode.
  if (endpoint != kCommandPipe || data.empty()) return;
  {
    std::lock_guard lock(mutex_);
    AppendBounded(observations_.opcodes, data[0]);
  }
  // The release is read for each command, so a restart takes effect from the next write on.
  if (unit.Release() == kReleaseBootLoader) {
    BootLoader(unit, data);
  } else {
    Application(unit, data);
  }
  // Wakes the converter, which may have a new mask, and any WaitUntil caller.
  Notify();
}

void Qm207UsbBehaviour::Application(SimUsbUnit &unit, std::span<const uint8_t> command) {
  std::unique_lock lock(mutex_);
  switch (command[0]) {
    case 0x01: {
      ++observations_.version_queries;
      if (faults_.no_version_reply) return;
      std::vector<uint8_t> reply(version_.begin(), version_.end());
      // The version bytes are padded with zeros, or cut, to exactly 8 bytes.
      reply.resize(8, 0);
      unit.QueueIn(kReplyPipe, std::move(reply));
      return;
    }
    case 0xC4: {
      if (command.size() < 4) break;
      ++observations_.eeprom_reads;
      EepromImage image = eeprom_;
      // Only a copy is corrupted, so the stored EEPROM stays intact; byte 126 is raised by one.
      if (faults_.bad_eeprom_checksum) ++image[126];
      const size_t offset = command[1];
      std::vector<uint8_t> reply(kEepromReplySize, 0);
      // The reply is always 64 bytes, and bytes past the end of the image stay zero.
      for (size_t i = 0; i < reply.size() && offset + i < image.size(); ++i)
        reply[i] = image[offset + i];
      if (faults_.short_eeprom_reply && offset >= 64) reply.resize(63);
      unit.QueueIn(kReplyPipe, std::move(reply));
      return;
    }
    case 0xC3: {
      if (command.size() < 3) break;
      ++observations_.eeprom_writes;
      const size_t offset = command[1];
      // The count is bounded by the bytes actually sent after the 3-byte header, and writes past
      // the end of the image are dropped.
      const size_t count = std::min<size_t>(command[2], command.size() - 3);
      for (size_t i = 0; i < count && offset + i < eeprom_.size(); ++i)
        eeprom_[offset + i] = command[3 + i];
      return;
    }
    case 0xC1:
      if (command.size() < 2) break;
      AppendBounded(observations_.mains, command[1]);
      if (!faults_.no_mains_reply) unit.QueueIn(kReplyPipe, {0x00});
      return;
    case 0xC0: {
      if (command.size() < 2) break;
      // Bits 0..3 enable channels 1..4. Enabling channels when none were on starts the interval
      // from now; changing the mask while converting keeps the existing schedule.
      const bool was_converting = (observations_.current_mask & 0x0F) != 0;
      observations_.current_mask = command[1];
      AppendBounded(observations_.channel_masks, command[1]);
      if (!was_converting && (command[1] & 0x0F) != 0)
        next_conversion_ = Clock::now() + config_.conversion_interval;
      return;
    }
    case 0xC5:
      if (command.size() < 8) break;
      // A zero in byte 1 means enabled. The address is in bytes 2..5 and the port is little-endian
      // in bytes 6..7.
      observations_.network.enabled = command[1] == 0;
      std::copy(command.begin() + 2, command.begin() + 6, observations_.network.address.begin());
      observations_.network.port = static_cast<uint16_t>(command[6] | command[7] << 8);
      return;
    case 0xC7:
      observations_.network.enabled = true;
      return;
    case 0xC8:
      observations_.network.enabled = false;
      return;
    case 0xC6: {
      const UsbUnitNetwork &net = observations_.network;
      // The reply gives the port high byte first, then 0 for enabled or 0xFF for disabled.
      unit.QueueIn(kReplyPipe, {net.address[0], net.address[1], net.address[2], net.address[3],
                                static_cast<uint8_t>(net.port >> 8), static_cast<uint8_t>(net.port),
                                net.enabled ? uint8_t{0} : uint8_t{0xFF}});
      return;
    }
    case 0x1F:
      ++observations_.restarts_to_boot_loader;
      // Restart locks mutex_ itself, and std::mutex is not recursive, so the lock must be released
      // first.
      lock.unlock();
      Restart(unit, kReleaseBootLoader);
      return;
    default:
      break;
  }
  // Reached by unknown opcodes and by known ones whose command is too short.
  ++observations_.unknown_commands;
}

void Qm207UsbBehaviour::BootLoader(SimUsbUnit &unit, std::span<const uint8_t> command) {
  std::unique_lock lock(mutex_);
  switch (command[0]) {
    case 0x0B: {
      // 22 bytes are the opcode, a 4-byte big-endian address, a count and 16 data bytes. The count
      // is capped at 16, so the data span stays inside the command.
      if (command.size() < kFlashWriteCommandSize) break;
      ++observations_.flash_writes;
      const uint32_t address = BigEndian32(command.subspan(1, 4));
      const size_t count = std::min<size_t>(command[5], 16);
      // With ignore_flash_writes set, the write is counted but flash is left unchanged.
      if (!faults_.ignore_flash_writes) WriteFlashLocked(address, command.subspan(6, count));
      return;
    }
    case 0x2B: {
      if (command.size() < 7) break;
      ++observations_.flash_reads;
      const uint32_t address = BigEndian32(command.subspan(1, 4));
      std::vector<uint8_t> reply = ReadFlashLocked(address, kFlashReadSize);
      // Inverts the single byte at the fault address when it falls inside this 64-byte window.
      if (const auto bad = faults_.corrupt_flash_readback_at;
          bad && *bad >= address && *bad < address + kFlashReadSize) {
        reply[*bad - address] = static_cast<uint8_t>(~reply[*bad - address]);
      }
      unit.QueueIn(kReplyPipe, std::move(reply));
      return;
    }
    case 0x2D:
      ++observations_.finishes;
      unit.QueueIn(kReplyPipe, {'B', 'L', ' ', 'D', 'O', 'N', 'E', 0});
      return;
    case 0x2C: {
      ++observations_.application_starts;
      // A blank first application page means nothing was downloaded, so the unit restarts into its
      // boot loader again.
      const bool blank = ApplicationBlankLocked();
      if (!blank) version_ = config_.downloaded_version;
      lock.unlock();
      Restart(unit, blank ? kReleaseBootLoader : kReleaseApplication);
      return;
    }
    default:
      break;
  }
  ++observations_.unknown_commands;
}

// Writes below the application area or past the end of flash are ignored, which leaves the
// boot-loader area untouched.
void Qm207UsbBehaviour::WriteFlashLocked(uint32_t address, std::span<const uint8_t> data) {
  if (address < kApplicationBase || address >= kFlashBase + kFlashSize) return;
  // A write that starts at a page boundary erases the whole page first, so a download must send
  // each page beginning at its first address.
  if ((address - kFlashBase) % kFlashPageSize == 0) {
    const uint32_t page = address - kFlashBase;
    std::fill_n(flash_.begin() + page, kFlashPageSize, uint8_t{0xFF});
    AppendBounded(observations_.page_erases, address);
  }
  // ANDing models flash programming: bits can only go from 1 to 0, and only an erase sets them
  // back.
  for (size_t i = 0; i < data.size() && address - kFlashBase + i < flash_.size(); ++i)
    flash_[address - kFlashBase + i] &= data[i];
}

std::vector<uint8_t> Qm207UsbBehaviour::ReadFlashLocked(uint32_t address, size_t length) const {
  std::vector<uint8_t> bytes(length, 0xFF);
  for (size_t i = 0; i < length; ++i) {
    // Uses a 64-bit sum so an address near 2^32 cannot wrap into the flash range; bytes outside
    // flash read as 0xFF.
    const uint64_t at = uint64_t{address} + i;
    if (at >= kFlashBase && at < kFlashBase + kFlashSize) bytes[i] = flash_[at - kFlashBase];
  }
  return bytes;
}

bool Qm207UsbBehaviour::ApplicationBlankLocked() const {
  const auto start = flash_.begin() + (kApplicationBase - kFlashBase);
  // Only the first application page is checked.
  return std::all_of(start, start + kFlashPageSize, [](uint8_t b) { return b == 0xFF; });
}

void Qm207UsbBehaviour::Restart(SimUsbUnit &unit, uint16_t release) {
  {
    std::lock_guard lock(mutex_);
    // Stops conversions, so the host must send the channel mask again after the restart.
    observations_.current_mask = 0;
  }
  unit.Reenumerate(config_.restart_delay, release);
}

void Qm207UsbBehaviour::ConversionLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const bool converting = (observations_.current_mask & 0x0F) != 0;
    if (!converting) {
      // Sleeps until a stop or a mask with a channel bit; the predicate absorbs spurious wake-ups.
      changed_.wait(lock, [this] { return stopping_ || (observations_.current_mask & 0x0F); });
      continue;
    }
    // A true result means a stop or channels switched off before the deadline. A false result
    // means the deadline passed and a conversion is due.
    if (changed_.wait_until(lock, next_conversion_, [this] {
          return stopping_ || (observations_.current_mask & 0x0F) == 0;
        })) {
      continue;
    }
    const auto now = Clock::now();
    ConvertLocked(now);
    // Keeps a fixed rhythm. A loop that fell behind, for example due at 100 ms when it is already
    // 350 ms, restarts at now + interval instead of sending a burst.
    next_conversion_ += config_.conversion_interval;
    if (next_conversion_ <= now) next_conversion_ = now + config_.conversion_interval;
  }
}

void Qm207UsbBehaviour::ConvertLocked(Clock::time_point now) {
  // A unit off the bus or in its boot loader measures nothing.
  if (!unit_.Present() || unit_.Release() != kReleaseApplication) return;
  const uint8_t mask = observations_.current_mask;
  for (int ch = 0; ch < 4; ++ch) {
    if (!(mask & (1 << ch))) continue;
    // A silent unit sends nothing for any remaining channel.
    if (observations_.silent) return;
    // A full data pipe drops this channel's packet and counts it, but later channels still try.
    if (unit_.QueuedMessages(kDataPipe) >= config_.data_pipe_limit) {
      ++observations_.dropped_conversions;
      continue;
    }
    const SignalSource &source = signals_[ch];
    // Bit 4 + ch of the mask picks the alternative data type for that channel.
    const int type = data_type_for(source.signal().kind, (mask & (0x10 << ch)) != 0);
    const InstantValue v = source.at(now, random_);
    const RawWords words =
        encode_reading(type, v.value, v.second_value, CalibrationLocked(ch), source.signal().wires);
    const ConversionPacket packet = make_conversion_packet(ch, words, sequence_++);
    if (faults_.short_packets) {
      // Cuts the packet to its first 12 bytes and counts it as malformed rather than sent.
      unit_.QueueIn(kDataPipe, std::vector<uint8_t>(packet.begin(), packet.begin() + 12));
      ++observations_.malformed_sent;
    } else {
      unit_.QueueIn(kDataPipe, std::vector<uint8_t>(packet.begin(), packet.end()));
      ++observations_.packets_sent;
    }
    if (faults_.mixed_channel_packets) {
      ConversionPacket mixed = packet;
      // Sends the same packet again with bits 2..3 of byte 15 set to the next channel; channel 3
      // wraps to 0.
      mixed[15] = static_cast<uint8_t>((mixed[15] & ~0x0C) | (((ch + 1) % 4) << 2));
      unit_.QueueIn(kDataPipe, std::vector<uint8_t>(mixed.begin(), mixed.end()));
      ++observations_.malformed_sent;
    }
    // The unit goes silent once packets_sent reaches the limit; calling SetFaults without a limit
    // clears the silence.
    if (faults_.silent_after_packets && observations_.packets_sent >= *faults_.silent_after_packets)
      observations_.silent = true;
  }
  // Lets WaitUntil callers see the new counts.
  changed_.notify_all();
}

uint32_t Qm207UsbBehaviour::CalibrationLocked(int channel_index) const {
  // From the EEPROM as it is now, so a host that rewrites it sees the effect.
  const size_t at = 37 + 4 * static_cast<size_t>(channel_index);
  return uint32_t{eeprom_[at]} | uint32_t{eeprom_[at + 1]} << 8 | uint32_t{eeprom_[at + 2]} << 16 |
         uint32_t{eeprom_[at + 3]} << 24;
}

UsbUnitObservations Qm207UsbBehaviour::SnapshotLocked() const {
  UsbUnitObservations copy = observations_;
  // Version and release are added at snapshot time because they are kept outside observations_.
  copy.running_version = version_;
  copy.release = unit_.Release();
  return copy;
}

UsbUnitObservations Qm207UsbBehaviour::Observations() const {
  std::lock_guard lock(mutex_);
  return SnapshotLocked();
}

bool Qm207UsbBehaviour::WaitUntil(const std::function<bool(const UsbUnitObservations &)> &predicate,
                                  std::chrono::milliseconds timeout) const {
  // The unit's release changes without passing here, so the wait also looks every 10 ms.
  constexpr auto kLook = std::chrono::milliseconds(10);
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (!predicate(SnapshotLocked())) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Waits for a notify, the deadline or 10 ms, whichever comes first, and then checks the
    // predicate again.
    changed_.wait_until(lock, std::min(deadline, now + kLook));
  }
  return true;
}

void Qm207UsbBehaviour::SetFaults(const UsbUnitFaults &faults) {
  {
    std::lock_guard lock(mutex_);
    faults_ = faults;
    // Clearing the silence limit also ends any silence it caused.
    if (!faults_.silent_after_packets) observations_.silent = false;
  }
  Notify();
}

UsbUnitFaults Qm207UsbBehaviour::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void Qm207UsbBehaviour::SetChannel(int channel, const ChannelSignal &signal) {
  std::lock_guard lock(mutex_);
  // channel is 1-based, and at() throws for anything outside 1..4. The signal source restarts from
  // the current time.
  signals_.at(static_cast<size_t>(channel - 1)) = SignalSource(signal, Clock::now());
}

EepromImage Qm207UsbBehaviour::Eeprom() const {
  std::lock_guard lock(mutex_);
  return eeprom_;
}

void Qm207UsbBehaviour::SetEeprom(const EepromImage &image) {
  std::lock_guard lock(mutex_);
  eeprom_ = image;
}

std::vector<uint8_t> Qm207UsbBehaviour::Flash(uint32_t address, size_t length) const {
  std::lock_guard lock(mutex_);
  return ReadFlashLocked(address, length);
}

SimulatedUsbQm207::SimulatedUsbQm207(const Qm207UsbUnitConfig &config)
    : unit_(std::make_shared<SimUsbUnit>(config.usb)),
      behaviour_(std::make_shared<Qm207UsbBehaviour>(*unit_, config)) {
  // unit_ must exist before the behaviour is made, because the behaviour keeps a reference to it.
  unit_->SetBehaviour(behaviour_);
}

SimulatedUsbQm207::~SimulatedUsbQm207() {
  // Stopping first ends the converter thread, which reads unit_, before the behaviour is detached.
  behaviour_->Stop();
  unit_->SetBehaviour(nullptr);
}

}  // namespace qm207::sim
