/*
 * Opens the unit named on the command line and reads each library information field and the unit's
 * network settings. It prints them either as one compact JSON object or as aligned text lines. The
 * kFields table drives both forms: its order is the print order, its key names the JSON members
 * and its label starts each text line. In JSON, a field or setting that cannot be read becomes
 * null; in text it is left out.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string_view>

#include "UsbQm207.h"
#include "commands.h"
#include "unit_session.h"

namespace {
struct InfoField {
  std::uint32_t code;
  std::string_view key;    // in JSON
  std::string_view label;  // in text
};

constexpr InfoField kFields[] = {
    {QM207_INFO_LIBRARY_VERSION, "library_version", "library version"},
    {QM207_INFO_HARDWARE_VERSION, "hardware_version", "hardware version"},
    {QM207_INFO_EEPROM_VERSION, "eeprom_version", "eeprom version"},
    {QM207_INFO_TRANSPORT_NAME, "connection", "connection"},
    {QM207_INFO_SERIAL, "serial", "serial"},
    {QM207_INFO_CALIBRATION_DATE, "calibration_date", "calibration date"},
    {QM207_INFO_DRIVER_VERSION, "driver_version", "driver version"},
    {QM207_INFO_MAC_ADDRESS, "mac_address", "mac address"},
};

struct NetworkSettings {
  bool enabled = false;
  std::string address;
  std::uint16_t port = 0;
};

// The unit's network settings: a USB unit's stored ones, a network unit's address.
std::optional<NetworkSettings> Network(const UnitSession &unit) {
  std::int16_t enabled = 0;
  char address[64] = {};
  // length goes in as the buffer's size and may come back changed by the call.
  std::uint16_t length = sizeof address;
  std::uint16_t port = 0;
  if (UsbQm207IpDetails(unit.handle(), &enabled, address, &length, &port, 0) != VORN_OK)
    return std::nullopt;
  // Forces the last byte to NUL, so the copy into std::string stops inside the buffer even when
  // the call filled it completely.
  address[sizeof address - 1] = '\0';
  return NetworkSettings{enabled != 0, address, port};
}

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

ExitStatus InfoCommand(const std::string &unitText, bool json) {
  UnitSession unit(ParseUnitAddress(unitText));
  const std::optional<NetworkSettings> network = Network(unit);
  if (json) {
    QJsonObject object;
    for (const InfoField &field : kFields) {
      const std::optional<std::string> text = unit.Info(field.code);
      // A field that Info cannot read stays in the object as null, so every key of kFields is
      // present in each JSON answer.
      object[Q(field.key)] = text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue();
    }
    if (network) {
      QJsonObject settings;
      settings["enabled"] = network->enabled;
      settings["address"] = QString::fromStdString(network->address);
      settings["port"] = network->port;
      object["network"] = settings;
    } else {
      object["network"] = QJsonValue();
    }
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
  } else {
    for (const InfoField &field : kFields)
      if (const std::optional<std::string> text = unit.Info(field.code))
        std::printf("%-17s %s\n", std::string(field.label).c_str(), text->c_str());
    if (network)
      std::printf("%-17s %s %s:%u\n", "network", network->enabled ? "enabled" : "disabled",
                  network->address.c_str(), network->port);
  }
  unit.Close();
  return ExitSuccess;
}
