// qm207-sim: plays simulated QM-207 units until SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ethernet/simulated_ethernet_unit.h"
#include "qm207_usb_behaviour.h"
#include "usb_program.h"

namespace {

using qm207::sim::ChannelSignal;
using qm207::sim::EthernetUnitConfig;
using qm207::sim::InputKind;
using qm207::sim::SimulatedEthernetUnit;

// Raw usage text, printed only for --help; the "%USB%" marker is replaced in main by the USB
// option help before printing, so the marker must stay in the text exactly once.
constexpr char kUsage[] = R"(Usage: qm207-sim [options]

Plays one or more simulated QM-207 Ethernet units until SIGINT or SIGTERM. Each unit listens
for commands on its own loopback address and for probes ("fff") on the discovery port of its
address and of the broadcast addresses. Prints one line per unit, then "ready".

Units:
  --units N                   number of Ethernet units on consecutive addresses (default 1;
                              0 with --usb-units plays USB units only)
  --address A                 address of the first unit (default 127.0.0.2)
  --command-port P            command port of every unit (default 5000; 0: chosen, printed)
  --discovery-port P          port probes are heard on (default 23, the units' own; outside a
                              private network namespace use a free high port, and point the
                              library at it with QM207_DISCOVERY_PORT; 0: chosen, printed)
  --broadcast-address A       hear broadcast probes sent to A; repeatable; replaces the
                              default pair 127.255.255.255 and 255.255.255.255
  --lock-visible-to-holder    announce the lock also to the host that holds it (by default
                              only other hosts see it, so the holder can find the unit again)
  --serial TEXT               serial of the next unit (repeatable; at most 10 characters;
                              default SIM0000001, SIM0000002, ...)
  --mac XX:XX:XX:XX:XX:XX     MAC address of the next unit (repeatable; default 02:51:4D and
                              the last three bytes of the unit's address)
  --calibration N=MICROOHMS   reference resistance of channel N, micro-ohms (default 100000000)
  --calibration-date TEXT     calibration date text, at most 7 characters (default 01Jan24)

Signals (the same on every unit):
  --channel N,KIND,VALUE[,key=value...]
                              what channel N (1-4) measures. KIND and the unit of VALUE:
                                pt    platinum sensor, degrees Celsius (PT100 or PT1000 as
                                      the host's gain bit selects)
                                ohm   resistance, ohms (low or high range)
                                diff  differential voltage, millivolts
                                se    single-ended voltage, millivolts on input N
                              keys: wires=2|3|4 (default 4), drift=UNITS_PER_SECOND,
                                    noise=BOUND (uniform in +-BOUND), second=MILLIVOLTS (se:
                                    input N + 4)
                              default for every channel: pt,25
  --interval-ms MS            time between conversions of each enabled channel (default 100)
  --seed N                    seed of the noise (default 1)

Faults (on every unit):
  --refuse-lock               answer every "lock" with a refusal
  --announce-locked           announce every unit as locked
  --bad-eeprom-checksum       send the EEPROM image with a wrong checksum
  --short-eeprom              send a 134-byte EEPROM reply
  --eeprom-extra N            append N bytes to the EEPROM reply
  --ignore-keep-alives        never answer "4" with "Alive"
  --silent-after N            send nothing at all after N conversion packets
  --mixed-channel-packets     follow every packet with one whose records name two channels
  --short-packets             follow every packet with a 19- or 12-byte datagram
  --foreign-packets           a second socket sends decoy replies and packets to the host
  --foreign-address A         address of that socket (default: the unit's, another port)

USB units (served through the kernel-driver stand-in and, when asked, the generic bus;
the signals above apply to them too):
%USB%
Other:
  --verbose                   trace every datagram to standard error
  --help                      show this text
)";

// Everything parse gathers. `base` is the template that unit_config copies for each Ethernet unit
// and that the USB behaviour reads, while `serials` and `macs` are applied by position: the first
// --serial goes to unit 1, the second to unit 2, and units past the end of the list get defaults.
struct Options {
  int units = 1;
  std::string address = "127.0.0.2";
  EthernetUnitConfig base;
  std::vector<std::string> serials;
  std::vector<std::array<std::uint8_t, 6>> macs;
  bool verbose = false;
  qm207::sim::UsbProgramOptions usb;
};

// Every parse error goes through here; main catches the std::invalid_argument, prints it after
// "qm207-sim: " and exits with 2 during parsing or 1 while starting units.
[[noreturn]] void bad(const std::string &message) {
  throw std::invalid_argument(message);
}

// Accepts only a whole decimal integer within [low, high], both ends included. `used` catches
// trailing text, e.g. "12x" stops at 2 of 3 characters and is refused. A value too large for long
// long makes stoll throw, which is reported as "not a number" rather than as out of range.
long long parse_integer(const std::string &text, long long low, long long high,
                        const std::string &what) {
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used, 10);
  } catch (const std::exception &) {
    bad(what + ": not a number: " + text);
  }
  if (used != text.size()) bad(what + ": not a number: " + text);
  if (value < low || value > high)
    bad(what + ": " + text + " is outside " + std::to_string(low) + ".." + std::to_string(high));
  return value;
}

// Same whole-text rule as parse_integer, so "1.5mV" is refused, but there is no range check;
// callers accept any parsed double.
double parse_real(const std::string &text, const std::string &what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception &) {
    bad(what + ": not a number: " + text);
  }
  if (used != text.size()) bad(what + ": not a number: " + text);
  return value;
}

