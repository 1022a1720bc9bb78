// Discovery with the true defaults (probe broadcast to 255.255.255.255, port 23) against a
// simulated unit holding port 23. Such a broadcast must never leave this machine, so the
// test runs itself again inside a private network namespace that it makes, where only a
// loopback interface exists; where no namespace can be made it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "UsbQm207.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "fake_peer.h"

extern char **environ;

namespace qm207::test {
namespace {

using namespace std::chrono_literals;

constexpr char kInsideVariable[] = "QM207_TEST_PRIVATE_NETNS";
constexpr char kOuterNamespaceVariable[] = "QM207_TEST_OUTER_NETNS";
// A copy of this program that an unprivileged user may run.
constexpr char kCopyVariable[] = "QM207_TEST_PROGRAM_COPY";
constexpr char kNamespaceSetup[] =
    "ip link set lo up && "
    "ip route add broadcast 255.255.255.255 dev lo table local src 127.0.0.1 && "
    "exec \"$0\" --gtest_filter=\"$1\"";

std::string NetworkNamespaceId() {
  struct stat info {};
  if (stat("/proc/self/ns/net", &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// This test program's own file.
std::string SelfPath() {
  char path[4096] = {};
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : "";
}

struct Outcome {
  int status = -1;  // exit status, 128 + signal, or -1 when it had to be killed
  std::string output;
};

// Runs argv with output on one pipe, for at most `limit`.
Outcome RunProgram(const std::vector<std::string> &arguments, std::chrono::milliseconds limit) {
  Outcome outcome;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  std::vector<std::string> copy = arguments;
  std::vector<char *> argv;
  for (auto &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    outcome.output = "cannot start " + arguments[0];
    return outcome;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd entry{pipe_ends[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      outcome.output += "\n(killed: took too long)";
      break;
    }
    char buffer[4096];
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;  // every writer has gone
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (outcome.output.find("(killed") == std::string::npos) {
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return outcome;
}

TEST(PrivateNetwork, DiscoveryWithTheTrueDefaultsInsideANamespace) {
  if (std::getenv(kInsideVariable)) GTEST_SKIP() << "runs only outside";
  const Outcome can = RunProgram({"unshare", "--net", "true"}, 10s);
  if (can.status != 0) {
    GTEST_SKIP() << "no private network namespace can be made here (unshare --net needs root or "
                    "user namespaces), so discovery with the true defaults is not tested: "
                 << can.output;
  }
  setenv(kInsideVariable, "1", 1);
  setenv(kOuterNamespaceVariable, NetworkNamespaceId().c_str(), 1);
  const Outcome inside = RunProgram(
      {"unshare", "--net", "sh", "-c", kNamespaceSetup, SelfPath(), "PrivateNetworkInside.*"}, 60s);
  unsetenv(kInsideVariable);
  unsetenv(kOuterNamespaceVariable);
  EXPECT_EQ(inside.status, 0) << inside.output;
  EXPECT_NE(inside.output.find("[  PASSED  ] 1 test"), std::string::npos) << inside.output;
}

// Only ever run by the test above, inside the namespace it made.
TEST(PrivateNetworkInside, FindsOpensAndReadsTheUnit) {
  const char *outer = std::getenv(kOuterNamespaceVariable);
  if (!std::getenv(kInsideVariable) || !outer) GTEST_SKIP() << "runs only inside a namespace";
  // Never broadcast from the machine's own namespace.
  ASSERT_NE(NetworkNamespaceId(), outer) << "not inside a private network namespace";

  // The unit with its usual settings: command port 5000, probes heard on port 23 of every address.
  sim::EthernetUnitConfig config;
  config.address = "127.0.0.2";
  config.eeprom.serial = "NS00000001";
  config.conversion_interval = 20ms;
  sim::SimulatedEthernetUnit unit(config);

  ScopedEnv address("QM207_BROADCAST_ADDRESS", nullptr);
  ScopedEnv port("QM207_DISCOVERY_PORT", nullptr);
  char details[256] = {};
  std::uint32_t length = sizeof details;
  {
    // By default the local port is the probe port, which the unit holds on this host.
    ScopedEnv local("QM207_DISCOVERY_LOCAL_PORT", nullptr);
    EXPECT_EQ(UsbQm207Enumerate(details, &length, QM207_TRANSPORT_ETHERNET), VORN_SOCKET_FAILED);
    EXPECT_EQ(unit.observations().probes_answered, 0u);
  }
  ScopedEnv local("QM207_DISCOVERY_LOCAL_PORT", "0");
  length = sizeof details;
  ASSERT_EQ(UsbQm207Enumerate(details, &length, QM207_TRANSPORT_ETHERNET), VORN_OK);
  EXPECT_STREQ(details, "IP:NS00000001[127.0.0.2:5000:]");
  EXPECT_EQ(length, std::strlen(details));

  std::int16_t handle = 0;
  ASSERT_EQ(UsbQm207OpenUnitViaIp(&handle, "NS00000001", "127.0.0.2:5000"), VORN_OK);
  EXPECT_EQ(handle, 0x6000);
  ASSERT_EQ(UsbQm207SetMains(handle, 0), VORN_OK);
  ASSERT_EQ(UsbQm207SetChannel(handle, 1, QM207_TYPE_PT100, 4), VORN_OK);
  std::int32_t value = 0;
  VornStatus status = VORN_NO_SAMPLES;
  for (int i = 0; i < 200 && status == VORN_NO_SAMPLES; ++i) {
    std::this_thread::sleep_for(10ms);
    status = UsbQm207GetValue(handle, 1, &value, 0);
  }
  EXPECT_EQ(status, VORN_OK);
  EXPECT_EQ(value, 25000);
  EXPECT_EQ(UsbQm207CloseUnit(handle), VORN_OK);
  EXPECT_TRUE(unit.wait_until([](const auto &o) { return o.unlocks == 1; }, 1s));
}

// The true defaults for a user who may not bind port 23: discovery probes from a port the
// system chooses, and so does a direct probe to a unit whose port is below 1024. Run as the
// user "nobody" (setpriv) inside a private network namespace; the units, bound to ports 23
// and 80, are served by the privileged part of the test.
TEST(PrivateNetwork, AnUnprivilegedUserFindsAndOpensUnits) {
  if (std::getenv(kInsideVariable)) GTEST_SKIP() << "runs only outside";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the namespace and to change user";
  const Outcome can = RunProgram({"unshare", "--net", "setpriv", "--version"}, 10s);
  if (can.status != 0) {
    GTEST_SKIP() << "no private network namespace or no setpriv here, so discovery by an "
                    "unprivileged user is not tested: "
                 << can.output;
  }
  // A copy of this program where every user may run it.
  char pattern[] = "/tmp/qm207-unprivileged-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, copy = dir + "/private_network_test";
  std::filesystem::copy_file(SelfPath(), copy);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(copy, std::filesystem::perms(0755));

  setenv(kInsideVariable, "1", 1);
  setenv(kOuterNamespaceVariable, NetworkNamespaceId().c_str(), 1);
  setenv(kCopyVariable, copy.c_str(), 1);
  const Outcome inside = RunProgram({"unshare", "--net", "sh", "-c", kNamespaceSetup, copy,
                                     "PrivateNetworkUnprivileged.ServesUnits"},
                                    60s);
  unsetenv(kInsideVariable);
  unsetenv(kOuterNamespaceVariable);
  unsetenv(kCopyVariable);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(inside.status, 0) << inside.output;
  EXPECT_NE(inside.output.find("[  PASSED  ] 1 test"), std::string::npos) << inside.output;
}

// Inside the namespace, as root: serves the units and runs the library's part as "nobody".
TEST(PrivateNetworkUnprivileged, ServesUnits) {
  const char *outer = std::getenv(kOuterNamespaceVariable);
  const char *copy = std::getenv(kCopyVariable);
  if (!std::getenv(kInsideVariable) || !outer || !copy) GTEST_SKIP() << "runs only inside";
  ASSERT_NE(NetworkNamespaceId(), outer) << "not inside a private network namespace";
  // Found by the broadcast: probes heard on port 23, commands on port 5000.
  sim::EthernetUnitConfig found;
  found.address = "127.0.0.2";
  found.eeprom.serial = "NS00000001";
  sim::SimulatedEthernetUnit broadcast_unit(found);
  // Found only by a direct probe to its port 80.
  sim::EthernetUnitConfig direct;
  direct.address = "127.0.0.3";
  direct.command_port = 80;
  direct.discovery_port = 0;
  direct.broadcast_addresses = {};
  direct.eeprom.serial = "NS00000002";
  sim::SimulatedEthernetUnit direct_unit(direct);

  ScopedEnv debug("QM207_DEBUG", "1");
  const Outcome library =
      RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy,
                  "--gtest_filter=PrivateNetworkUnprivileged.UsesTheLibrary"},
                 30s);
  EXPECT_EQ(library.status, 0) << library.output;
  EXPECT_NE(library.output.find("[  PASSED  ] 1 test"), std::string::npos) << library.output;
  EXPECT_NE(library.output.find("no privilege to bind local port 23"), std::string::npos)
      << library.output;
  EXPECT_NE(library.output.find("no privilege to bind local port 80"), std::string::npos)
      << library.output;
  // The close is a datagram: the unit may take it in a moment after the program has ended.
  EXPECT_TRUE(direct_unit.wait_until([](const auto &o) { return o.unlocks == 1; }, 2s))
      << direct_unit.observations().unlocks << " unlocks";
}

// Inside the namespace, as "nobody", with the true defaults.
TEST(PrivateNetworkUnprivileged, UsesTheLibrary) {
  const char *outer = std::getenv(kOuterNamespaceVariable);
  if (!std::getenv(kInsideVariable) || !outer) GTEST_SKIP() << "runs only inside";
  ASSERT_NE(NetworkNamespaceId(), outer) << "not inside a private network namespace";
  ASSERT_NE(geteuid(), 0u) << "meant for an unprivileged user";
  ScopedEnv address("QM207_BROADCAST_ADDRESS", nullptr);
  ScopedEnv port("QM207_DISCOVERY_PORT", nullptr);
  ScopedEnv local("QM207_DISCOVERY_LOCAL_PORT", nullptr);

  char details[256] = {};
  std::uint32_t length = sizeof details;
  ASSERT_EQ(UsbQm207Enumerate(details, &length, QM207_TRANSPORT_ETHERNET), VORN_OK);
  EXPECT_STREQ(details, "IP:NS00000001[127.0.0.2:5000:]");

  std::int16_t handle = 0;
  ASSERT_EQ(UsbQm207OpenUnitViaIp(&handle, nullptr, "127.0.0.3:80"), VORN_OK);
  EXPECT_EQ(UsbQm207CloseUnit(handle), VORN_OK);
}

}  // namespace
}  // namespace qm207::test
