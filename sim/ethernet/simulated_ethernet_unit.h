// A simulated QM-207 Ethernet unit, played byte for byte from the unit's side.
//
// One object is one unit: it owns its sockets and one serving thread, started by the
// constructor and joined by stop() or the destructor. Several units run side by side on
// distinct loopback addresses (127.0.0.2, 127.0.0.3, ...) and share one discovery port.
//
// What the unit does:
//   "fff" (on the discovery port of its own address, on a broadcast address, or on its
//          command port)          -> announcement from <address>:<port of the socket>
//   "lock"                        -> "Lock Success", "Lock Success (already locked to this
//                                    machine)" for the holder's address, else kRefusalText
//   "3"                           -> gives the lock up and stops converting
//   "2"                           -> "Eeprom" "=" and the 128-byte image
//   "4"                           -> "Alive"
//   "0" + byte                    -> "Mains Changed"
//   "1" + mask                    -> "Converting", then one 20-byte conversion packet per
//                                    conversion of every enabled channel, every
//                                    conversion_interval, to the lock holder
// Commands other than "fff" and "lock" are obeyed only from the lock holder's address; the
// others are counted as ignored.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_signal.h"
#include "common/eeprom_image.h"
#include "common/udp_endpoint.h"

namespace qm207::sim {

inline constexpr std::string_view kRefusalText = "Lock Failed (locked to another machine)";

// Fault switches; all off by default. They may be changed while the unit runs.
struct UnitFaults {
  bool refuse_lock = false;            // answer every "lock" with kRefusalText
  bool announce_locked = false;        // lock byte 1 in every announcement
  bool bad_eeprom_checksum = false;    // checksum word off by one
  bool short_eeprom_reply = false;     // 134 bytes instead of 135
  std::size_t eeprom_extra_bytes = 0;  // bytes appended after the image (a long reply)
  char eeprom_separator = '=';         // the seventh byte of the EEPROM reply
  bool ignore_keep_alives = false;     // count "4" but never answer "Alive"
  // After this many valid conversion packets the unit sends nothing at all any more (no
  // packets, no replies, no announcements) until the switch changes.
  std::optional<std::uint64_t> silent_after_packets;
  // After every valid packet, also send one whose records name two channels.
  bool mixed_channel_packets = false;
  // After every valid packet, also send a short datagram (19 and 12 bytes in turn) of the
  // same channel with other words.
  bool short_packets = false;
  // A second socket (foreign_address) sends a decoy before every lock, EEPROM and
  // keep-alive reply (due or not: also when the real one is suppressed) and, after every
  // valid packet, a well-formed packet with another value.
  bool foreign_packets = false;
};

struct EthernetUnitConfig {
  std::string address = "127.0.0.2";
  std::uint16_t command_port = 5000;  // 0: the system chooses; see command_port()
  // Where probes are heard: the unit's address and every broadcast address below, all on
  // this port with SO_REUSEADDR. 0: the system chooses (see discovery_port()); hand that
  // port to the next units. Tests use a free high port, never 23 outside a private namespace.
  std::uint16_t discovery_port = 23;
  std::vector<std::string> broadcast_addresses{"127.255.255.255", "255.255.255.255"};
  // Whether the holder's own address sees lock byte 1 in announcements. By default only
  // other hosts do, so the holder can find the unit again and get "already locked".
  bool announce_lock_to_holder = false;
  EepromContents eeprom;
  std::array<ChannelSignal, 4> channels{};
  std::chrono::milliseconds conversion_interval{100};  // one packet per enabled channel each
  UnitFaults faults;
  std::uint64_t noise_seed = 1;
  // The foreign sender: empty address means the unit's own address (on another port).
  std::string foreign_address;
  std::uint16_t foreign_port = 0;
  // Called on the serving thread for every datagram in and out, and for errors.
  std::function<void(std::string_view)> trace;
};

// A snapshot of what the unit has seen and done.
struct UnitObservations {
  std::vector<std::uint8_t> channel_masks;  // every mask byte of "1" obeyed, in order
  std::vector<std::uint8_t> mains;          // every byte of "0" obeyed, in order
  std::uint8_t current_mask = 0;
  bool locked = false;
  std::optional<Endpoint> lock_holder;  // the address and latest port of the holder
  std::uint64_t probes_answered = 0;
  std::uint64_t lock_requests = 0;
  std::uint64_t locks_granted = 0;
  std::uint64_t locks_refused = 0;
  std::uint64_t unlocks = 0;  // "3" from the holder
  std::uint64_t eeprom_reads = 0;
  std::uint64_t keep_alives = 0;   // "4" from the holder, answered or not
  std::uint64_t packets_sent = 0;  // valid conversion packets
  std::uint64_t malformed_sent = 0;
  std::uint64_t foreign_sent = 0;
  std::uint64_t ignored_datagrams = 0;  // unknown, malformed, or from a host without the lock
  bool silent = false;                  // silent_after_packets reached
};

class SimulatedEthernetUnit {
 public:
  // Binds every socket and starts serving; throws std::system_error when a socket cannot be
  // made or bound, std::invalid_argument for a bad configuration.
  explicit SimulatedEthernetUnit(EthernetUnitConfig config);
  ~SimulatedEthernetUnit();
  SimulatedEthernetUnit(const SimulatedEthernetUnit &) = delete;
  SimulatedEthernetUnit &operator=(const SimulatedEthernetUnit &) = delete;

  // Wakes the serving thread and joins it; idempotent. Sockets close with the object.
  void stop();

  const std::string &address() const;
  std::uint16_t command_port() const;    // the bound port
  std::uint16_t discovery_port() const;  // the bound port
  std::string address_and_port() const;  // "127.0.0.2:5000", as a host names the unit
  std::string serial() const;

  UnitObservations observations() const;
  // Waits (bounded) until the predicate holds for the observations; true when it did.
  bool wait_until(const std::function<bool(const UnitObservations &)> &predicate,
                  std::chrono::milliseconds timeout) const;

  // Changes while running.
  void set_channel(int channel, const ChannelSignal &signal);  // channel 1..4
  void set_faults(const UnitFaults &faults);
  UnitFaults faults() const;
  void set_conversion_interval(std::chrono::milliseconds interval);
  void set_eeprom(const EepromContents &eeprom);  // the next "2" and announcement use it
  void release_lock();                            // as if the unit were power-cycled

  // The EEPROM image the unit would send now (valid checksum, faults not applied).
  std::array<std::uint8_t, 128> eeprom_image() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm207::sim
