/*
 * Wraps libmosquitto client creation, login and TLS set-up in MqttClient. CheckBroker uses one
 * such client for a single blocking connect, waiting for the broker's answer before any publishing
 * starts. The library is initialised once per process on first use and cleaned up at exit. The
 * owner pointer handed to the constructor reaches the callbacks, which is how CheckBroker's
 * connect callback fills the Answer on its stack. Every failure becomes a Failure naming the
 * broker and the cause.
 */
#include "mqtt_client.h"

#include <mosquitto.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "tool_error.h"

namespace {
// libmosquitto is set up once, before the first client (its set-up is not thread-safe).
void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    mosquitto_lib_init();
    std::atexit([] { mosquitto_lib_cleanup(); });
  });
}
}  // namespace

std::string MqttErrorText(int result) {
  // MOSQ_ERR_ERRNO means the cause is in errno, so the system's text is used instead of
  // libmosquitto's.
  if (result == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(result);
}

std::string MqttClientId(const std::string &name) {
  char host[64] = {};
  // Passing one byte less than the buffer keeps its last zero byte, so a truncated name is still
  // terminated. If the call fails, "host" stands in.
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "host");
  return "qm207-" + std::string(host) + "-" + std::to_string(getpid()) + "-" + name;
}

MqttClient::MqttClient(const MqttSettings &settings, const std::string &clientId, void *owner) {
  InitialiseLibrary();
  // The second argument asks for a clean session.
  client_ = mosquitto_new(clientId.c_str(), true, owner);
  if (!client_) throw Failure("cannot create an MQTT client: " + MqttErrorText(MOSQ_ERR_ERRNO));
  if (!settings.user.empty()) {
    const int result = mosquitto_username_pw_set(
        client_, settings.user.c_str(), settings.password ? settings.password->c_str() : nullptr);
    if (result != MOSQ_ERR_SUCCESS)
      throw Failure("the MQTT user name cannot be used: " + MqttErrorText(result));
  }
  if (settings.address.tls) {
    const bool ownCa = !settings.cafile.empty();
    // libmosquitto names only its own argument check when the file is missing or unreadable.
    if (ownCa && access(settings.cafile.c_str(), R_OK) != 0)
      throw Failure("cannot read the CA certificates " + settings.cafile + ": " +
                    std::strerror(errno));
    // Without a CA file of its own, the client verifies the broker against the CA directory
    // /etc/ssl/certs.
    const int result =
        mosquitto_tls_set(client_, ownCa ? settings.cafile.c_str() : nullptr,
                          ownCa ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS)
      throw Failure("cannot use the CA certificates " +
                    (ownCa ? settings.cafile : std::string("/etc/ssl/certs")) + ": " +
                    MqttErrorText(result));
  }
}

MqttClient::~MqttClient() {
  mosquitto_destroy(client_);
}

void CheckBroker(const MqttSettings &settings) {
  struct Answer {
    bool received = false;
    int code = 0;
  } answer;
  MqttClient client(settings, MqttClientId("check"), &answer);
  // The callback runs inside mosquitto_loop on this thread and records the broker's CONNACK code
  // in answer.
  mosquitto_connect_callback_set(client.get(), [](mosquitto *, void *owner, int code) {
    static_cast<Answer *>(owner)->received = true;
    static_cast<Answer *>(owner)->code = code;
  });
  const std::string broker = settings.address.text();
  // libmosquitto says only "A TLS error occurred", during the connect or right after it.
  const auto tlsFailure = [&] {
    return Failure("cannot set up TLS with the broker " + broker +
                   ": its certificate was refused (check that --mqtt-cafile names the authority "
                   "that signed it and that it is made out to " +
                   settings.address.host + "), or that port does not speak TLS");
  };
  // The last argument, 30, is the keep-alive in seconds.
  const int connected =
      mosquitto_connect(client.get(), settings.address.host.c_str(), settings.address.port, 30);
  if (connected == MOSQ_ERR_TLS) throw tlsFailure();
  if (connected == MOSQ_ERR_EAI)  // libmosquitto's text is "Lookup error."
    throw Failure("cannot reach the broker " + broker + ": its host name " + settings.address.host +
                  " could not be looked up");
  if (connected != MOSQ_ERR_SUCCESS)
    throw Failure("cannot reach the broker " + broker + ": " + MqttErrorText(connected));

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Runs the network loop in 100 ms steps until the connect callback has fired or 10 s have
  // passed. Loop errors count only while no answer has arrived.
  while (!answer.received && std::chrono::steady_clock::now() < end) {
    const int result = mosquitto_loop(client.get(), 100, 1);
    if (result == MOSQ_ERR_TLS && !answer.received) throw tlsFailure();
    if (result != MOSQ_ERR_SUCCESS && !answer.received)
      throw Failure("the broker " + broker + " closed the connection: " + MqttErrorText(result));
  }
  if (!answer.received) throw Failure("the broker " + broker + " did not answer within 10 s");
  // A nonzero CONNACK code is a refusal; mosquitto_connack_string gives its text.
  if (answer.code != 0) {
    const bool login =
        answer.code == 4 || answer.code == 5;  // bad user name or password; not authorised
    throw Failure("the broker " + broker +
                  " refused the connection: " + mosquitto_connack_string(answer.code) +
                  (login ? " (check --mqtt-user and the password)" : ""));
  }
  // The connection served only as a check, so it is closed here; the client itself is destroyed
  // when the function returns.
  mosquitto_disconnect(client.get());
  mosquitto_loop(client.get(), 100, 1);  // lets the disconnect leave
}
