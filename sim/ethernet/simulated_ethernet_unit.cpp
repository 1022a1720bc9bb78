/*
 * Simulates one networked measuring unit. Impl binds a command socket, discovery listeners and a
 * separate foreign-source socket. A background thread polls them with a wake event, serves each
 * datagram and sends conversion packets on a schedule, all under mutex_, which also guards the
 * observations, faults, EEPROM contents and channel signals. Setters on other threads take the
 * same mutex and signal the wake event when the schedule may change, while waiters sleep on
 * changed_. A host must lock the unit and then send a channel mask before packets flow.
 */
#include "ethernet/simulated_ethernet_unit.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/conversion_packet.h"
#include "common/raw_words.h"
#include "common/signal_source.h"
#include "ethernet/announcement.h"

namespace qm207::sim {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Replies go out as their characters alone, with no terminating NUL.
constexpr std::string_view kLockGranted = "Lock Success";
constexpr std::string_view kLockAlreadyHeld = "Lock Success (already locked to this machine)";
constexpr std::string_view kAlive = "Alive";
constexpr std::string_view kMainsChanged = "Mains Changed";
constexpr std::string_view kConverting = "Converting";
constexpr std::string_view kEepromLabel = "Eeprom";
// What the foreign sender's decoys carry: a value this far off, and a serial of its own.
constexpr double kDecoyOffset = 37.5;
constexpr std::string_view kDecoySerial = "FOREIGN";
// Histories of masks and mains bytes are kept to this many entries.
constexpr std::size_t kHistoryLimit = 4096;
// Datagrams taken from one socket before the serving thread looks at anything else.
constexpr int kReceiveBatch = 64;
// The serving thread wakes at least this often even with nothing to do.
constexpr int kIdlePollMilliseconds = 1000;

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A datagram compared as text: up to its first NUL or its end.
std::string_view text_of(const Bytes &bytes) {
  // An empty datagram and one starting with NUL both give empty text; "lock" followed by a NUL and
  // more bytes still reads as "lock".
  const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {reinterpret_cast<const char *>(bytes.data()),
          static_cast<std::size_t>(nul - bytes.begin())};
}

std::string describe(std::span<const std::uint8_t> bytes) {
  // An empty datagram is never quoted but shown as "0 bytes:"; a single byte outside space..tilde
  // switches the whole datagram to hex.
  const bool printable = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](auto b) {
    return b >= 0x20 && b < 0x7F;
  });
  if (printable) return "\"" + std::string(bytes.begin(), bytes.end()) + "\"";
  std::string out = std::to_string(bytes.size()) + " bytes:";
  char hex[4];
  for (auto b : bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    out += hex;
  }
  return out;
}

template <typename T>
void append_bounded(std::vector<T> &history, T value) {
  if (history.size() >= kHistoryLimit) history.erase(history.begin());
  history.push_back(value);
}

// Runs inside command_'s initializer, before any socket is bound, so a bad configuration throws
// before a port is taken; to_sockaddr is called only for its exception on an address that is not
// dotted IPv4.
const EthernetUnitConfig &checked(const EthernetUnitConfig &config) {
  check_eeprom_contents(config.eeprom);
  to_sockaddr({config.address, 0});
  for (const auto &signal : config.channels)
    if (signal.wires < 2 || signal.wires > 4)
      throw std::invalid_argument("wire count must be 2, 3 or 4");
  if (config.conversion_interval.count() <= 0)
    throw std::invalid_argument("conversion interval must be positive");
  return config;
}

}  // namespace

class SimulatedEthernetUnit::Impl {
 public:
  explicit Impl(EthernetUnitConfig config);
  ~Impl() { stop(); }

  void stop();

  // Set before the thread starts and never changed, so they are read without the mutex; the ports
  // are those actually bound, which matters when the config asked for 0.
  std::string address_;
  std::uint16_t command_port_ = 0;
  std::uint16_t discovery_port_ = 0;

