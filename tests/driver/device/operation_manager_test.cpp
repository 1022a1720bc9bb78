// The operation manager on the in-memory transport: worker start and stop, the sample store,
// the command sequence and lost contact.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "device/failure.h"
#include "in_memory_manager.h"

namespace qm207 {
namespace {

using testing::InMemoryOperationManager;
using Command = InMemoryOperationManager::Command;
using namespace std::chrono_literals;

std::array<std::int32_t, 4> Words(std::int32_t n) {
  return {n, n + 1, n + 2, n + 3};
}

// A started manager converting channels 1 and 2, its command history cleared.
class ConvertingManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(manager.Start(), ManagerState::kStopped);
    ASSERT_TRUE(manager.WaitForState(ManagerState::kIdle));
    ASSERT_EQ(manager.SetParameter(kParameterConversion, 0x03), VORN_OK);
    ASSERT_TRUE(manager.WaitCommandSettled());
    manager.ClearCommands();
  }
  void Feed(int channel, std::int32_t n) { manager.FeedSample(channel, Words(n)); }

  InMemoryOperationManager manager;
};

TEST(OperationManagerLife, StartReachesIdleAndStopEndsTheWorkerWithConversionsOff) {
  InMemoryOperationManager manager;
  EXPECT_EQ(manager.GetState(), ManagerState::kStopped);
  EXPECT_NE(manager.Start(), ManagerState::kStopped);  // started or already idle
  EXPECT_TRUE(manager.WaitForState(ManagerState::kIdle));
  EXPECT_THROW(
      {
        try {
          manager.Start();
        } catch (const FailureText &failure) {
          EXPECT_STREQ(failure.text, "Thread already started.");
          throw;
        }
      },
      FailureText);

  EXPECT_EQ(manager.Stop(), VORN_OK);
  EXPECT_EQ(manager.GetState(), ManagerState::kStopped);
  EXPECT_EQ(manager.Commands(), (std::vector<Command>{{kParameterConversion, 0}}));

  // CloseUnit stops the manager and the device's destruction stops it again: the second
  // Stop finds no worker and returns at once, sending nothing.
  EXPECT_EQ(manager.Stop(), VORN_OK);
  EXPECT_EQ(manager.Commands().size(), 1u);

  // A stopped manager can be started again.
  EXPECT_NE(manager.Start(), ManagerState::kStopped);  // started or already idle
  EXPECT_EQ(manager.Stop(), VORN_OK);
}

TEST(OperationManagerLife, StopOnAManagerNeverStarted) {
  InMemoryOperationManager manager;
  EXPECT_EQ(manager.Stop(), VORN_OK);
  EXPECT_TRUE(manager.Commands().empty());
}

TEST_F(ConvertingManager, KeepsTheNewestFifteenSamplesPerChannel) {
  for (int n = 1; n <= 16; ++n) Feed(2, n);
  Feed(1, 100);
  ASSERT_TRUE(manager.WaitUntilConsumed());

  std::vector<Sample> taken;
  ASSERT_EQ(manager.TakeSamples(2, taken), VORN_OK);
  ASSERT_EQ(taken.size(), 15u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].words, Words(static_cast<std::int32_t>(i) + 2)) << i;
    EXPECT_FALSE(taken[i].handedOut);
  }
  taken.clear();
  ASSERT_EQ(manager.TakeSamples(1, taken), VORN_OK);
  EXPECT_EQ(taken, (std::vector<Sample>{{Words(100), false}}));
  taken.clear();
  EXPECT_EQ(manager.TakeSamples(3, taken), VORN_NO_SAMPLES);
  EXPECT_TRUE(taken.empty());
}

TEST_F(ConvertingManager, HandsOutSamplesWithoutRemovingThem) {
  Feed(1, 10);
  Feed(1, 20);
  ASSERT_TRUE(manager.WaitUntilConsumed());
  std::vector<Sample> first;
  ASSERT_EQ(manager.TakeSamples(1, first), VORN_OK);
  EXPECT_EQ(first, (std::vector<Sample>{{Words(10), false}, {Words(20), false}}));

  std::vector<Sample> second;
  ASSERT_EQ(manager.TakeSamples(1, second), VORN_OK);
  EXPECT_EQ(second, (std::vector<Sample>{{Words(10), true}, {Words(20), true}}));

  Feed(1, 30);
  ASSERT_TRUE(manager.WaitUntilConsumed());
  std::vector<Sample> third;
  ASSERT_EQ(manager.TakeSamples(1, third), VORN_OK);
  EXPECT_EQ(third, (std::vector<Sample>{{Words(10), true}, {Words(20), true}, {Words(30), false}}));
}

TEST_F(ConvertingManager, MalformedAndForeignPacketsStoreNothing) {
  manager.Feed({1, 2, 3});                                      // short
  manager.Feed(testing::EncodePacket({1, 2, 1, 1}, Words(5)));  // records of two channels
  ASSERT_TRUE(manager.WaitUntilConsumed());
  std::vector<Sample> taken;
  EXPECT_EQ(manager.TakeSamples(1, taken), VORN_NO_SAMPLES);
  EXPECT_EQ(manager.TakeSamples(2, taken), VORN_NO_SAMPLES);
  EXPECT_EQ(manager.GetStatus(), VORN_OK);
}

