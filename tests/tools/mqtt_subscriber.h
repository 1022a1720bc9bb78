// A subscriber for tests and benchmarks, through libmosquitto: keeps every message it receives
// on a topic filter (QoS 1), in order. A named subscriber keeps its session on the broker, so it
// gets what was published while it or the broker was away; it reconnects by itself.
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qm207::test {

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
};

class MqttSubscriber {
 public:
  // `sessionName` empty: a fresh session each time, else one the broker keeps.
  MqttSubscriber(int port, const std::string &filter, const std::string &sessionName = "")
      : filter_(filter) {
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
    client_ = mosquitto_new(sessionName.empty() ? nullptr : sessionName.c_str(),
                            sessionName.empty(), this);
    mosquitto_connect_callback_set(client_, [](mosquitto *client, void *self, int code) {
      auto &subscriber = *static_cast<MqttSubscriber *>(self);
      if (code == 0) mosquitto_subscribe(client, nullptr, subscriber.filter_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto *, void *self, int, int, const int *) {
      auto &subscriber = *static_cast<MqttSubscriber *>(self);
      const std::lock_guard lock(subscriber.mutex_);
      subscriber.subscribed_ = true;
      subscriber.changed_.notify_all();
    });
    mosquitto_message_callback_set(client_, [](mosquitto *, void *self,
                                               const mosquitto_message *message) {
      auto &subscriber = *static_cast<MqttSubscriber *>(self);
      const std::lock_guard lock(subscriber.mutex_);
      subscriber.messages_.push_back({message->topic,
                                      std::string(static_cast<const char *>(message->payload),
                                                  static_cast<std::size_t>(message->payloadlen)),
                                      message->retain});
      subscriber.changed_.notify_all();
    });
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_async(client_, "127.0.0.1", port, 10);
    mosquitto_loop_start(client_);
  }
  ~MqttSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }
  MqttSubscriber(const MqttSubscriber &) = delete;
  MqttSubscriber &operator=(const MqttSubscriber &) = delete;

  // Waits (bounded) until the broker has taken the subscription.
  bool AwaitSubscribed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return subscribed_; });
  }
  // Waits (bounded) until `done` holds for the messages so far.
  bool Await(const std::function<bool(const std::vector<ReceivedMessage> &)> &done,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(messages_); });
  }
  std::vector<ReceivedMessage> messages() {
    const std::lock_guard lock(mutex_);
    return messages_;
  }
  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  std::string filter_;
  mosquitto *client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool subscribed_ = false;
  std::vector<ReceivedMessage> messages_;
};

}  // namespace qm207::test
