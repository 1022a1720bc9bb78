/*
 * Tests unit discovery on loopback: discovery by broadcast, filtering by address and port, probes
 * sent directly to one address, the FailureText failures, and the environment overrides for the
 * broadcast address and ports. Each FakeUnit runs a thread that answers every exact "fff" probe
 * with its prepared announcements, sent from its command socket. DiscoveryTest holds a probe port
 * that all fake units of a test share, and passes that port to LoopbackDiscovery. Texts renders
 * found connections as address:port/serial for comparison.
 */
#include "ip/discovery.h"

#include <gtest/gtest.h>

#include <thread>

#include "device/failure.h"
#include "fake_peer.h"
#include "platform/network_overrides.h"

namespace qm207::ip {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakePeer;
using test::ToBytes;

// Builds a valid announcement with the high byte of the port first, so 5000 gives 0x13 0x88.
// "Serial:" follows the port bytes with no space.
Bytes Announce(uint16_t port, const std::string &serial, uint8_t lock = 0) {
  Bytes out = ToBytes("QM207 Mac:");
  for (uint8_t b : {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}) out.push_back(b);
  for (char c : std::string(" Lock:")) out.push_back(static_cast<uint8_t>(c));
  out.push_back(lock);
  for (char c : std::string(" Port:")) out.push_back(static_cast<uint8_t>(c));
  out.push_back(static_cast<uint8_t>(port >> 8));
  out.push_back(static_cast<uint8_t>(port & 0xFF));
  for (char c : "Serial:" + serial) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// A hand-played unit: hears probes on the shared probe port (for the broadcast) and on its
// command socket (for a direct probe), and answers each with its announcements.
class FakeUnit {
 public:
  FakeUnit(const std::string &address, uint16_t probe_port, std::vector<Bytes> answers)
      : probes_("0.0.0.0", probe_port, true), command_(address), answers_(std::move(answers)) {
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve sees stop_ within one round of two 5 ms receives. Joining here keeps the thread from
  // outliving the sockets it uses.
  ~FakeUnit() {
    stop_ = true;
    thread_.join();
  }
  uint16_t CommandPort() const { return command_.Port(); }
  int ProbesHeard() const { return heard_; }

 private:
  void Serve() {
    while (!stop_) {
      for (FakePeer *socket : {&probes_, &command_}) {
        if (auto probe = socket->Receive(5ms)) {
          // Only the exact probe counts; anything else on either socket is ignored.
          if (probe->bytes != ToBytes("fff")) continue;
          ++heard_;
          // Answers leave from the command socket, so the discoverer sees the unit's own address
          // as sender, whichever socket heard the probe.
          for (const auto &answer : answers_) command_.SendTo(answer, probe->from);
        }
      }
    }
  }
  FakePeer probes_;
  FakePeer command_;
  std::vector<Bytes> answers_;
  // These are atomic because the test thread sets or reads them while Serve runs.
  std::atomic<bool> stop_{false};
  std::atomic<int> heard_{0};
  std::thread thread_;
};

class DiscoveryTest : public ::testing::Test {
 protected:
  // A probe port of our own: every fake unit of the test listens there with SO_REUSEADDR.
  FakePeer port_holder_{"127.255.255.255", 0, true};
  // Declared after port_holder_, so it is built with the port the holder has already bound.
  test::LoopbackDiscovery loopback_{port_holder_.Port()};
  uint16_t ProbePort() const { return port_holder_.Port(); }
};

std::vector<std::string> Texts(const ConnectionList &list) {
  std::vector<std::string> out;
  for (const auto &c : list)
    out.push_back(c->AddressText() + ":" + std::to_string(c->Port()) + "/" + c->Serial());
  return out;
}

// Unit b's locked announcement and its QM208 text are dropped. The sort is needed because the two
// units answer in no fixed order, and the port shown is the announced one.
TEST_F(DiscoveryTest, BroadcastFindsFreeUnitsAndDropsTheRest) {
  FakeUnit a("127.0.0.2", ProbePort(), {Announce(5000, "UNIT-A")});
  FakeUnit b("127.0.0.3", ProbePort(),
             {Announce(5001, "LOCKED", 1), ToBytes("QM208 Mac:"), Announce(5002, "UNIT-B")});
  auto found = DiscoverByBroadcast();
  auto texts = Texts(found);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.2:5000/UNIT-A", "127.0.0.3:5002/UNIT-B"}));
  ASSERT_FALSE(found.empty());
  // Discovery does not open the connections it finds.
  EXPECT_FALSE(found[0]->IsOpen());
  EXPECT_EQ(found[0]->Name(), "QM207");
  EXPECT_EQ(found[0]->Mac()[5], 1);
}

TEST_F(DiscoveryTest, NothingOnTheNetworkGivesAnEmptyList) {
  EXPECT_TRUE(DiscoverByBroadcast().empty());
  EXPECT_TRUE(DiscoverUnits("127.0.0.9").empty());  // no port: no direct probe
}

TEST_F(DiscoveryTest, AddressFilter) {
  FakeUnit a("127.0.0.2", ProbePort(), {Announce(5000, "A-5000"), Announce(5001, "A-5001")});
  FakeUnit b("127.0.0.3", ProbePort(), {Announce(5000, "B-5000")});
  struct Case {
    const char *address;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"127.0.0.2", {"127.0.0.2:5000/A-5000", "127.0.0.2:5001/A-5001"}},
      {"127.0.0.2:5001", {"127.0.0.2:5001/A-5001"}},
      {"127.0.0.3:5000", {"127.0.0.3:5000/B-5000"}},
      {"127.0.0.3:", {}},  // compared as it is; nothing after the colon: no probe
      {"127.0.0.4", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(Texts(DiscoverUnits(c.address)), c.found);
  }
  // With no filter, all three announcements from both units are found.
  EXPECT_EQ(DiscoverUnits(nullptr).size(), 3u);
}

// An address with a port keeps only announcements of that port under broadcast, yet this unit
// announces 0 and is still found. The answer to a direct probe is not matched against the port,
// and exactly one probe reaches the unit.
TEST_F(DiscoveryTest, DirectProbeFindsAUnitTheBroadcastMissed) {
  // This unit listens on another probe port, so only a probe sent to it reaches it.
  FakePeer other_port("127.255.255.255", 0, true);
  FakeUnit hidden("127.0.0.5", other_port.Port(), {Announce(0, "HIDDEN")});
  const std::string address = "127.0.0.5:" + std::to_string(hidden.CommandPort());
  const auto found = DiscoverUnits(address.c_str());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Serial(), "HIDDEN");
  EXPECT_EQ(hidden.ProbesHeard(), 1);
}

TEST_F(DiscoveryTest, DirectProbeFailures) {
  FakePeer other_port("127.255.255.255", 0, true);
  FakeUnit twin("127.0.0.6", other_port.Port(), {Announce(1, "ONE"), Announce(2, "TWO")});
  const std::string twin_address = "127.0.0.6:" + std::to_string(twin.CommandPort());
  struct Case {
    std::string address;
    const char *failure;
  };
  // Two answers to one direct probe raise kMultipleDevicesFound. A port above 65535, port 0 or a
  // port that is not a number raises kInvalidIpPort.
  const Case cases[] = {
      {twin_address, kMultipleDevicesFound.text},
      {"127.0.0.6:70000", kInvalidIpPort.text},
      {"127.0.0.6:0", kInvalidIpPort.text},
      {"127.0.0.6:port", kInvalidIpPort.text},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    try {
      DiscoverUnits(c.address.c_str());
      ADD_FAILURE() << "no failure";
    } catch (const FailureText &failure) {
      EXPECT_STREQ(failure.text, c.failure);
    }
  }
  // Text that is no address probes nothing and finds nothing.
  EXPECT_TRUE(DiscoverUnits("no.such.host:5000").empty());
}

// Binding port 0 lets the system pick a free port. Setting that port as discovery's local port
// makes discovery's bind fail while holder is alive.
TEST_F(DiscoveryTest, SocketAndSettingFailures) {
  const auto expect_failure = [](const char *text) {
    try {
      DiscoverByBroadcast();
      ADD_FAILURE() << "no failure";
    } catch (const FailureText &failure) {
      EXPECT_STREQ(failure.text, text);
    }
  };
  {
    // Another socket holds the local port: the bind fails.
    FakePeer holder("0.0.0.0", 0);
    const std::string port = std::to_string(holder.Port());
    test::ScopedEnv local("QM207_DISCOVERY_LOCAL_PORT", port.c_str());
    expect_failure(kSocketBindFailed.text);
  }
  // Every malformed override, including a three-part address, a name and an empty value, surfaces
  // as kBroadcastSendFailed and not as a failure of its own.
  for (const auto &[name, value] : std::vector<std::pair<const char *, const char *>>{
           {"QM207_BROADCAST_ADDRESS", "127.255.255"},
           {"QM207_BROADCAST_ADDRESS", "loopback"},
           {"QM207_DISCOVERY_PORT", "0"},
           {"QM207_DISCOVERY_PORT", "65536"},
           {"QM207_DISCOVERY_LOCAL_PORT", "-1"},
           {"QM207_DISCOVERY_LOCAL_PORT", ""}}) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    test::ScopedEnv bad(name, value);
    expect_failure(kBroadcastSendFailed.text);
  }
}

// With nothing set, the defaults are the all-ones broadcast address, probe port 23 and no local
// port.
TEST(DiscoveryOverrides, DefaultsAndValues) {
  test::ScopedEnv a("QM207_BROADCAST_ADDRESS", nullptr);
  test::ScopedEnv p("QM207_DISCOVERY_PORT", nullptr);
  test::ScopedEnv l("QM207_DISCOVERY_LOCAL_PORT", nullptr);
  auto defaults = platform::ReadDiscoveryOverrides();
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->broadcast_address, 0xFFFFFFFFu);
  EXPECT_EQ(defaults->probe_port, 23);
  EXPECT_FALSE(defaults->local_port);

  test::ScopedEnv a2("QM207_BROADCAST_ADDRESS", "127.255.255.255");
  test::ScopedEnv p2("QM207_DISCOVERY_PORT", "40023");
  test::ScopedEnv l2("QM207_DISCOVERY_LOCAL_PORT", "0");
  auto set = platform::ReadDiscoveryOverrides();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->broadcast_address, 0x7FFFFFFFu);
  EXPECT_EQ(set->probe_port, 40023);
  // A local port of 0 counts as set, which is not the same as no local port.
  EXPECT_EQ(set->local_port, 0);
}

}  // namespace
}  // namespace qm207::ip
