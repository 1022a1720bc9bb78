/*
 * Checks the --mqtt options against each other and turns them into MqttSettings. The password is
 * read from a file or the environment only when a user name is given.
 */
#include "mqtt_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tool_error.h"

namespace {
// The file's first line, without its line end.
std::string ReadPasswordFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Failure("cannot read the password file " + path + ": " + std::strerror(errno));
  std::string password;
  // Only the first line is read, and a trailing \r from a CRLF line end is removed next. An empty
  // file gives an empty password.
  std::getline(file, password);
  if (password.ends_with('\r')) password.pop_back();
  return password;
}
}  // namespace

std::optional<MqttSettings> ResolveMqttSettings(const MqttArguments &arguments) {
  if (arguments.address.empty()) {
    // Any --mqtt-... option given without --mqtt is refused rather than silently ignored.
    if (!arguments.user.empty() || !arguments.passwordFile.empty() || !arguments.cafile.empty() ||
        arguments.queue != 0)
      throw UsageError("the --mqtt-... options need a broker: --mqtt mqtt://HOST[:PORT]/PREFIX");
    return std::nullopt;
  }
  MqttSettings settings;
  settings.address = ParseMqttAddress(arguments.address);
  if (!arguments.cafile.empty() && !settings.address.tls)
    throw UsageError("--mqtt-cafile is for a TLS broker: use mqtts://HOST[:PORT]/PREFIX");
  if (!arguments.passwordFile.empty() && arguments.user.empty())
    throw UsageError("a password needs a user name: add --mqtt-user NAME");
  settings.user = arguments.user;
  settings.cafile = arguments.cafile;
  // queue 0 means "not given", so kDefaultQueueLimit applies.
  settings.queueLimit =
      arguments.queue > 0 ? static_cast<std::size_t>(arguments.queue) : kDefaultQueueLimit;
  if (!settings.user.empty()) {
    // A password file takes precedence over QM207_MQTT_PASSWORD. With neither, password stays
    // unset and the login carries only the user name.
    if (!arguments.passwordFile.empty())
      settings.password = ReadPasswordFile(arguments.passwordFile);
    else if (const char *password = std::getenv("QM207_MQTT_PASSWORD"))
      settings.password = password;
  }
  return settings;
}