// getline-based split: inner empty fields are kept ("a,,b" gives three parts), but a trailing
// separator adds none ("a," gives one) and an empty text gives no parts at all, which the callers'
// count checks then reject.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

// Needs exactly six ':'-separated fields, each of which must parse completely as hexadecimal and
// be at most 0xFF. An empty field makes stoul throw, which leaves `used` at 0, so it is refused
// like any other bad byte.
std::array<std::uint8_t, 6> parse_mac(const std::string &text) {
  const auto parts = split(text, ':');
  if (parts.size() != 6) bad("--mac: six hexadecimal bytes separated by ':' expected: " + text);
  std::array<std::uint8_t, 6> mac{};
  for (std::size_t i = 0; i < 6; ++i) {
    std::size_t used = 0;
    unsigned long byte = 0;
    try {
      byte = std::stoul(parts[i], &used, 16);
    } catch (const std::exception &) {
      used = 0;
    }
    if (used == 0 || used != parts[i].size() || byte > 0xFF) bad("--mac: bad byte in " + text);
    mac[i] = static_cast<std::uint8_t>(byte);
  }
  return mac;
}

// Parses "N,KIND,VALUE[,key=value...]" into one channel of `config`, replacing that channel's
// whole signal. Fields not given keep the values of a default-constructed ChannelSignal, a
// repeated key keeps its last value, and a later --channel for the same N replaces an earlier one.
// Example: "2,diff,5.5,noise=0.1" sets channels[1] to differential, 5.5, noise 0.1.
void parse_channel(const std::string &text, EthernetUnitConfig &config) {
  const auto parts = split(text, ',');
  if (parts.size() < 3) bad("--channel: N,KIND,VALUE expected: " + text);
  const auto channel = parse_integer(parts[0], 1, 4, "--channel");
  static const std::map<std::string, InputKind> kinds{{"pt", InputKind::platinum},
                                                      {"ohm", InputKind::resistance},
                                                      {"diff", InputKind::differential},
                                                      {"se", InputKind::single_ended}};
  const auto kind = kinds.find(parts[1]);
  if (kind == kinds.end()) bad("--channel: kind must be pt, ohm, diff or se: " + parts[1]);
  ChannelSignal signal;
  signal.kind = kind->second;
  signal.value = parse_real(parts[2], "--channel value");
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const auto equals = parts[i].find('=');
    if (equals == std::string::npos) bad("--channel: key=value expected: " + parts[i]);
    const std::string key = parts[i].substr(0, equals);
    const std::string value = parts[i].substr(equals + 1);
    if (key == "wires")
      signal.wires = static_cast<int>(parse_integer(value, 2, 4, "--channel wires"));
    else if (key == "drift")
      signal.drift_per_second = parse_real(value, "--channel drift");
    else if (key == "noise")
      signal.noise = parse_real(value, "--channel noise");
    else if (key == "second")
      signal.second_value = parse_real(value, "--channel second");
    else
      bad("--channel: unknown key " + key);
  }
  // parse_integer already limited the channel to 1..4, so the index is 0..3.
  config.channels[channel - 1] = signal;
}

