// The speed of the library UsbQm207 through its public interface, against simulated units: an
// Ethernet unit on loopback (discovery pointed at 127.255.255.255 and a port the system chose)
// and a USB unit behind the kernel-driver stand-in in a scratch directory. The transports keep
// their true waits, so Enumerate and OpenUnitViaIp show what a user sees. Prints figures only.
//
// CPU time is counted per thread from /proc/self/task. Threads take their name from the thread
// that starts them, so the program names its own thread "bench-sim" while it starts simulated
// units and "bench-lib" while it calls the library: every thread the library starts (the
// worker, the keep-alive) is then "bench-lib", every thread of the simulator "bench-sim".
//
//   library_bench [scale]     (default 1: about 30 s; counts and windows scale with it)
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "kernel_driver_stand_in.h"
#include "qm207_usb_behaviour.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char *kMainName = "bench-main";
constexpr const char *kSimName = "bench-sim";
constexpr const char *kLibName = "bench-lib";

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Names the calling thread for the life of the object; threads started meanwhile inherit it.
class ThreadName {
 public:
  explicit ThreadName(const char *name) { prctl(PR_SET_NAME, name, 0, 0, 0); }
  ~ThreadName() { prctl(PR_SET_NAME, kMainName, 0, 0, 0); }
  ThreadName(const ThreadName &) = delete;
  ThreadName &operator=(const ThreadName &) = delete;
};

// Figures of a series of timings, in the unit they were recorded in.
struct Series {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
  void Report(const char *what, const char *unit) const {
    if (values.empty()) {
      std::printf("  %-42s no samples\n", what);
      return;
    }
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    std::printf("  %-42s n=%-7zu median %9.3f %s  p99 %9.3f %s  max %9.3f %s\n", what, n,
                sorted[n / 2], unit, sorted[std::min(n - 1, n * 99 / 100)], unit, sorted.back(),
                unit);
  }
};

// CPU time of this process's threads in nanoseconds, summed by thread name.
std::map<std::string, double> CpuByThreadName() {
  std::map<std::string, double> byName;
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) return byName;
  static const double tickNs = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
  while (const dirent *entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    std::getline(std::ifstream(dir + "/comm"), name);
    if (name.empty()) continue;  // the thread ended meanwhile
    // schedstat gives nanoseconds on the CPU; stat only clock ticks.
    double ns = -1;
    if (std::ifstream schedstat(dir + "/schedstat"); schedstat >> ns) {
      byName[name] += ns;
      continue;
    }
    std::string stat;
    std::getline(std::ifstream(dir + "/stat"), stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    byName[name] += (utime + stime) * tickNs;
  }
  closedir(tasks);
  return byName;
}

int ThreadsNamed(const char *wanted) {
  int count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (const dirent *entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::string name;
      std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
      if (name == wanted) ++count;
    }
    closedir(tasks);
  }
  return count;
}

double ProcessCpuNs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ns = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// CPU used by the library's threads, the simulator's and the program's own over a window.
class CpuWindow {
 public:
  CpuWindow() : start_(Clock::now()), before_(CpuByThreadName()), process_(ProcessCpuNs()) {}
  void Report(const char *what) const {
    const double wallMs = MsSince(start_);
    const auto after = CpuByThreadName();
    auto delta = [&](const char *name) {
      const auto a = after.find(name), b = before_.find(name);
      return ((a == after.end() ? 0 : a->second) - (b == before_.end() ? 0 : b->second)) / 1e6;
    };
    const double lib = delta(kLibName), sim = delta(kSimName), own = delta(kMainName);
    std::printf(
        "  %-42s library %8.2f ms (%5.2f%% of a core, %d threads)  simulator %7.2f ms"
        "  caller %7.2f ms  process %7.2f ms  over %.0f ms\n",
        what, lib, 100 * lib / wallMs, ThreadsNamed(kLibName), sim, own,
        (ProcessCpuNs() - process_) / 1e6, wallMs);
  }

 private:
  Clock::time_point start_;
  std::map<std::string, double> before_;
  double process_;
};

