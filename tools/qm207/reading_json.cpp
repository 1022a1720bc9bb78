/*
 * Turns one reading into a compact single-line JSON object, giving the time both as UTC wall-clock
 * text and as seconds into the run.
 */
#include "reading_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "status_text.h"

namespace {
// UTC in ISO 8601 to the millisecond: "2024-05-01T10:11:12.345Z".
QString UtcText(std::chrono::system_clock::time_point at) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // Rounds toward minus infinity so the milliseconds below stay in 0..999 before 1970: ms = -1
  // gives seconds -1 and 999 ms, where plain division would give 0 and -1.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms - static_cast<long long>(seconds) * 1000));
  return QString::fromLatin1(text);
}
}  // namespace

std::string ReadingJson(const std::string &serial, const ChannelReading &reading) {
  QJsonObject object;
  object["time"] = UtcText(reading.at);
  // Rounded to the millisecond: 3.20049 s becomes 3.2.
  object["time_s"] = std::round(reading.time * 1000) / 1000;
  object["serial"] = QString::fromStdString(serial);
  object["channel"] = reading.channel->channel;
  object["mode"] = QString::fromUtf8(reading.channel->kind->name.data(),
                                     static_cast<qsizetype>(reading.channel->kind->name.size()));
  // A reading without a value becomes JSON null, so the key is present in every object.
  object["value"] = reading.value ? QJsonValue(*reading.value) : QJsonValue();
  object["unit"] = QString::fromStdString(UnitLabel(reading.channel->mode.unit));
  object["status"] = static_cast<qint64>(reading.status);
  object["status_name"] = QString::fromStdString(StatusName(reading.status));
  // QJsonObject keeps its keys sorted, so the text lists them alphabetically, whatever order they
  // were set in.
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
