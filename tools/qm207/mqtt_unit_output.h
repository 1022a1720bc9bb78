// Publishes one unit's readings to the broker: each reading as its JSON object on
// PREFIX/<serial>/ch<N> with QoS 1, and PREFIX/<serial>/status retained, "online" on every
// connection and "offline" at the end, also as the connection's last will so that a logger that
// dies shows as offline. Readings wait in a bounded queue while the broker is away and follow in
// order once libmosquitto has reconnected.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "mqtt_client.h"
#include "mqtt_publish_queue.h"
#include "mqtt_settings.h"
#include "reading_output.h"

class MqttUnitOutput : public ReadingOutput {
 public:
  explicit MqttUnitOutput(const MqttSettings &settings);
  ~MqttUnitOutput() override;

  // Connects in the background; readings wait in the queue until the broker has taken the login.
  void Begin(const RunDescription &run) override;
  void Cycle(const std::vector<ChannelReading> &readings) override;
  // Waits (bounded) for the queue to empty, publishes "offline", disconnects and prints what
  // was published and dropped.
  void Finish() override;

 private:
  static void OnConnect(mosquitto *client, void *self, int code);
  static void OnDisconnect(mosquitto *client, void *self, int code);
  static void OnPublish(mosquitto *client, void *self, int messageId);

  void PublishWaiting();  // with mutex_ held
  void Stop();            // disconnects and ends the client's thread

  const MqttSettings &settings_;
  std::string serial_;
  std::string topicPrefix_;  // PREFIX/<serial>/
  std::unique_ptr<MqttClient> client_;
  bool threadRunning_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;  // a message acknowledged
  MqttPublishQueue queue_;
  bool connected_ = false;
  bool finishing_ = false;
  bool lost_ = false;      // the connection broke; said once, and again when it is back
  bool dropping_ = false;  // dropped since the broker went away; said once
  std::uint64_t published_ = 0;
  std::uint64_t droppedSaid_ = 0;
  int onlineId_ = -1;  // the message id of the latest "online"
  bool onlineAcknowledged_ = false;  // readings go out only after it, on each connection
  int offlineId_ = -1;  // the message id of the final "offline"
  bool offlineAcknowledged_ = false;
};
