// Where readings are published: "mqtt://HOST[:PORT]/PREFIX", or "mqtts://" for TLS.
#pragma once

#include <string>
#include <string_view>

struct MqttAddress {
  bool tls = false;
  std::string host;
  int port = 1883;     // 8883 for mqtts
  std::string prefix;  // the topics' first levels, without a trailing '/'

  // "mqtt://HOST:PORT/PREFIX", for messages.
  std::string text() const;
};

// Throws a usage ToolError, with the right form in its message, for anything else.
MqttAddress ParseMqttAddress(std::string_view text);
