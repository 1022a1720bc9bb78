/*
 * Forms the text for each info code of an open unit from its record, its transport manager or its
 * MAC, then copies a text into a caller's buffer. UnitInfoText fills the string and CopyInfoText
 * copies it afterwards, so requiredSize reports the full length even when the buffer cuts the
 * text.
 */
#include "api/unit_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm207 {
namespace {

template <typename... Args>
std::string Format(const char *format, Args... args) {
  // The longest text formed is the MAC: 17 characters plus a NUL. snprintf cuts anything beyond
  // the 64 bytes.
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

VornStatus UnitInfoText(GenericLoggerDevice &device, std::uint32_t info, std::string &text) {
  const UnitRecord &record = device.unitRecord();
  text.clear();
  switch (info) {
    case QM207_INFO_HARDWARE_VERSION:
      // One decimal place, so a version of 2 becomes "2.0".
      text = Format("%.1f", static_cast<double>(record.hardwareVersion));
      return VORN_OK;
    case QM207_INFO_EEPROM_VERSION:
      text = Format("%d",
                    static_cast<std::int16_t>(record.eeprom.Word(EepromImage::kVersionWordOffset)));
      return VORN_OK;
    case QM207_INFO_TRANSPORT_NAME:
      text = device.manager().name();
      return VORN_OK;
    case QM207_INFO_SERIAL:
      text = record.eeprom.SerialText();
      return VORN_OK;
    case QM207_INFO_CALIBRATION_DATE:
      text = record.eeprom.CalibrationDateText();
      return VORN_OK;
    case QM207_INFO_DRIVER_VERSION: {
      std::uint16_t major = 0;
      std::uint16_t minor = 0;
      const VornStatus status = device.manager().GetDriverVersion(major, minor);
      // On failure the text stays empty, but the manager's status is still returned.
      if (status == VORN_OK) text = Format("%d.%d", major, minor);
      return status;
    }
    case QM207_INFO_MAC_ADDRESS: {
      const MacAddress &mac = device.mac();
      text =
          Format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
      return VORN_OK;
    }
    default:
      // An unknown code leaves the text empty.
      return VORN_BAD_INFO_CODE;
  }
}

void CopyInfoText(std::string_view text, char *buffer, std::int16_t textLength,
                  std::int16_t *requiredSize) {
  *requiredSize = static_cast<std::int16_t>(std::min<std::size_t>(text.size() + 1, INT16_MAX));
  if (!buffer || textLength <= 0) return;
  // With "2.0" and textLength 3, the buffer gets "2." and a NUL, while requiredSize still says 4.
  const std::size_t copied = std::min<std::size_t>(text.size(), textLength - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
}

}  // namespace qm207
