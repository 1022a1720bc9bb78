// The program qm207-sim as a user runs it: its help, its refusal of bad options, several
// units answering one broadcast, and a clean stop on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "child_process.h"
#include "host_side_decoder.h"
#include "udp_test_client.h"

namespace qm207::sim {
namespace {

using namespace std::chrono_literals;
using testing::UdpTestClient;

// qm207-sim running with its standard output and error on pipes.
class SimProcess : public test::ChildProcess {
 public:
  // Runs the program at the path the QM207_SIM_PROGRAM macro gives, with `arguments` after it;
  // what it prints lands in the inherited `out` and `err` strings.
  explicit SimProcess(const std::vector<std::string> &arguments)
      : ChildProcess(QM207_SIM_PROGRAM, arguments) {}
};

// Help must end with status 0 and name each switch; then each argument list in `bad` must make the
// program stop with an error before it announces readiness.
TEST(SimProgram, HelpDocumentsEverySwitchAndBadOptionsAreRefused) {
  SimProcess help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  for (const char *option :
       {"Usage: qm207-sim", "--units", "--address", "--discovery-port", "--channel",
        "--refuse-lock", "--announce-locked", "--bad-eeprom-checksum", "--short-eeprom",
        "--eeprom-extra", "--ignore-keep-alives", "--silent-after", "--mixed-channel-packets",
        "--short-packets", "--foreign-packets", "SIGTERM"}) {
    // Each text is looked for in standard output only; streaming `option` names the one that was
    // missing when the check fails.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }

  // Each inner list is one refused start: an unknown switch, a switch without its value, or a
  // value out of form or range.
  const std::vector<std::vector<std::string>> bad = {{"--no-such-option"},
                                                     {"--units"},
                                                     {"--units", "0"},
                                                     {"--channel", "5,pt,20"},
                                                     {"--channel", "1,volts,20"},
                                                     {"--serial", "ELEVENCHARS"},
                                                     {"--mac", "01:02"},
                                                     {"--usb-units", "65"}};
  for (const auto &arguments : bad) {
    // Only the first argument labels a failure, so the two "--units" cases carry the same trace
    // text.
    SCOPED_TRACE(arguments[0]);
    SimProcess refused(arguments);
    const int status = refused.Wait();
    // Either 1 or 2 is accepted as the refusal status.
    EXPECT_TRUE(status == 1 || status == 2) << status;
    EXPECT_NE(refused.err.find("qm207-sim: "), std::string::npos) << refused.err;
    // No "ready" shows that the program stopped before it began to serve.
    EXPECT_EQ(refused.out.find("ready"), std::string::npos);
  }
}

// One line the program prints per unit, in the form "unit N: address:port serial S discovery port
// P".
struct UnitLine {
  std::string address;
  std::uint16_t port = 0;
  std::string serial;
  std::uint16_t discovery_port = 0;
};

std::vector<UnitLine> ParseUnits(const std::string &out) {
  static const std::regex line(R"(unit \d+: ([0-9.]+):(\d+) serial (\S*) discovery port (\d+))");
  std::vector<UnitLine> units;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    units.push_back({(*it)[1], static_cast<std::uint16_t>(std::stoi((*it)[2])), (*it)[3],
                     static_cast<std::uint16_t>(std::stoi((*it)[4]))});
  }
  return units;
}

// The whole run is repeated with a fresh program for each stop signal, so both signals are checked
// from the same starting state.
TEST(SimProgram, SeveralUnitsAnswerOneBroadcastAndStopCleanly) {
  for (int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // Port 0 for both ports lets the system choose them; the printed unit lines are then the only
    // place to learn them.
    SimProcess sim({"--units", "3", "--address", "127.0.0.5", "--command-port", "0",
                    "--discovery-port", "0", "--broadcast-address", "127.255.255.255", "--serial",
                    "FIRST", "--channel", "1,pt,30.25", "--interval-ms", "20"});
    // Unit lines come before "ready", so once it has arrived the output can be parsed; the wait is
    // bounded at 5 s.
    ASSERT_TRUE(sim.AwaitOutput("ready\n", 5s)) << sim.out;
    const auto units = ParseUnits(sim.out);
    ASSERT_EQ(units.size(), 3u) << sim.out;
    EXPECT_EQ(units[0].address, "127.0.0.5");
    EXPECT_EQ(units[1].address, "127.0.0.6");
    EXPECT_EQ(units[2].address, "127.0.0.7");
    EXPECT_EQ(units[0].serial, "FIRST");
    // Only the first unit takes the given serial; the second gets the one the program makes for
    // it.
    EXPECT_EQ(units[1].serial, "SIM0000002");
    // All units share one discovery port, which is what lets a single broadcast reach all three.
    EXPECT_EQ(units[1].discovery_port, units[0].discovery_port);

    UdpTestClient host("0.0.0.0", true);
    host.send("127.255.255.255", units[0].discovery_port, "fff");
    // Every answer that arrives within 300 ms; the senders go into a set, so neither their order
    // nor repeats change the comparison.
    const auto answers = host.receive_all(300ms);
    std::set<std::string> from;
    for (const auto &a : answers) from.insert(a.address);
    EXPECT_EQ(from, (std::set<std::string>{"127.0.0.5", "127.0.0.6", "127.0.0.7"}));

    // The second unit, locked and converting channel 1, reads the value it was given.
    host.send(units[1].address, units[1].port, testing::Bytes{'l', 'o', 'c', 'k', 0});
    // An empty Received stands in when nothing arrives, so a missing reply fails the comparison
    // instead of dereferencing an empty optional.
    EXPECT_EQ(host.receive(1s).value_or(testing::Received{}).text(), "Lock Success");
    host.send(units[1].address, units[1].port, testing::Bytes{'1', 0x11});
    bool read = false;
    // Datagrams that host_packet does not accept as a sample are passed over.
    for (const auto &d : host.receive_all(200ms)) {
      if (const auto sample = testing::host_packet(d.bytes)) {
        // With the exact reference and 4 wires, the 30.25 given on the command line comes back as
        // 30250 thousandths.
        EXPECT_EQ(testing::host_value(1, sample->words, 100000000, 4), 30250);
        read = true;
      }
    }
    // At least one sample must have arrived within the 200 ms window.
    EXPECT_TRUE(read);

    // From the signal to the exit must take under 2 s.
    const auto before = std::chrono::steady_clock::now();
    sim.Signal(stop_signal);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_NE(sim.out.find("stopped\n"), std::string::npos);
    // Standard error must stay empty for the whole run.
    EXPECT_EQ(sim.err, "");
  }
}

// A port already held by a socket that does not share it must make the program fail with status 1
// and an error that mentions bind.
TEST(SimProgram, AHeldPortIsReportedNotIgnored) {
  UdpTestClient holder("127.0.0.5");  // holds a port on the unit's address, not shared
  SimProcess sim({"--address", "127.0.0.5", "--command-port", std::to_string(holder.port()),
                  "--discovery-port", "0", "--broadcast-address", "127.255.255.255"});
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_NE(sim.err.find("bind"), std::string::npos) << sim.err;
}

// The shipped pieces together: the shared library, with its default waits, finds the
// program's unit on loopback, reads it and gives it back.
TEST(SimProgram, TheSharedLibraryFindsOpensAndReadsTheProgramsUnit) {
  // One unit with a fixed serial and MAC, a resistance on channel 2, a voltage with a second value
  // on channel 3, and a calibration word for channel 2.
  SimProcess sim({"--address",
                  "127.0.0.8",
                  "--command-port",
                  "0",
                  "--discovery-port",
                  "0",
                  "--broadcast-address",
                  "127.255.255.255",
                  "--serial",
                  "PROG000001",
                  "--mac",
                  "02:AA:BB:CC:DD:EE",
                  "--channel",
                  "2,ohm,110.5",
                  "--channel",
                  "3,se,1.25,second=-0.5",
                  "--calibration",
                  "2=100100000",
                  "--interval-ms",
                  "20"});
  ASSERT_TRUE(sim.AwaitOutput("ready\n", 5s)) << sim.out;
  const auto units = ParseUnits(sim.out);
  ASSERT_EQ(units.size(), 1u);
  // The library's discovery is pointed at the program through these variables, which must be set
  // before UsbQm207Enumerate runs.
  const std::string probe_port = std::to_string(units[0].discovery_port);
  setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  setenv("QM207_DISCOVERY_PORT", probe_port.c_str(), 1);
  setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);