// Returns false when the program should only print the usage.
bool parse(int argc, char **argv, Options &options) {
  // Signal, port, EEPROM and fault options all edit this shared template; per-unit fields
  // (address, serial, MAC) are filled later in unit_config.
  EthernetUnitConfig &base = options.base;
  // The first --broadcast-address clears the default pair so the given addresses replace it; later
  // ones only append.
  bool broadcast_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the next argument and advances `i` past it, so the loop does not read the value as an
    // option; a missing value is an error naming the option.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) bad(option + " needs a value");
      return argv[++i];
    };
    // Returns at once, so options after --help are not checked, though any error among the earlier
    // options has already been thrown.
    if (option == "--help" || option == "-h") return false;
    if (option == "--units") {
      options.units = static_cast<int>(parse_integer(value(), 0, 250, option));
    } else if (option == "--address") {
      options.address = value();
    } else if (option == "--command-port") {
      base.command_port = static_cast<std::uint16_t>(parse_integer(value(), 0, 65535, option));
    } else if (option == "--discovery-port") {
      base.discovery_port = static_cast<std::uint16_t>(parse_integer(value(), 0, 65535, option));
    } else if (option == "--broadcast-address") {
      if (!broadcast_given) base.broadcast_addresses.clear();
      broadcast_given = true;
      base.broadcast_addresses.push_back(value());
    } else if (option == "--lock-visible-to-holder") {
      base.announce_lock_to_holder = true;
    } else if (option == "--serial") {
      options.serials.push_back(value());
    } else if (option == "--mac") {
      options.macs.push_back(parse_mac(value()));
    } else if (option == "--calibration") {
      const std::string text = value();
      const auto equals = text.find('=');
      if (equals == std::string::npos) bad("--calibration: N=MICROOHMS expected: " + text);
      const auto channel = parse_integer(text.substr(0, equals), 1, 4, option);
      // The range 1..0xFFFFFFFF fits std::uint32_t exactly, so the cast loses nothing.
      base.eeprom.calibration[channel - 1] = static_cast<std::uint32_t>(
          parse_integer(text.substr(equals + 1), 1, 0xFFFFFFFFLL, option));
    } else if (option == "--calibration-date") {
      base.eeprom.calibration_date = value();
    } else if (option == "--channel") {
      parse_channel(value(), base);
    } else if (option == "--interval-ms") {
      base.conversion_interval =
          std::chrono::milliseconds(parse_integer(value(), 1, 3600000, option));
    } else if (option == "--seed") {
      base.noise_seed = static_cast<std::uint64_t>(parse_integer(value(), 0, 1LL << 62, option));
    } else if (option == "--refuse-lock") {
      base.faults.refuse_lock = true;
    } else if (option == "--announce-locked") {
      base.faults.announce_locked = true;
    } else if (option == "--bad-eeprom-checksum") {
      base.faults.bad_eeprom_checksum = true;
    } else if (option == "--short-eeprom") {
      base.faults.short_eeprom_reply = true;
    } else if (option == "--eeprom-extra") {
      base.faults.eeprom_extra_bytes =
          static_cast<std::size_t>(parse_integer(value(), 0, 800, option));
    } else if (option == "--ignore-keep-alives") {
      base.faults.ignore_keep_alives = true;
    } else if (option == "--silent-after") {
      base.faults.silent_after_packets =
          static_cast<std::uint64_t>(parse_integer(value(), 0, 1LL << 62, option));
    } else if (option == "--mixed-channel-packets") {
      base.faults.mixed_channel_packets = true;
    } else if (option == "--short-packets") {
      base.faults.short_packets = true;
    } else if (option == "--foreign-packets") {
      base.faults.foreign_packets = true;
    } else if (option == "--foreign-address") {
      base.foreign_address = value();
    } else if (option == "--verbose") {
      options.verbose = true;
    } else if (std::string error;
               const int used = qm207::sim::ParseUsbOption(argc, argv, i, options.usb, &error)) {
      // A negative result is an error; a positive one is taken as the number of arguments the
      // option spans, counting the option itself. Adding used - 1 here lets the loop's ++i land on
      // the next option; zero falls through to "unknown option".
      if (used < 0) bad(error);
      i += used - 1;
    } else {
      bad("unknown option " + option + " (see --help)");
    }
  }
  // --units 0 is allowed only when USB units are asked for, so the program always plays at least
  // one unit.
  if (options.units == 0 && options.usb.units == 0) bad("no units to play (see --units)");
  // Serials and MACs are matched to units by position, so any beyond the unit count would never be
  // used and are refused; fewer than the unit count is fine.
  if (options.serials.size() > static_cast<std::size_t>(options.units) ||
      options.macs.size() > static_cast<std::size_t>(options.units))
    bad("more --serial or --mac options than units");
  return true;
}

