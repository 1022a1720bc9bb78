#include "mqtt_publish_queue.h"

#include <algorithm>
#include <iterator>

bool MqttPublishQueue::Push(MqttMessage message) {
  bool dropped = false;
  // Messages in flight cannot be called back: with all of them in flight the queue grows past
  // its limit by at most the client's window.
  if (entries_.size() >= limit_ && entries_.size() > inFlight_) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
    ++dropped_;
    dropped = true;
  }
  entries_.push_back({std::move(message), 0});
  return dropped;
}

const MqttMessage *MqttPublishQueue::NextWaiting() const {
  return inFlight_ < entries_.size() ? &entries_[inFlight_].message : nullptr;
}

void MqttPublishQueue::Sent(int messageId) {
  if (inFlight_ < entries_.size()) entries_[inFlight_++].messageId = messageId;
}

bool MqttPublishQueue::Acknowledged(int messageId) {
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_);
  const auto found = std::find_if(entries_.begin(), end,
                                  [&](const Entry &entry) { return entry.messageId == messageId; });
  if (found == end) return false;
  entries_.erase(found);
  --inFlight_;
  return true;
}
