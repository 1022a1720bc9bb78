// The broker and how to log in to it, from the log command's --mqtt options. The password is
// never taken from the command line (other users see it there): QM207_MQTT_PASSWORD or a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "mqtt_address.h"

// The options as given.
struct MqttArguments {
  std::string address;  // empty: no publishing
  std::string user;
  std::string passwordFile;
  std::string cafile;
  long queue = 0;  // 0: not given
};

struct MqttSettings {
  MqttAddress address;
  std::string user;                     // empty: no login
  std::optional<std::string> password;  // only with a user
  std::string cafile;                   // mqtts: the CA certificates; empty: the system's
  std::size_t queueLimit = 0;           // readings of one unit that wait for the broker
};

// An hour of the application's pace (a channel every 0.8 s), whatever the channel count.
inline constexpr std::size_t kDefaultQueueLimit = 4500;

// Nothing when no broker is named. Options that need --mqtt without it, or a password file
// without a user, are usage errors; an unreadable password file is a failure.
std::optional<MqttSettings> ResolveMqttSettings(const MqttArguments &arguments);
