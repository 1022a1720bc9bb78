// The Ethernet manager's keep-alive on its own, against a hand-played unit.
#include "ip/operation_manager_ip.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_peer.h"

namespace qm207 {
namespace {

using namespace std::chrono_literals;

bool AwaitStatus(const OperationManagerIp &manager, VornStatus wanted,
                 std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (manager.GetStatus() == wanted) return true;
    std::this_thread::sleep_for(5ms);
  }
  return manager.GetStatus() == wanted;
}

TEST(OperationManagerIpKeepAlive, AKeepAliveThatCannotBeSentLosesContact) {
  test::FakePeer unit("127.0.0.2");
  auto connection = std::make_unique<EthernetConnection>(
      ip::Announcement{{1, 2, 3, 4, 5, 6}, false, unit.Port(), "SER1"},
      platform::Ipv4Endpoint{0x7F000002, unit.Port()});
  ASSERT_EQ(connection->OpenSocket(), VORN_OK);
  auto timings = test::LoopbackDiscovery::FastTimings();
  timings.keep_alive_interval = 50ms;
  OperationManagerIp manager(timings);
  ASSERT_TRUE(manager.StartKeepAlive(std::move(connection)));
  // The first keep-alive goes out and is answered by nobody: lost at the second tick.
  ASSERT_TRUE(AwaitStatus(manager, VORN_COMMS_FAILED, 1s));
  EXPECT_EQ(unit.Receive(100ms).value_or(test::FakePeer::Datagram{}).bytes, test::Bytes{'4'});

  // Here the socket is gone before the first keep-alive: the failed send itself ends contact,
  // where waiting for a reply that can never come would keep the unit "alive" for good.
  auto second = std::make_unique<EthernetConnection>(
      ip::Announcement{{1, 2, 3, 4, 5, 6}, false, unit.Port(), "SER1"},
      platform::Ipv4Endpoint{0x7F000002, unit.Port()});
  ASSERT_EQ(second->OpenSocket(), VORN_OK);
  timings.keep_alive_interval = 30ms;
  OperationManagerIp failing(timings);
  ASSERT_TRUE(failing.StartKeepAlive(std::move(second)));
  failing.connection()->CloseSocket();
  EXPECT_TRUE(AwaitStatus(failing, VORN_COMMS_FAILED, 1s));
  EXPECT_EQ(failing.Stop(), VORN_OK);
}

}  // namespace
}  // namespace qm207
