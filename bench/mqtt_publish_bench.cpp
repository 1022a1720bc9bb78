// Publishing to MQTT: one qm207 log process with 8 simulated Ethernet units (all four channels,
// the simulator converting every channel every few milliseconds) publishing to a mosquitto on
// 127.0.0.1, counted by a subscriber. Two runs: reads back to back (the publishing path's own
// limit) and at the application's pace of one channel every 0.8 s (the cost of a real run).
// Figures: readings published per second, received by the subscriber, and the CPU time of the
// qm207 process (user + system, from its resource usage once it has ended). Prints figures only.
//
//   mqtt_publish_bench [seconds per run]     (default 10)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "child_process.h"
#include "mosquitto_broker.h"
#include "mqtt_subscriber.h"

namespace {
using namespace qm207::test;

double CpuSecondsOfEndedChildren() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The sum of the "N readings published" of every unit's summary.
long PublishedIn(const std::string &err) {
  long total = 0;
  const std::regex published(R"((\d+) readings? published)");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), published);
       it != std::sregex_iterator(); ++it)
    total += std::stol((*it)[1]);
  return total;
}

void Run(const char *label, int pauseMs, int seconds, MosquittoBroker &broker) {
  setenv("QM207_READ_PAUSE_MS", std::to_string(pauseMs).c_str(), 1);
  const std::string prefix = "bench" + std::to_string(pauseMs);
  MqttSubscriber subscriber(broker.port(), prefix + "/+/+");
  if (!subscriber.AwaitSubscribed()) {
    std::printf("  %s: the subscriber was not taken\n", label);
    return;
  }
  std::vector<std::string> arguments{"log", "--duration", std::to_string(seconds), "--mqtt",
                                     broker.url(prefix)};
  for (int unit = 1; unit <= 8; ++unit) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%07d", unit);
    arguments.insert(arguments.end(), {"--unit", serial});
  }
  for (const char *channel : {"1=pt100", "2=ohm375", "3=ohm10k", "4=pt1000"})
    arguments.insert(arguments.end(), {"-c", channel});

  const double cpuBefore = CpuSecondsOfEndedChildren();
  const auto begun = std::chrono::steady_clock::now();
  ChildProcess log(QM207_PROGRAM, arguments);
  const int status = log.Wait(std::chrono::seconds(seconds + 60));
  // The run's own length: the cycle under way when --duration ends is completed.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  const double cpu = CpuSecondsOfEndedChildren() - cpuBefore;
  const long published = PublishedIn(log.err);
  // The subscriber may lag behind (QoS 1 both ways): it is given 10 s more.
  subscriber.Await([&](const auto &m) { return static_cast<long>(m.size()) >= published + 16; },
                   std::chrono::seconds(10));
  const std::size_t received = subscriber.count() - 16;  // less online and offline of 8 units
  std::printf(
      "  %-32s exit %d  %.1f s  %7.0f readings/s published (%zu received)  CPU %.2f s "
      "= %.1f %% of one core, %.0f us per reading\n",
      label, status, elapsed, static_cast<double>(published) / elapsed, received, cpu,
      100 * cpu / elapsed, published > 0 ? 1e6 * cpu / static_cast<double>(published) : 0.0);
}
}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  char pattern[] = "/tmp/qm207-mqtt-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::filesystem::create_directories(dir + "/locks");
  {
    MosquittoBroker broker(dir);
    ChildProcess units(
        QM207_SIM_PROGRAM,
        {"--units", "8", "--address", "127.0.0.2", "--command-port", "0", "--discovery-port", "0",
         "--broadcast-address", "127.255.255.255", "--interval-ms", "5"});
    std::smatch port;
    if (!broker.running() || !units.AwaitOutput("ready\n") ||
        !std::regex_search(units.out, port, std::regex(R"(discovery port (\d+))"))) {
      std::fprintf(stderr, "mqtt_publish_bench: the broker or the simulated units did not start\n");
      return 1;
    }
    setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("QM207_DISCOVERY_PORT", port[1].str().c_str(), 1);
    setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
    setenv("QM207_LOCK_DIR", (dir + "/locks").c_str(), 1);
    setenv("QM207_LIBUSB", "/nonexistent/libusb-1.0.so.0", 1);
    setenv("QM207_DRIVER_DIR", (dir + "/no-driver").c_str(), 1);

    std::printf("qm207 log --mqtt: 8 units x 4 channels, units converting every 5 ms, %d s a run\n",
                seconds);
    Run("reads back to back", 0, seconds, broker);
    Run("application pace (0.8 s a read)", 800, seconds, broker);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