// A scratch directory under /tmp, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qm207-bench-XXXXXX";
    if (const char *made = mkdtemp(pattern)) path_ = made;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string &Path() const { return path_; }
  std::string Sub(const char *name) const {
    std::filesystem::create_directories(path_ + "/" + name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// What the figures need from one transport: how to open its unit and what the unit saw.
struct Transport {
  const char *name;
  std::function<VornStatus(int16_t *)> open;
  std::function<size_t()> masksObeyed;  // conversion commands the unit has obeyed
  std::function<uint64_t()> packetsSent;
};

constexpr int kChannels = 4;
constexpr int32_t kExpected[kChannels] = {21000, 22000, 23000, 24000};  // thousandths of °C

bool Plausible(int channel, int32_t value) {
  return std::abs(value - kExpected[channel - 1]) < 500;
}

// GetValue until a value comes (or `limit` passes); true when one did.
bool AwaitValue(int16_t handle, int channel, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int32_t value = 0;
    const VornStatus status = UsbQm207GetValue(handle, channel, &value, 0);
    if (status == VORN_OK || status == VORN_VALUE_NOT_NEW) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Opens and closes the unit `cycles` times.
void OpenCloseCycles(const Transport &transport, int cycles) {
  Series open, close;
  int failures = 0;
  for (int i = 0; i < cycles; ++i) {
    int16_t handle = 0;
    auto start = Clock::now();
    VornStatus status;
    {
      ThreadName lib(kLibName);
      status = transport.open(&handle);
    }
    if (status != VORN_OK) {
      ++failures;
      continue;
    }
    open.Add(MsSince(start));
    start = Clock::now();
    UsbQm207CloseUnit(handle);
    close.Add(MsSince(start));
  }
  std::string label = std::string(transport.name) + " open";
  open.Report(label.c_str(), "ms");
  label = std::string(transport.name) + " CloseUnit (idle unit)";
  close.Report(label.c_str(), "ms");
  if (failures) std::printf("  %d opens failed\n", failures);
}

// Everything measured on one open unit: idle and converting CPU, readings per second,
// GetValue latency, SetChannel round trip, and the close of a converting unit.
void OpenUnitFigures(const Transport &transport, double scale) {
  const std::string prefix = transport.name;
  int16_t handle = 0;
  VornStatus status;
  {
    ThreadName lib(kLibName);
    status = transport.open(&handle);
  }
  if (status != VORN_OK) {
    std::printf("  %s: the unit did not open (status %u); no further figures\n", transport.name,
                status);
    return;
  }
  const auto window = std::chrono::duration<double>(std::max(1.0, 3.0 * scale));

  {
    CpuWindow cpu;
    std::this_thread::sleep_for(window);
    cpu.Report((prefix + " idle open unit, CPU").c_str());
  }

  for (int channel = 1; channel <= kChannels; ++channel) {
    UsbQm207SetChannel(handle, channel, QM207_TYPE_PT100, 4);
  }
  for (int channel = 1; channel <= kChannels; ++channel) {
    if (!AwaitValue(handle, channel, 3s)) {
      std::printf("  %s: channel %d gave no value within 3 s\n", transport.name, channel);
    }
  }

  // Converting, with a reader that asks for every channel every 10 ms.
  {
    const uint64_t packetsBefore = transport.packetsSent();
    uint64_t fresh = 0, repeated = 0, other = 0, implausible = 0;
    CpuWindow cpu;
    const auto start = Clock::now();
    auto next = start;
    while (Clock::now() - start < window) {
      for (int channel = 1; channel <= kChannels; ++channel) {
        int32_t value = 0;
        const VornStatus got = UsbQm207GetValue(handle, channel, &value, 0);
        if (got == VORN_OK) {
          ++fresh;
          if (!Plausible(channel, value)) ++implausible;
        } else if (got == VORN_VALUE_NOT_NEW) {
          ++repeated;
        } else {
          ++other;
        }
      }
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
    const double seconds = MsSince(start) / 1000;
    cpu.Report((prefix + " converting, CPU").c_str());
    std::printf(
        "  %-42s %.1f new readings/s delivered (%.1f per channel), %.1f packets/s sent"
        " by the unit; %llu not new, %llu other statuses, %llu implausible values\n",
        (prefix + " readings").c_str(), static_cast<double>(fresh) / seconds,
        static_cast<double>(fresh) / seconds / kChannels,
        static_cast<double>(transport.packetsSent() - packetsBefore) / seconds,
        static_cast<unsigned long long>(repeated), static_cast<unsigned long long>(other),
        static_cast<unsigned long long>(implausible));
  }

  // GetValue back to back, channels in turn.
  {
    Series latency;
    const size_t kMaxCalls = static_cast<size_t>(std::max(100000.0, 1e6 * scale));
    latency.values.reserve(kMaxCalls);
    const auto duration = std::chrono::duration<double>(std::max(0.5, 2.0 * scale));
    const auto start = Clock::now();
    uint64_t fresh = 0;
    int channel = 1;
    while (latency.values.size() < kMaxCalls && Clock::now() - start < duration) {
      int32_t value = 0;
      const auto t = Clock::now();
      const VornStatus got = UsbQm207GetValue(handle, channel, &value, 0);
      latency.Add(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
      if (got == VORN_OK) ++fresh;
      channel = channel % kChannels + 1;
    }
    latency.Report((prefix + " GetValue, back to back").c_str(), "us");
    // What the two clock readings around each call add to those figures.
    Series clockPair;
    for (int i = 0; i < 100000; ++i) {
      const auto t = Clock::now();
      clockPair.Add(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    clockPair.Report("  (of which two clock readings)", "us");
    std::printf("  %-42s %.0f calls/s, %llu of them with a new value\n", "",
                static_cast<double>(latency.values.size()) / (MsSince(start) / 1000),
                static_cast<unsigned long long>(fresh));
  }

  // SetChannel: channel 1 changes between the two platinum types (the other three keep
  // converting). The call, the moment the unit has obeyed the new mask, and the first value
  // of the new type (a stale sample of the other type would convert far from the signal).
  // In conversion periods: the unit's conversions of channel 1 after it obeyed, up to and
  // including the one that gave the first new value (1: the first conversion counted).
  {
    Series call, obeyed, firstValue, periods;
    int lost = 0;
    const int rounds = std::max(5, static_cast<int>(20 * scale));
    for (int i = 0; i < rounds; ++i) {
      const int32_t type = i % 2 == 0 ? QM207_TYPE_PT1000 : QM207_TYPE_PT100;
      const size_t masks = transport.masksObeyed();
      const auto start = Clock::now();
      if (UsbQm207SetChannel(handle, 1, type, 4) != VORN_OK) {
        ++lost;
        continue;
      }
      call.Add(MsSince(start));
      const auto end = start + 2s;
      while (transport.masksObeyed() == masks && Clock::now() < end) {
        std::this_thread::sleep_for(100us);
      }
      if (transport.masksObeyed() == masks) {
        ++lost;
        continue;
      }
      obeyed.Add(MsSince(start));
      const uint64_t packetsAtObeyed = transport.packetsSent();
      bool got = false;
      while (!got && Clock::now() < end) {
        int32_t value = 0;
        got = UsbQm207GetValue(handle, 1, &value, 0) == VORN_OK && Plausible(1, value);
        if (!got) std::this_thread::sleep_for(200us);
      }
      if (!got) {
        ++lost;
        continue;
      }
      firstValue.Add(MsSince(start));
      const uint64_t packets = transport.packetsSent() - packetsAtObeyed;
      periods.Add(static_cast<double>((packets + kChannels - 1) / kChannels));
    }
    call.Report((prefix + " SetChannel call").c_str(), "ms");
    obeyed.Report((prefix + " SetChannel to unit obeyed").c_str(), "ms");
    firstValue.Report((prefix + " SetChannel to first new value").c_str(), "ms");
    periods.Report((prefix + " first new value after SetChannel").c_str(), "conversion periods");
    if (lost) std::printf("  %d rounds saw no change within 2 s\n", lost);
  }

  const auto start = Clock::now();
  UsbQm207CloseUnit(handle);
  std::printf("  %-42s %.3f ms (one)\n", (prefix + " CloseUnit (converting unit)").c_str(),
              MsSince(start));
}

std::array<qm207::sim::ChannelSignal, 4> Signals() {
  std::array<qm207::sim::ChannelSignal, 4> signals{};
  for (int i = 0; i < kChannels; ++i) signals[i].value = kExpected[i] / 1000.0;
  return signals;
}

// Times Enumerate over one transport and shows the first listing it gave.
void EnumerateFigures(const char *name, uint32_t transport, double scale) {
  Series enumerate;
  std::string listing;
  const int rounds = std::max(3, static_cast<int>(10 * scale));
  for (int i = 0; i < rounds; ++i) {
    char details[512] = {};
    uint32_t length = sizeof details;
    const auto start = Clock::now();
    const VornStatus status = UsbQm207Enumerate(details, &length, transport);
    enumerate.Add(MsSince(start));
    if (i == 0) listing = status == VORN_OK ? details : "status " + std::to_string(status);
  }
  std::printf("  listing: \"%s\"\n", listing.c_str());
  enumerate.Report((std::string(name) + " Enumerate").c_str(), "ms");
}

void EthernetFigures(double scale) {
  std::printf("Ethernet: one simulated unit at 127.0.0.2, conversions every 10 ms\n");
  qm207::sim::EthernetUnitConfig config;
  config.address = "127.0.0.2";
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  config.eeprom.serial = "BENCH00001";
  config.channels = Signals();
  config.conversion_interval = 10ms;
  std::unique_ptr<qm207::sim::SimulatedEthernetUnit> unit;
  {
    ThreadName sim(kSimName);
    unit = std::make_unique<qm207::sim::SimulatedEthernetUnit>(config);
  }
  setenv("QM207_DISCOVERY_PORT", std::to_string(unit->discovery_port()).c_str(), 1);
  const std::string address = unit->address_and_port();

  EnumerateFigures("Ethernet", QM207_TRANSPORT_ETHERNET, scale);

  const Transport transport{"Ethernet",
                            [&](int16_t *handle) {
                              return UsbQm207OpenUnitViaIp(handle, config.eeprom.serial.c_str(),
                                                           address.c_str());
                            },
                            [&] { return unit->observations().channel_masks.size(); },
                            [&] { return unit->observations().packets_sent; }};
  OpenCloseCycles(transport, std::max(3, static_cast<int>(12 * scale)));
  OpenUnitFigures(transport, scale);
  unit->stop();
}

void UsbFigures(double scale) {
  std::printf(
      "USB: one simulated unit behind the kernel-driver stand-in, conversions every "
      "10 ms\n");
  ScratchDir dir;
  if (dir.Path().empty()) {
    std::printf("  no scratch directory; skipped\n");
    return;
  }
  setenv("QM207_DRIVER_DIR", dir.Sub("driver").c_str(), 1);
  setenv("QM207_LOCK_DIR", dir.Sub("locks").c_str(), 1);
  // A library that does not exist: the generic back-end binds nothing, so no real bus is seen.
  setenv("QM207_LIBUSB", (dir.Path() + "/no-libusb.so").c_str(), 1);

  qm207::sim::Qm207UsbUnitConfig config;
  config.usb.serial = "BENCHUSB01";
  config.eeprom.serial = "BENCHUSB01";
  config.channels = Signals();
  config.conversion_interval = 10ms;
  std::unique_ptr<qm207::sim::KernelDriverStandIn> driver;
  std::unique_ptr<qm207::sim::SimulatedUsbQm207> unit;
  {
    ThreadName sim(kSimName);
    qm207::sim::KernelDriverStandIn::Options options;
    options.directory = dir.Path() + "/driver";
    driver = std::make_unique<qm207::sim::KernelDriverStandIn>(options);
    unit = std::make_unique<qm207::sim::SimulatedUsbQm207>(config);
    if (driver->Attach(unit->unit()) < 0) {
      std::printf("  the stand-in could not serve the unit; skipped\n");
      return;
    }
  }

  EnumerateFigures("USB", QM207_TRANSPORT_USB, scale);

  const Transport transport{
      "USB", [&](int16_t *handle) { return UsbQm207OpenUnit(handle, config.usb.serial.c_str()); },
      [&] { return unit->behaviour().Observations().channel_masks.size(); },
      [&] { return unit->behaviour().Observations().packets_sent; }};
  OpenCloseCycles(transport, std::max(3, static_cast<int>(12 * scale)));
  OpenUnitFigures(transport, scale);
  // The service goes before the unit it serves.
  driver.reset();
  unit.reset();
}

}  // namespace

int main(int argc, char **argv) {
  const double scale = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;
  // Discovery stays on loopback whatever the caller's environment says.
  setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
  unsetenv("QM207_DEBUG");
  prctl(PR_SET_NAME, kMainName, 0, 0, 0);

  std::printf(
      "library_bench, scale %.2f. Units convert 4 channels every 10 ms; while converting,\n"
      "the caller reads every channel every 10 ms. CPU: per thread, from /proc/self/task.\n",
      scale);
  const auto start = Clock::now();
  EthernetFigures(scale);
  UsbFigures(scale);
  std::printf("whole run: %.1f s\n", MsSince(start) / 1000);
  return 0;
}