TEST_F(ConvertingManager, CommandWaitsForTheIdleWorkerThenSendsUnderTheDataLock) {
  ASSERT_TRUE(manager.WaitForState(ManagerState::kReading));
  manager.StallWorker(true);
  auto command =
      std::async(std::launch::async, [&] { return manager.SetParameter(kParameterMains, 1); });
  // While the worker is busy the command announces itself and stops conversions, but has
  // not gone out yet.
  ASSERT_TRUE(manager.WaitForCommandPending());
  EXPECT_EQ(command.wait_for(100ms), std::future_status::timeout);
  EXPECT_FALSE(manager.IsConverting());
  EXPECT_TRUE(manager.Commands().empty());

  manager.StallWorker(false);
  EXPECT_EQ(command.get(), VORN_OK);
  EXPECT_EQ(manager.Commands(), (std::vector<Command>{{kParameterMains, 1}}));
  // Mains leaves conversions as they were.
  EXPECT_TRUE(manager.IsConverting());
}

TEST_F(ConvertingManager, ConvertingFollowsTheEnabledBitsOfTheMask) {
  const struct {
    int kind;
    std::uint8_t value;
    bool converting;
  } steps[] = {
      {kParameterConversion, 0xF0, false},  // gain bits only
      {kParameterMains, 0, false},          // keeps what it found
      {kParameterConversion, 0x18, true},  {kParameterMains, 1, true},
      {kParameterConversion, 0x00, false},
  };
  for (const auto &step : steps) {
    EXPECT_EQ(manager.SetParameter(step.kind, step.value), VORN_OK);
    EXPECT_EQ(manager.IsConverting(), step.converting) << int(step.value);
    ASSERT_TRUE(manager.WaitCommandSettled());
  }
  EXPECT_EQ(manager.Commands().size(), std::size(steps));
}

TEST_F(ConvertingManager, ThePacketOfThePassACommandInterruptsIsDropped) {
  // The packet may have been converted under the old settings.
  ASSERT_TRUE(manager.WaitForState(ManagerState::kReading));
  manager.StallWorker(true);
  Feed(1, 7);
  auto command = std::async(std::launch::async,
                            [&] { return manager.SetParameter(kParameterConversion, 0x01); });
  ASSERT_TRUE(manager.WaitForCommandPending());
  manager.StallWorker(false);
  EXPECT_EQ(command.get(), VORN_OK);
  ASSERT_TRUE(manager.WaitUntilConsumed());
  std::vector<Sample> taken;
  EXPECT_EQ(manager.TakeSamples(1, taken), VORN_NO_SAMPLES);

  // The next pass stores again.
  ASSERT_TRUE(manager.WaitCommandSettled());
  Feed(1, 8);
  ASSERT_TRUE(manager.WaitUntilConsumed());
  ASSERT_EQ(manager.TakeSamples(1, taken), VORN_OK);
  EXPECT_EQ(taken, (std::vector<Sample>{{Words(8), false}}));
}

TEST_F(ConvertingManager, AWaitingCommandDoesNotSpinOnACore) {
  ASSERT_TRUE(manager.WaitForState(ManagerState::kReading));
  manager.StallWorker(true);
  auto command = std::async(std::launch::async, [&] {
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const VornStatus status = manager.SetParameter(kParameterMains, 0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const auto spent = std::chrono::seconds(after.tv_sec - before.tv_sec) +
                       std::chrono::nanoseconds(after.tv_nsec - before.tv_nsec);
    return std::make_pair(status, std::chrono::duration_cast<std::chrono::milliseconds>(spent));
  });
  std::this_thread::sleep_for(300ms);
  manager.StallWorker(false);
  const auto [status, cpu] = command.get();
  EXPECT_EQ(status, VORN_OK);
  // A waiting thread sleeps; a polling one would burn most of the 300 ms.
  EXPECT_LT(cpu, 100ms);
}

TEST_F(ConvertingManager, AWorkerThatNeverGetsIdleCountsAsLostContact) {
  manager.idleWait = 50ms;
  ASSERT_TRUE(manager.WaitForState(ManagerState::kReading));
  manager.StallWorker(true);
  EXPECT_EQ(manager.SetParameter(kParameterMains, 1), VORN_COMMS_FAILED);
  manager.StallWorker(false);
  EXPECT_EQ(manager.GetStatus(), VORN_COMMS_FAILED);
  // Nothing was sent in the middle of a pass; the ending worker stops conversions.
  EXPECT_TRUE(manager.WaitForState(ManagerState::kStopped));
  EXPECT_EQ(manager.Commands(), (std::vector<Command>{{kParameterConversion, 0}}));
}

TEST_F(ConvertingManager, AFailedSendIsStickyLostContactAndEndsTheWorker) {
  Feed(1, 1);
  ASSERT_TRUE(manager.WaitUntilConsumed());
  manager.FailSends(true);
  EXPECT_EQ(manager.SetParameter(kParameterConversion, 0x01), VORN_COMMS_FAILED);
  EXPECT_TRUE(manager.WaitForState(ManagerState::kStopped));
  EXPECT_EQ(manager.GetStatus(), VORN_COMMS_FAILED);

  manager.FailSends(false);
  // Never cleared: a later command that goes through still reports the loss, and the
  // store gives nothing.
  EXPECT_EQ(manager.SetParameter(kParameterMains, 0), VORN_COMMS_FAILED);
  std::vector<Sample> taken;
  EXPECT_EQ(manager.TakeSamples(1, taken), VORN_COMMS_FAILED);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(manager.Stop(), VORN_OK);
}

TEST_F(ConvertingManager, AReceiveFailureWhileConvertingLosesContact) {
  manager.FeedReceiveFailure();
  EXPECT_TRUE(manager.WaitForState(ManagerState::kStopped));
  EXPECT_EQ(manager.GetStatus(), VORN_COMMS_FAILED);
}

}  // namespace
}  // namespace qm207
