#include "mqtt_address.h"

#include <charconv>

#include "tool_error.h"

namespace {
ToolError BadAddress(std::string_view text, const std::string &why) {
  return UsageError("broker address '" + std::string(text) + "': " + why +
                    " (use mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX)");
}
}  // namespace

std::string MqttAddress::text() const {
  const bool bracketed = host.find(':') != std::string::npos;  // an IPv6 address
  return std::string(tls ? "mqtts://" : "mqtt://") + (bracketed ? "[" + host + "]" : host) + ":" +
         std::to_string(port) + "/" + prefix;
}

MqttAddress ParseMqttAddress(std::string_view text) {
  MqttAddress address;
  std::string_view rest = text;
  if (rest.starts_with("mqtt://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("mqtts://")) {
    rest.remove_prefix(8);
    address.tls = true;
    // mqtts changes the default port; an explicit :PORT below replaces it.
    address.port = 8883;
  } else {
    throw BadAddress(text, "it must begin with mqtt:// or mqtts://");
  }

  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) throw BadAddress(text, "the topic prefix is missing");
  std::string_view authority = rest.substr(0, slash);
  std::string_view prefix = rest.substr(slash + 1);

  std::string_view port;
  if (authority.starts_with('[')) {  // [IPv6]:PORT
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw BadAddress(text, "']' is missing");
    address.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && !authority.starts_with(':'))
      throw BadAddress(text, "only :PORT may follow the address");
    if (!authority.empty()) port = authority.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (address.host.empty()) throw BadAddress(text, "the host is missing");
  // A colon with nothing after it ("host:" or "[::1]:") also arrives here. The port is then empty,
  // from_chars fails and the address is rejected.
  if (authority.find(':') != std::string_view::npos || !port.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
      throw BadAddress(text, "the port must be a number from 1 to 65535");
    address.port = number;
  }

  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (prefix.empty()) throw BadAddress(text, "the topic prefix is missing");
  if (prefix.find_first_of("+#") != std::string_view::npos)
    throw BadAddress(text, "the topic prefix may not hold the wildcards + or #");
  address.prefix = std::string(prefix);
  return address;
}
