/*
 * Publishes one unit's readings to an MQTT broker at QoS 1 through a MqttPublishQueue, and keeps a
 * retained PREFIX/SERIAL/status topic at online or offline. Begin creates the client, sets a last
 * will of offline and starts libmosquitto's network thread. That thread's connect, disconnect and
 * publish callbacks share the queue and flags with Cycle and Finish under one mutex. Readings go
 * out only while connected and after online is acknowledged, at most kWindow at a time. Each
 * acknowledgement frees room for the next reading. Finish drains the queue while it keeps
 * shrinking, publishes offline, and Stop then disconnects and joins the thread.
 */
#include "mqtt_unit_output.h"

#include <mosquitto.h>

#include <chrono>
#include <cstdio>

#include "reading_json.h"
#include "tool_error.h"

namespace {
constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// Used both as the client's in-flight limit in Begin and as PublishWaiting's limit, so the two
// agree.
constexpr std::size_t kWindow = 32;  // messages in flight at once
// Waits at the end: for the queue to move on, and for the broker to take "offline".
constexpr auto kDrainStall = std::chrono::seconds(5);
constexpr auto kOfflineWait = std::chrono::seconds(5);
const std::string kOnline = "online";
const std::string kOffline = "offline";

// A serial as one topic level: the wildcards and the level separator cannot stand in it.
std::string TopicLevel(const std::string &serial) {
  // An empty serial becomes "unknown", and "A/B+1" becomes "A_B_1".
  std::string level = serial.empty() ? std::string("unknown") : serial;
  for (char &c : level)
    if (c == '/' || c == '+' || c == '#') c = '_';
  return level;
}
}  // namespace

MqttUnitOutput::MqttUnitOutput(const MqttSettings &settings)
    : settings_(settings), queue_(settings.queueLimit) {}

MqttUnitOutput::~MqttUnitOutput() {
  Stop();
}

void MqttUnitOutput::Begin(const RunDescription &run) {
  serial_ = run.serial;
  topicPrefix_ = settings_.address.prefix + "/" + TopicLevel(run.serial) + "/";
  client_ = std::make_unique<MqttClient>(settings_, MqttClientId(TopicLevel(run.serial)), this);
  mosquitto *client = client_->get();
  const std::string status = topicPrefix_ + "status";
  // Set before connecting. If the connection ends without a DISCONNECT, the broker publishes the
  // retained offline on the status topic itself.
  mosquitto_will_set(client, status.c_str(), static_cast<int>(kOffline.size()), kOffline.data(),
                     kQos, true);
  mosquitto_connect_callback_set(client, OnConnect);
  mosquitto_disconnect_callback_set(client, OnDisconnect);
  mosquitto_publish_callback_set(client, OnPublish);
  mosquitto_max_inflight_messages_set(client, kWindow);
  // Reconnect attempts start after 1 s and back off exponentially up to 10 s.
  mosquitto_reconnect_delay_set(client, 1, 10, true);
  // A failed first attempt is retried by the client's thread like a lost connection.
  const int connecting = mosquitto_connect_async(client, settings_.address.host.c_str(),
                                                 settings_.address.port, kKeepAliveSeconds);
  if (connecting != MOSQ_ERR_SUCCESS)
    std::fprintf(stderr, "qm207: unit %s: cannot reach the broker %s yet: %s; readings wait\n",
                 serial_.c_str(), settings_.address.text().c_str(),
                 MqttErrorText(connecting).c_str());
  // From here the callbacks run on the client's thread, concurrently with Cycle and Finish.
  threadRunning_ = mosquitto_loop_start(client) == MOSQ_ERR_SUCCESS;
  if (!threadRunning_) throw Failure("cannot start the MQTT client of unit " + serial_);
}

void MqttUnitOutput::Cycle(const std::vector<ChannelReading> &readings) {
  // The client's thread changes queue_ and the flags in its callbacks, so both pushing and
  // publishing happen under the lock.
  const std::lock_guard lock(mutex_);
  for (const ChannelReading &reading : readings) {
    const bool dropped =
        queue_.Push({topicPrefix_ + "ch" + std::to_string(reading.channel->channel),
                     ReadingJson(serial_, reading)});
    // dropping_ keeps this warning to one line until OnConnect clears it on the next connection.
    if (dropped && !dropping_) {
      dropping_ = true;
      std::fprintf(stderr,
                   "qm207: unit %s: %zu readings wait for the broker %s: dropping the oldest\n",
                   serial_.c_str(), settings_.queueLimit, settings_.address.text().c_str());
    }
  }
  PublishWaiting();
}

void MqttUnitOutput::PublishWaiting() {
  // Stops when disconnected, before online is acknowledged, or once kWindow messages are in
  // flight. OnPublish calls this again as acknowledgements free room.
  while (connected_ && onlineAcknowledged_ && queue_.inFlight() < kWindow) {
    const MqttMessage *message = queue_.NextWaiting();
    if (!message) return;
    int messageId = 0;
    const int result = mosquitto_publish(client_->get(), &messageId, message->topic.c_str(),
                                         static_cast<int>(message->payload.size()),
                                         message->payload.data(), kQos, false);
    if (result != MOSQ_ERR_SUCCESS) return;  // the client is reconnecting: wait for it
    queue_.Sent(messageId);
  }
}