  UnitObservations observations() const {
    std::lock_guard lock(mutex_);
    return observations_;
  }
  // The predicate runs with mutex_ held on each wake-up, so it must not call back into the unit;
  // false means the timeout passed with it still false.
  bool wait_until(const std::function<bool(const UnitObservations &)> &predicate,
                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(observations_); });
  }
  void set_channel(int channel, const ChannelSignal &signal);
  void set_faults(const UnitFaults &faults);
  UnitFaults faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
  }
  void set_conversion_interval(std::chrono::milliseconds interval);
  void set_eeprom(const EepromContents &eeprom);
  void release_lock();
  EepromContents eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
  }

 private:
  // Which socket a datagram came in on: only command traffic reaches the commands, and foreign
  // traffic is only traced.
  enum class Via { command, discovery, broadcast, foreign };

  void run();
  int poll_timeout_locked(Clock::time_point now) const;
  void serve_locked(Via via, UdpSocket &socket, const Datagram &datagram, Clock::time_point now);
  void command_locked(const Datagram &datagram, Clock::time_point now);
  void lock_request_locked(const Endpoint &from);
  void eeprom_request_locked(const Endpoint &from);
  void convert_locked(Clock::time_point now);
  void send_locked(UdpSocket &socket, std::span<const std::uint8_t> bytes, const Endpoint &to);
  void send_foreign_locked(std::span<const std::uint8_t> bytes, const Endpoint &to);
  static Bytes eeprom_reply(const EepromContents &contents, const UnitFaults &faults);
  // Needs a lock, at least one channel bit in the low nibble of the mask, and a unit that is not
  // silent.
  bool converting_locked() const {
    return observations_.locked && (observations_.current_mask & 0x0F) != 0 &&
           !observations_.silent;
  }
  // Only the address is compared, so the holder may send from any port.
  bool holder_address_locked(const Endpoint &from) const {
    return observations_.locked && observations_.lock_holder &&
           observations_.lock_holder->address == from.address;
  }
  // With a threshold of 3 the unit falls silent once the third packet has gone; a threshold of 0
  // silences it from the start.
  void update_silence_locked() {
    observations_.silent = faults_.silent_after_packets.has_value() &&
                           observations_.packets_sent >= *faults_.silent_after_packets;
  }
  void trace_locked(const std::string &line) const {
    if (trace_) trace_(line);
  }

  const bool announce_lock_to_holder_;
  const std::function<void(std::string_view)> trace_;

  UdpSocket command_;
  std::vector<UdpSocket> broadcast_;  // listeners on the broadcast addresses
  UdpSocket discovery_;               // the unit's own address on the discovery port
  UdpSocket foreign_;
  WakeEvent wake_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_:
  bool stopping_ = false;
  UnitObservations observations_;
  UnitFaults faults_;
  EepromContents eeprom_;
  std::array<SignalSource, 4> signals_;
  std::chrono::milliseconds interval_;
  Clock::time_point next_conversion_{};
  std::mt19937_64 random_;
  // One counter for all channels, wrapping from 255 to 0; decoys reuse the real packet's value.
  std::uint8_t sequence_ = 0;
  bool short_packet_long_ = true;

  // Separate from mutex_ so stop can hold it while joining a thread that still takes mutex_.
  std::mutex stop_mutex_;
  std::thread thread_;
};

namespace {
// The broadcast listeners, then the unit's own discovery socket. With port 0 the first
// listener picks a port no one else holds and every other socket shares it.
std::vector<UdpSocket> bind_discovery(const EthernetUnitConfig &config) {
  // Each socket after the first reuses the port the one before it got, so with port 0 the system's
  // choice spreads to all; with no broadcast addresses the unit's own socket binds discovery_port
  // directly.
  std::vector<UdpSocket> sockets;
  std::uint16_t port = config.discovery_port;
  for (const auto &address : config.broadcast_addresses) {
    sockets.emplace_back(address, port, true);
    port = sockets.back().local_port();
  }
  sockets.emplace_back(config.address, port, true);
  return sockets;
}
}  // namespace