// The address `offset` places after `first`.
std::string nth_address(const std::string &first, int offset) {
  // The first address is checked here for every unit, so a bad --address only fails inside main's
  // start-up loop and exits with 1.
  in_addr address{};
  if (inet_pton(AF_INET, first.c_str(), &address) != 1)
    bad("--address: not an IPv4 address: " + first);
  address.s_addr = htonl(ntohl(address.s_addr) + static_cast<std::uint32_t>(offset));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// Builds unit `index` (0-based) from the template: address `index` places after the first, serial
// and MAC from the lists or from defaults.
EthernetUnitConfig unit_config(const Options &options, int index, std::mutex &trace_mutex) {
  EthernetUnitConfig config = options.base;
  config.address = nth_address(options.address, index);
  char serial[16];
  // Default serial from the 1-based unit number: index 0 gives "SIM0000001". The number fits seven
  // digits because --units is capped at 250.
  std::snprintf(serial, sizeof serial, "SIM%07d", index + 1);
  config.eeprom.serial =
      index < static_cast<int>(options.serials.size()) ? options.serials[index] : serial;
  if (index < static_cast<int>(options.macs.size())) {
    config.eeprom.mac = options.macs[index];
  } else {
    in_addr address{};
    // Its result is not checked; nth_address has already parsed this same address successfully.
    inet_pton(AF_INET, config.address.c_str(), &address);
    const std::uint32_t host = ntohl(address.s_addr);
    config.eeprom.mac = {0x02,
                         0x51,
                         0x4D,
                         static_cast<std::uint8_t>(host >> 16),
                         static_cast<std::uint8_t>(host >> 8),
                         static_cast<std::uint8_t>(host)};
  }
  // Tracing is installed only with --verbose. The mutex keeps lines from several serving threads
  // whole, and it is captured by reference, so it must outlive every unit (see trace_mutex in
  // main).
  if (options.verbose)
    config.trace = [&trace_mutex](std::string_view line) {
      std::lock_guard lock(trace_mutex);
      std::cerr << line << '\n';
    };
  return config;
}

}  // namespace

// Exit codes: 0 after --help or a normal stop, 2 for a command-line error, 1 when a unit cannot be
// started.
int main(int argc, char **argv) {
  Options options;
  try {
    if (!parse(argc, argv, options)) {
      std::string usage = kUsage;
      // The 5 is the length of "%USB%".
      usage.replace(usage.find("%USB%"), 5, qm207::sim::UsbOptionsHelp());
      std::cout << usage;
      return 0;
    }
  } catch (const std::exception &error) {
    std::cerr << "qm207-sim: " << error.what() << '\n';
    return 2;
  }

  // Block the stop signals before any thread starts, so that only sigwait below takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads created afterwards, including every unit's serving thread, inherit this mask.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Declared before `units`, so it is destroyed after them and the trace lambdas never use a
  // destroyed mutex.
  std::mutex trace_mutex;
  std::vector<std::unique_ptr<SimulatedEthernetUnit>> units;
  try {
    // A constructor throwing std::system_error or std::invalid_argument ends the program with 1;
    // units already built are destroyed on return, and their destructors join their serving
    // threads.
    for (int i = 0; i < options.units; ++i) {
      EthernetUnitConfig config = unit_config(options, i, trace_mutex);
      // Units after the first share the first one's discovery port, also when it was chosen.
      if (!units.empty()) config.discovery_port = units.front()->discovery_port();
      units.push_back(std::make_unique<SimulatedEthernetUnit>(std::move(config)));
      const auto &unit = *units.back();
      // Ports are read back from the unit, so with port 0 the line shows the port the system
      // chose, which clients need.
      std::cout << "unit " << i + 1 << ": " << unit.address_and_port() << " serial "
                << unit.serial() << " discovery port " << unit.discovery_port() << '\n';
    }
  } catch (const std::exception &error) {
    std::cerr << "qm207-sim: " << error.what() << '\n';
    return 1;
  }
  // USB units measure the same signals as the Ethernet ones; their EEPROM serial is their
  // USB serial string.
  const auto usb_behaviour = [&options](qm207::sim::SimUsbUnit &unit) {
    qm207::sim::Qm207UsbUnitConfig config;
    config.usb = unit.Config();
    config.eeprom = options.base.eeprom;
    config.eeprom.serial = unit.Config().serial.substr(0, 10);
    config.channels = options.base.channels;
    config.conversion_interval = options.base.conversion_interval;
    config.noise_seed = options.base.noise_seed;
    return std::make_shared<qm207::sim::Qm207UsbBehaviour>(unit, config);
  };
  qm207::sim::UsbProgram usb(options.usb, usb_behaviour);
  // On failure the Ethernet units already running are stopped by their destructors when main
  // returns 1.
  if (std::string error; !usb.Start(&error)) {
    std::cerr << "qm207-sim: " << error << '\n';
    return 1;
  }
  for (std::size_t i = 0; i < usb.Units().size(); ++i)
    std::cout << "usb unit " << i + 1 << ": serial " << usb.Units()[i]->SerialString() << '\n';
  // std::endl flushes, so a process reading the output through a pipe sees "ready" as soon as
  // every unit is up.
  std::cout << "ready" << std::endl;

  int signal_number = 0;
  // Blocks until SIGINT or SIGTERM arrives; which of the two it was is not used.
  sigwait(&stop_signals, &signal_number);
  // Ethernet units are stopped before the USB program; their sockets close later, when `units` is
  // destroyed as main returns.
  for (auto &unit : units) unit->stop();
  usb.Stop();
  std::cout << "stopped" << std::endl;
  return 0;
}
