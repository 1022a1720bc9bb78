// The messages of one unit on their way to the broker, in order. Those handed to the MQTT
// client (in flight) stay until the broker acknowledges them, since the client sends them again
// after a reconnect; a full queue makes room by dropping the oldest that still wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct MqttMessage {
  std::string topic;
  std::string payload;
};

class MqttPublishQueue {
 public:
  explicit MqttPublishQueue(std::size_t limit) : limit_(limit) {}

  // Appends; true when the oldest waiting message was dropped to make room.
  bool Push(MqttMessage message);
  // The oldest message not yet in flight; null when none waits.
  const MqttMessage *NextWaiting() const;
  // NextWaiting() is in flight now, under the client's message id.
  void Sent(int messageId);
  // The broker acknowledged the message; false when none in flight has that id.
  bool Acknowledged(int messageId);

  std::size_t size() const { return entries_.size(); }  // waiting and in flight
  std::size_t inFlight() const { return inFlight_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  struct Entry {
    MqttMessage message;
    int messageId = 0;
  };
  std::deque<Entry> entries_;  // those in flight first, then those waiting, each in order
  std::size_t inFlight_ = 0;
  std::size_t limit_;
  std::uint64_t dropped_ = 0;
};