// Members are built in declaration order. command_ validates the config and binds first,
// broadcast_ is complete before discovery_ moves its last element out, and the thread starts only
// in the body, after every field is set.
SimulatedEthernetUnit::Impl::Impl(EthernetUnitConfig config)
    : address_(config.address),
      announce_lock_to_holder_(config.announce_lock_to_holder),
      trace_(std::move(config.trace)),
      command_(checked(config).address, config.command_port, true),
      broadcast_(bind_discovery(config)),
      discovery_(std::move(broadcast_.back())),
      foreign_(config.foreign_address.empty() ? config.address : config.foreign_address,
               config.foreign_port, false),
      faults_(config.faults),
      eeprom_(config.eeprom),
      interval_(config.conversion_interval),
      random_(config.noise_seed) {
  // Removes the moved-from socket, which holds no descriptor.
  broadcast_.pop_back();
  command_port_ = command_.local_port();
  discovery_port_ = discovery_.local_port();
  const auto now = Clock::now();
  for (std::size_t k = 0; k < 4; ++k) signals_[k] = SignalSource(config.channels[k], now);
  // Applies a silent_after_packets of 0 before anything is served.
  update_silence_locked();
  thread_ = std::thread([this] { run(); });
}

void SimulatedEthernetUnit::Impl::stop() {
  std::lock_guard stop_lock(stop_mutex_);
  // A second call, or the destructor after stop, finds the thread joined and returns.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Signalling after the flag is set makes poll return at once rather than sleep out its timeout.
  wake_.signal();
  thread_.join();
}

int SimulatedEthernetUnit::Impl::poll_timeout_locked(Clock::time_point now) const {
  if (!converting_locked()) return kIdlePollMilliseconds;
  if (next_conversion_ <= now) return 0;
  // Rounding up keeps 0.3 ms left from becoming a zero timeout that would spin; 12.3 ms gives 13,
  // and 2.5 s is capped at 1000.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_conversion_ - now);
  return static_cast<int>(std::min<std::int64_t>(wait.count(), kIdlePollMilliseconds));
}

