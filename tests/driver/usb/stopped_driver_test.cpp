// Calls on a USB unit whose driver side stopped answering (the simulator's process under
// SIGSTOP) end within bounds set by the driver's pipe time-out, shortened here to 500 ms, and
// report what the design says: lost contact (7) from GetValue, 0 from the commands, a failed
// open; and a close that waits on the unit holds up no call on another unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "usb/kernel_driver_handle.h"
#include "usb_test_support.h"

extern char **environ;

namespace qm207::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPipeTimeout = 500ms;
// Far above what any call needs with that time-out, far below the unbounded waits it replaces.
constexpr auto kBound = 5s;

class SimulatorProcess {
 public:
  explicit SimulatorProcess(const std::string &driver_dir) {
    std::vector<std::string> args{
        QM207_SIM_PROGRAM, "--units",       "0", "--usb-units", "1", "--usb-driver-dir",
        driver_dir,        "--interval-ms", "20"};
    std::vector<char *> argv;
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~SimulatorProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
};

// How long `call` took.
Clock::duration Timed(const std::function<void()> &call) {
  const auto start = Clock::now();
  call();
  return Clock::now() - start;
}

TEST(StoppedDriver, EveryCallEndsWithinItsBound) {
  ScratchDir dir;
  const std::string driver_dir = dir.Sub("driver");
  ScopedEnv driver_env("QM207_DRIVER_DIR", driver_dir);
  ScopedEnv lock_env("QM207_LOCK_DIR", dir.Sub("locks"));
  ScopedEnv libusb_env("QM207_LIBUSB", dir.Path() + "/no-libusb.so");
  KernelDriverHandle::SetPipeTimeout(kPipeTimeout);
  SimulatorProcess simulator(driver_dir);
  ASSERT_TRUE(simulator.Started());
  const std::string device_file = driver_dir + "/vornpp-0";
  for (const auto end = Clock::now() + 10s; access(device_file.c_str(), F_OK) != 0;) {
    ASSERT_LT(Clock::now(), end) << "the simulator did not come up";
    std::this_thread::sleep_for(10ms);
  }

  std::int16_t handle = 0;
  ASSERT_EQ(UsbQm207OpenUnit(&handle, nullptr), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  VornStatus status = VORN_NO_SAMPLES;
  for (const auto end = Clock::now() + 3s; status != VORN_OK && Clock::now() < end;) {
    std::this_thread::sleep_for(5ms);
    status = UsbQm207GetValue(handle, 1, &value, 0);
  }
  ASSERT_EQ(status, VORN_OK);

  simulator.Signal(SIGSTOP);
  // GetValue gives the last values only until the worker's read runs out: then lost contact.
  EXPECT_LT(
      Timed([&] {
        const auto end = Clock::now() + 2 * kBound;
        while (UsbQm207GetValue(handle, 1, &value, 0) != VORN_COMMS_FAILED && Clock::now() < end) {
          std::this_thread::sleep_for(5ms);
        }
      }),
      kBound);
  EXPECT_EQ(UsbQm207GetValue(handle, 1, &value, 0), VORN_COMMS_FAILED);
  // A command's abort, reset and send share one deadline; USB commands answer 0.
  EXPECT_LT(Timed([&] { EXPECT_EQ(UsbQm207SetChannel(handle, 2, QM207_TYPE_PT100, 4), VORN_OK); }),
            kBound);
  EXPECT_LT(Timed([&] { EXPECT_EQ(UsbQm207SetMains(handle, 1), VORN_OK); }), kBound);
  char text[16] = {};
  std::int16_t required = 0;
  EXPECT_LT(Timed([&] {
              EXPECT_EQ(UsbQm207GetUnitInfo(handle, text, sizeof text, &required,
                                            QM207_INFO_DRIVER_VERSION),
                        VORN_COMMS_FAILED);
            }),
            kBound);

  // The close waits on the unit without the library lock: a call meanwhile is not held up.
  auto closing = std::async(std::launch::async, [&] { return UsbQm207CloseUnit(handle); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(UsbQm207GetValue(0x7FFF, 1, &value, 0), VORN_UNKNOWN_HANDLE);
  EXPECT_EQ(closing.wait_for(0s), std::future_status::timeout)
      << "the close ended before the other call came through";
  ASSERT_EQ(closing.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(closing.get(), VORN_OK);

  // Opening the stopped unit fails within its bound.
  EXPECT_LT(Timed([&] { EXPECT_EQ(UsbQm207OpenUnit(&handle, nullptr), VORN_UNIT_NOT_FOUND); }),
            kBound);

  // A device file whose listener queue is full: the connect has a deadline too.
  std::vector<int> queued;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, device_file.c_str(), sizeof address.sun_path - 1);
  for (int i = 0; i < 4096; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  char details[64] = {};
  std::uint32_t length = sizeof details;
  EXPECT_LT(Timed([&] { UsbQm207Enumerate(details, &length, QM207_TRANSPORT_USB); }), kBound);
  EXPECT_STREQ(details, "");
  for (int fd : queued) close(fd);
  KernelDriverHandle::SetPipeTimeout(KernelDriverHandle::kDefaultPipeTimeout);
}

}  // namespace
}  // namespace qm207::test