void MqttUnitOutput::OnConnect(mosquitto *client, void *self, int code) {
  auto &output = *static_cast<MqttUnitOutput *>(self);
  const std::lock_guard lock(output.mutex_);
  if (code != 0) {
    std::fprintf(stderr, "qm207: unit %s: the broker %s refused the connection: %s\n",
                 output.serial_.c_str(), output.settings_.address.text().c_str(),
                 mosquitto_connack_string(code));
    return;
  }
  output.connected_ = true;
  // Each new connection waits for its own online acknowledgement before readings resume.
  output.onlineAcknowledged_ = false;
  if (output.lost_) {
    // Counts only drops since the last report, since droppedSaid_ holds the total already
    // reported.
    const std::uint64_t dropped = output.queue_.dropped() - output.droppedSaid_;
    std::fprintf(stderr, "qm207: unit %s: the broker %s is back; %llu reading%s dropped\n",
                 output.serial_.c_str(), output.settings_.address.text().c_str(),
                 static_cast<unsigned long long>(dropped), dropped == 1 ? " was" : "s were");
    output.droppedSaid_ = output.queue_.dropped();
  }
  output.lost_ = false;
  output.dropping_ = false;
  // Retained: a broker that restarted without its store learns it again.
  const std::string status = output.topicPrefix_ + "status";
  mosquitto_publish(client, &output.onlineId_, status.c_str(), static_cast<int>(kOnline.size()),
                    kOnline.data(), kQos, true);
  // The readings that wait follow once "online" is acknowledged: those published from inside
  // this callback, or before libmosquitto has finished taking the connection (2.0.11), can stay
  // unsent until the next reconnect, late and out of order.
}

void MqttUnitOutput::OnDisconnect(mosquitto *, void *self, int code) {
  auto &output = *static_cast<MqttUnitOutput *>(self);
  const std::lock_guard lock(output.mutex_);
  const bool wasConnected = output.connected_;
  output.connected_ = false;
  // Only an unexpected loss of a live connection is reported. Code 0 is a requested disconnect,
  // and losses during Finish are expected.
  if (code != 0 && wasConnected && !output.finishing_) {
    output.lost_ = true;
    std::fprintf(stderr, "qm207: unit %s: lost the broker %s (%s); readings wait, at most %zu\n",
                 output.serial_.c_str(), output.settings_.address.text().c_str(),
                 MqttErrorText(code).c_str(), output.settings_.queueLimit);
  }
  output.changed_.notify_all();
}

void MqttUnitOutput::OnPublish(mosquitto *, void *self, int messageId) {
  auto &output = *static_cast<MqttUnitOutput *>(self);
  const std::lock_guard lock(output.mutex_);
  // An acknowledged id is matched first against readings in flight, then against the online and
  // offline status messages.
  if (output.queue_.Acknowledged(messageId)) {
    ++output.published_;
    output.PublishWaiting();
  } else if (messageId == output.onlineId_) {
    output.onlineAcknowledged_ = true;
    output.PublishWaiting();
  } else if (messageId == output.offlineId_) {
    output.offlineAcknowledged_ = true;
  }
  output.changed_.notify_all();
}

void MqttUnitOutput::Finish() {
  if (!client_) return;
  std::unique_lock lock(mutex_);
  // Every reading first, as long as the queue keeps moving.
  for (std::size_t left = queue_.size(); left > 0; left = queue_.size()) {
    changed_.wait_for(lock, kDrainStall, [&] { return queue_.size() < left; });
    if (queue_.size() >= left) break;
  }
  // Whatever is still queued now is reported as not published.
  const std::size_t unpublished = queue_.size();
  // From here, disconnects are no longer reported as lost connections.
  finishing_ = true;
  // offline is published only while connected. Finish then waits up to 5 s for its
  // acknowledgement, or until the connection drops.
  if (connected_) {
    const std::string status = topicPrefix_ + "status";
    mosquitto_publish(client_->get(), &offlineId_, status.c_str(),
                      static_cast<int>(kOffline.size()), kOffline.data(), kQos, true);
    changed_.wait_for(lock, kOfflineWait, [&] { return offlineAcknowledged_ || !connected_; });
  }
  const std::uint64_t published = published_, dropped = queue_.dropped();
  // Unlocked before Stop, because stopping joins the client's thread, whose callbacks take this
  // same mutex.
  lock.unlock();
  Stop();

  std::string line = "qm207: unit " + serial_ + ": " + std::to_string(published) + " reading" +
                     (published == 1 ? "" : "s") + " published to " + settings_.address.text();
  if (dropped > 0) line += "; " + std::to_string(dropped) + " dropped while the broker was away";
  if (unpublished > 0)
    line += "; " + std::to_string(unpublished) + " not published (the broker was away at the end)";
  std::fprintf(stderr, "%s\n", line.c_str());
}

void MqttUnitOutput::Stop() {
  // Reached from both Finish and the destructor, and also when Begin never created a client.
  // threadRunning_ makes any later call do nothing.
  if (!client_ || !threadRunning_) return;
  mosquitto_disconnect(client_->get());
  // false lets the thread end after the disconnect instead of cancelling it; the call returns once
  // the thread is joined.
  mosquitto_loop_stop(client_->get(), false);
  threadRunning_ = false;
}