void SimulatedEthernetUnit::Impl::run() {
  struct Watched {
    UdpSocket *socket;
    Via via;
  };
  // fds[0] is the wake event and fds[i + 1] belongs to watched[i], so both lists must keep this
  // order.
  std::vector<Watched> watched{{&command_, Via::command}, {&discovery_, Via::discovery}};
  for (auto &socket : broadcast_) watched.push_back({&socket, Via::broadcast});
  watched.push_back({&foreign_, Via::foreign});

  std::vector<pollfd> fds;
  fds.push_back({wake_.fd(), POLLIN, 0});
  for (const auto &w : watched) fds.push_back({w.socket->fd(), POLLIN, 0});

  for (;;) {
    int timeout = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      timeout = poll_timeout_locked(Clock::now());
    }
    // poll runs without mutex_, so setters and observers are not held up while the thread sleeps.
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    // Any other poll failure ends the serving thread for good.
    if (ready < 0 && errno != EINTR) {
      std::lock_guard lock(mutex_);
      trace_locked(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    // Draining the counter stops the wake event from reporting ready on every later poll.
    if (fds[0].revents & POLLIN) wake_.clear();
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (!(fds[i + 1].revents & POLLIN)) continue;
      // A bounded batch per socket, so a flood cannot hold off a stop or the conversions.
      for (int batch = 0; batch < kReceiveBatch; ++batch) {
        auto datagram = watched[i].socket->receive();
        if (!datagram) break;
        std::lock_guard lock(mutex_);
        serve_locked(watched[i].via, *watched[i].socket, *datagram, Clock::now());
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (converting_locked() && next_conversion_ <= now) {
      convert_locked(now);
      // Adding the interval keeps a steady cadence, and a thread more than one interval behind
      // restarts from now instead of bursting. With 100 ms due at 1000, a run at 1030 sets 1100
      // and a run at 1250 sets 1350.
      next_conversion_ += interval_;
      if (next_conversion_ <= now) next_conversion_ = now + interval_;
      changed_.notify_all();
    }
  }
}

void SimulatedEthernetUnit::Impl::send_locked(UdpSocket &socket,
                                              std::span<const std::uint8_t> bytes,
                                              const Endpoint &to) {
  // Silence drops every outgoing datagram, replies as well as conversion packets.
  if (observations_.silent) return;
  const bool sent = socket.send_to(bytes, to);
  if (trace_)
    trace_locked(address_ + ":" + std::to_string(socket.local_port()) + " -> " + to.text() + " " +
                 describe(bytes) + (sent ? "" : " (send failed)"));
}

void SimulatedEthernetUnit::Impl::send_foreign_locked(std::span<const std::uint8_t> bytes,
                                                      const Endpoint &to) {
  // The count grows whenever the fault is on and the unit is not silent, even if the send fails.
  if (!faults_.foreign_packets || observations_.silent) return;
  send_locked(foreign_, bytes, to);
  ++observations_.foreign_sent;
}

void SimulatedEthernetUnit::Impl::serve_locked(Via via, UdpSocket &socket, const Datagram &datagram,
                                               Clock::time_point now) {
  if (trace_)
    trace_locked(address_ + ":" + std::to_string(socket.local_port()) + " <- " +
                 datagram.from.text() + " " + describe(datagram.bytes));
  if (via == Via::foreign) return;  // the foreign sender only talks
  if (text_of(datagram.bytes) == kProbe) {
    // With announce_lock_to_holder_ false, the holder's address sees 0 while any other address
    // sees 1; the announce_locked fault shows 1 to all.
    const bool locked = faults_.announce_locked ||
                        (observations_.locked &&
                         (announce_lock_to_holder_ || !holder_address_locked(datagram.from)));
    const auto announcement = make_announcement(eeprom_.mac, locked, command_port_, eeprom_.serial);
    // A probe heard on a broadcast address is answered from the unit's own address.
    send_locked(via == Via::broadcast ? discovery_ : socket, announcement, datagram.from);
    // Counted only when the answer could go out.
    if (!observations_.silent) ++observations_.probes_answered;
    return;
  }
  if (via != Via::command) {
    ++observations_.ignored_datagrams;
    return;
  }
  command_locked(datagram, now);
}

void SimulatedEthernetUnit::Impl::command_locked(const Datagram &datagram, Clock::time_point now) {
  const Endpoint &from = datagram.from;
  const Bytes &bytes = datagram.bytes;
  // Lock requests come from any address; every other command needs the holder's address and at
  // least one byte.
  if (text_of(bytes) == "lock") {
    lock_request_locked(from);
    return;
  }
  if (bytes.empty() || !holder_address_locked(from)) {
    ++observations_.ignored_datagrams;
    return;
  }
  switch (bytes[0]) {
    case '3':
      // Unlocking sends no reply and clears the mask, which stops conversions.
      observations_.locked = false;
      observations_.lock_holder.reset();
      observations_.current_mask = 0;
      ++observations_.unlocks;
      return;
    case '2':
      eeprom_request_locked(from);
      return;
    case '4':
      ++observations_.keep_alives;
      // The decoy goes before the real answer; ignore_keep_alives suppresses only the real one
      // while the count still grows.
      send_foreign_locked(bytes_of(kAlive), from);
      if (!faults_.ignore_keep_alives) send_locked(command_, bytes_of(kAlive), from);
      return;
    case '0':
      if (bytes.size() < 2) break;
      append_bounded(observations_.mains, bytes[1]);
      send_locked(command_, bytes_of(kMainsChanged), from);
      return;
    case '1': {
      if (bytes.size() < 2) break;
      const bool was_converting = converting_locked();
      append_bounded(observations_.channel_masks, bytes[1]);
      // The low four bits choose channels and the next four are their gain bits.
      observations_.current_mask = bytes[1];
      // lock_holder is present because holder_address_locked required one.
      observations_.lock_holder->port = from.port;  // packets go where commands come from
      send_locked(command_, bytes_of(kConverting), from);
      // Only a start from idle schedules the first packet one interval ahead; a mask change while
      // converting keeps the running schedule.
      if (!was_converting && converting_locked()) next_conversion_ = now + interval_;
      return;
    }
    default:
      break;
  }
  // Reached by an unknown first byte or a '0' or '1' without its second byte.
  ++observations_.ignored_datagrams;
}

void SimulatedEthernetUnit::Impl::lock_request_locked(const Endpoint &from) {
  ++observations_.lock_requests;
  send_foreign_locked(bytes_of("Lock Failed"), from);
  // The holder's own address is refused only under the refuse_lock fault; locking again from it
  // updates the holder's port and gets the already-locked text.
  const bool refused =
      faults_.refuse_lock || (observations_.locked && !holder_address_locked(from));
  if (refused) {
    ++observations_.locks_refused;
    send_locked(command_, bytes_of(kRefusalText), from);
    return;
  }
  const bool already = observations_.locked;
  observations_.locked = true;
  observations_.lock_holder = from;
  ++observations_.locks_granted;
  send_locked(command_, bytes_of(already ? kLockAlreadyHeld : kLockGranted), from);
}

Bytes SimulatedEthernetUnit::Impl::eeprom_reply(const EepromContents &contents,
                                                const UnitFaults &faults) {
  // A normal reply is 6 label bytes, 1 separator and 128 image bytes, 135 in all; a short one with
  // 2 extra bytes is 136.
  EepromImage image = build_eeprom_image(contents);
  if (faults.bad_eeprom_checksum) {
    const auto wrong = static_cast<std::uint16_t>(eeprom_checksum(image) + 1);
    image[126] = static_cast<std::uint8_t>(wrong);
    image[127] = static_cast<std::uint8_t>(wrong >> 8);
  }
  Bytes reply = bytes_of(kEepromLabel);
  reply.push_back(static_cast<std::uint8_t>(faults.eeprom_separator));
  reply.insert(reply.end(), image.begin(), image.end());
  // Drops the last image byte, the checksum's high byte.
  if (faults.short_eeprom_reply) reply.pop_back();
  reply.insert(reply.end(), faults.eeprom_extra_bytes, std::uint8_t{0xEE});
  return reply;
}

void SimulatedEthernetUnit::Impl::eeprom_request_locked(const Endpoint &from) {
  ++observations_.eeprom_reads;
  // The decoy carries the serial FOREIGN and halved calibrations, 100000000 becoming 50000000,
  // with no faults applied.
  if (faults_.foreign_packets) {
    EepromContents decoy = eeprom_;
    decoy.serial = kDecoySerial;
    for (auto &cal : decoy.calibration) cal = cal / 2;
    send_foreign_locked(eeprom_reply(decoy, UnitFaults{}), from);  // a well-formed image
  }
  send_locked(command_, eeprom_reply(eeprom_, faults_), from);
}

void SimulatedEthernetUnit::Impl::convert_locked(Clock::time_point now) {
  const Endpoint to = *observations_.lock_holder;
  const std::uint8_t mask = observations_.current_mask;
  // With mask 0x15, channels 0 and 2 convert in that order; 0x10 is set, so channel 0 is typed
  // with its gain bit on, while channel 2's bit 0x40 is clear.
  for (int ch = 0; ch < 4; ++ch) {
    if (!(mask & (1 << ch))) continue;
    // Reaching the packet limit part way through a mask skips the remaining channels.
    if (observations_.silent) return;
    const SignalSource &source = signals_[ch];
    const int type = data_type_for(source.signal().kind, (mask & (0x10 << ch)) != 0);
    const std::uint32_t cal = eeprom_.calibration[ch];
    const int wires = source.signal().wires;
    const InstantValue v = source.at(now, random_);
    const RawWords words = encode_reading(type, v.value, v.second_value, cal, wires);
    const std::uint8_t sequence = sequence_++;
    send_locked(command_, make_conversion_packet(ch, words, sequence), to);
    ++observations_.packets_sent;
    update_silence_locked();

    if (!faults_.mixed_channel_packets && !faults_.short_packets && !faults_.foreign_packets)
      continue;
    // Wrong values, so that a host that takes any of these reads something else.
    const RawWords decoy =
        encode_reading(type, v.value + kDecoyOffset, v.second_value + kDecoyOffset, cal, wires);
    ConversionPacket bad = make_conversion_packet(ch, decoy, sequence);
    if (faults_.mixed_channel_packets && !observations_.silent) {
      ConversionPacket mixed = bad;
      // Bits 2 and 3 of byte 15 take the next channel number, so channel 3 gives 0.
      mixed[15] = static_cast<std::uint8_t>((mixed[15] & ~0x0C) | (((ch + 1) % 4) << 2));
      send_locked(command_, mixed, to);
      ++observations_.malformed_sent;
    }
    if (faults_.short_packets && !observations_.silent) {
      const std::size_t length = short_packet_long_ ? 19 : 12;
      short_packet_long_ = !short_packet_long_;
      send_locked(command_, std::span<const std::uint8_t>(bad.data(), length), to);
      ++observations_.malformed_sent;
    }
    send_foreign_locked(bad, to);
  }
}

void SimulatedEthernetUnit::Impl::set_channel(int channel, const ChannelSignal &signal) {
  if (channel < 1 || channel > 4) throw std::out_of_range("channel must be 1..4");
  if (signal.wires < 2 || signal.wires > 4)
    throw std::invalid_argument("wire count must be 2, 3 or 4");
  std::lock_guard lock(mutex_);
  signals_[channel - 1] = SignalSource(signal, Clock::now());
}

void SimulatedEthernetUnit::Impl::set_faults(const UnitFaults &faults) {
  {
    std::lock_guard lock(mutex_);
    // Lifting a fault that blocked conversions restarts them one interval later; the wake makes
    // the thread recompute its timeout.
    const bool was_converting = converting_locked();
    faults_ = faults;
    update_silence_locked();
    if (!was_converting && converting_locked()) next_conversion_ = Clock::now() + interval_;
    changed_.notify_all();
  }
  wake_.signal();
}

void SimulatedEthernetUnit::Impl::set_conversion_interval(std::chrono::milliseconds interval) {
  if (interval.count() <= 0) throw std::invalid_argument("conversion interval must be positive");
  {
    std::lock_guard lock(mutex_);
    interval_ = interval;
    // Restarts the schedule from now, even while conversions are running.
    next_conversion_ = Clock::now() + interval_;
  }
  wake_.signal();
}

void SimulatedEthernetUnit::Impl::set_eeprom(const EepromContents &eeprom) {
  check_eeprom_contents(eeprom);
  std::lock_guard lock(mutex_);
  eeprom_ = eeprom;
}

void SimulatedEthernetUnit::Impl::release_lock() {
  // Same as the '3' command, but it neither counts an unlock nor wakes the thread, which sees the
  // lock gone on its next pass.
  std::lock_guard lock(mutex_);
  observations_.locked = false;
  observations_.lock_holder.reset();
  observations_.current_mask = 0;
  changed_.notify_all();
}

SimulatedEthernetUnit::SimulatedEthernetUnit(EthernetUnitConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

SimulatedEthernetUnit::~SimulatedEthernetUnit() = default;

void SimulatedEthernetUnit::stop() {
  impl_->stop();
}
const std::string &SimulatedEthernetUnit::address() const {
  return impl_->address_;
}
std::uint16_t SimulatedEthernetUnit::command_port() const {
  return impl_->command_port_;
}
std::uint16_t SimulatedEthernetUnit::discovery_port() const {
  return impl_->discovery_port_;
}
std::string SimulatedEthernetUnit::address_and_port() const {
  return impl_->address_ + ":" + std::to_string(impl_->command_port_);
}
std::string SimulatedEthernetUnit::serial() const {
  return impl_->eeprom().serial;
}
UnitObservations SimulatedEthernetUnit::observations() const {
  return impl_->observations();
}
bool SimulatedEthernetUnit::wait_until(
    const std::function<bool(const UnitObservations &)> &predicate,
    std::chrono::milliseconds timeout) const {
  return impl_->wait_until(predicate, timeout);
}
void SimulatedEthernetUnit::set_channel(int channel, const ChannelSignal &signal) {
  impl_->set_channel(channel, signal);
}
void SimulatedEthernetUnit::set_faults(const UnitFaults &faults) {
  impl_->set_faults(faults);
}
UnitFaults SimulatedEthernetUnit::faults() const {
  return impl_->faults();
}
void SimulatedEthernetUnit::set_conversion_interval(std::chrono::milliseconds interval) {
  impl_->set_conversion_interval(interval);
}
void SimulatedEthernetUnit::set_eeprom(const EepromContents &eeprom) {
  impl_->set_eeprom(eeprom);
}
void SimulatedEthernetUnit::release_lock() {
  impl_->release_lock();
}
std::array<std::uint8_t, 128> SimulatedEthernetUnit::eeprom_image() const {
  // Built with a correct checksum, whatever the faults say.
  return build_eeprom_image(impl_->eeprom());
}

}  // namespace qm207::sim
