// The bounded, in-order queue of messages that wait for the broker.
#include "mqtt_publish_queue.h"

#include <gtest/gtest.h>

namespace {

std::string NextPayload(const MqttPublishQueue &queue) {
  return queue.NextWaiting() ? queue.NextWaiting()->payload : "none";
}

TEST(MqttPublishQueue, AFullQueueDropsTheOldestWaitingButNeverOneInFlight) {
  MqttPublishQueue queue(3);
  EXPECT_FALSE(queue.Push({"t", "1"}));
  EXPECT_FALSE(queue.Push({"t", "2"}));
  queue.Sent(101);  // "1" is in flight
  EXPECT_FALSE(queue.Push({"t", "3"}));
  EXPECT_TRUE(queue.Push({"t", "4"}));  // "2" goes, "1" is the client's now
  EXPECT_TRUE(queue.Push({"t", "5"}));  // then "3"
  EXPECT_EQ(queue.dropped(), 2u);
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(NextPayload(queue), "4");

  queue.Sent(102);
  queue.Sent(103);
  // All in flight: nothing can go, the queue outgrows its limit until acknowledgements come.
  EXPECT_FALSE(queue.Push({"t", "6"}));
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue.dropped(), 2u);
}

TEST(MqttPublishQueue, AcknowledgementsInAnyOrderFreeTheirMessagesOnly) {
  MqttPublishQueue queue(10);
  for (const char *payload : {"1", "2", "3"}) queue.Push({"t", payload});
  queue.Sent(7);
  queue.Sent(8);
  EXPECT_EQ(queue.inFlight(), 2u);
  EXPECT_FALSE(queue.Acknowledged(9));  // not ours (a status message)
  EXPECT_TRUE(queue.Acknowledged(8));
  EXPECT_FALSE(queue.Acknowledged(8));
  EXPECT_EQ(queue.inFlight(), 1u);
  EXPECT_EQ(NextPayload(queue), "3");
  EXPECT_TRUE(queue.Acknowledged(7));
  queue.Sent(9);
  EXPECT_TRUE(queue.Acknowledged(9));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(NextPayload(queue), "none");
}

}  // namespace