  // `length` passes in the buffer size; the call may change it.
  char details[128] = {};
  std::uint32_t length = sizeof details;
  EXPECT_EQ(UsbQm207Enumerate(details, &length, QM207_TRANSPORT_ETHERNET), VORN_OK);
  // The expected text has the form "IP:serial[address:command port:]", with the port the program
  // printed.
  EXPECT_EQ(std::string(details),
            "IP:PROG000001[127.0.0.8:" + std::to_string(units[0].port) + ":]");

  std::int16_t handle = 0;
  ASSERT_EQ(UsbQm207OpenUnitViaIp(&handle, "PROG000001", "127.0.0.8"), VORN_OK);
  char text[32] = {};
  std::int16_t required = 0;
  EXPECT_EQ(UsbQm207GetUnitInfo(handle, text, sizeof text, &required, QM207_INFO_MAC_ADDRESS),
            VORN_OK);
  EXPECT_STREQ(text, "02:AA:BB:CC:DD:EE");
  ASSERT_EQ(UsbQm207SetMains(handle, 0), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_RESISTANCE_LOW, 4), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 3, QM207_TYPE_SINGLE_HIGH_GAIN, 4), VORN_OK);
  // Polls every 10 ms while the library reports no samples, at most 300 times (about 3 s); if no
  // sample ever comes, `value` stays 0.
  const auto read = [&](int channel) {
    std::int32_t value = 0;
    VornStatus status = VORN_NO_SAMPLES;
    for (int i = 0; i < 300 && status == VORN_NO_SAMPLES; ++i) {
      std::this_thread::sleep_for(10ms);
      status = UsbQm207GetValue(handle, channel, &value, 1);
    }
    // A value already read before is accepted too.
    EXPECT_TRUE(status == VORN_OK || status == VORN_VALUE_NOT_NEW) << status;
    return value;
  };
  // 110.5 ohm is given in millionths: 110500000.
  EXPECT_EQ(read(2), 110500000);
  EXPECT_EQ(read(3), 1250000);  // nanovolts at high gain
  // Channel 7 reads the `second=-0.5` value given to channel 3, in the same millionths scale as
  // channel 3.
  EXPECT_EQ(read(7), -500000);
  EXPECT_EQ(UsbQm207CloseUnit(handle), VORN_OK);
  // Cleared so that later tests do not inherit the redirected discovery.
  unsetenv("QM207_BROADCAST_ADDRESS");
  unsetenv("QM207_DISCOVERY_PORT");
  unsetenv("QM207_DISCOVERY_LOCAL_PORT");

  // The unit must be given back before the program stops, or the close above could fail.
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
}

}  // namespace
}  // namespace qm207::sim
