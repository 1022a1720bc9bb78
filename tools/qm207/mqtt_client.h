// A libmosquitto client set up for the broker of the settings (login, TLS), and the check that
// the broker takes the login before any unit is opened.
#pragma once

#include <string>

#include "mqtt_settings.h"

struct mosquitto;

class MqttClient {
 public:
  // Not yet connected; `owner` is handed to the callbacks. Throws a ToolError.
  MqttClient(const MqttSettings &settings, const std::string &clientId, void *owner);
  ~MqttClient();
  MqttClient(const MqttClient &) = delete;
  MqttClient &operator=(const MqttClient &) = delete;

  mosquitto *get() const { return client_; }

 private:
  mosquitto *client_ = nullptr;
};

// "qm207-HOST-PID-NAME": unique on the broker for each unit of each logger.
std::string MqttClientId(const std::string &name);
// The text of a libmosquitto result ("Lookup error.", the system's for MOSQ_ERR_ERRNO).
std::string MqttErrorText(int result);

// Connects once and waits (at most 10 s) for the broker's answer; throws a Failure that says
// why when the broker cannot be reached or refuses the login.
void CheckBroker(const MqttSettings &settings);
