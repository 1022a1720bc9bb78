// For programs: one JSON object per reading, a cycle's readings flushed together.
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "output_formats.h"
#include "status_text.h"
#include "text_output_file.h"

namespace {
// Writes each reading as a compact JSON object on its own line. The serial is taken in Begin, so
// Begin has to run before the first Cycle.
class JsonLinesOutput : public ReadingOutput {
 public:
  explicit JsonLinesOutput(const std::string &fileName) : file_(fileName) {}

  void Begin(const RunDescription &run) override { serial_ = QString::fromStdString(run.serial); }

  void Cycle(const std::vector<ChannelReading> &readings) override {
    std::string lines;
    for (const ChannelReading &reading : readings) {
      QJsonObject object;
      // Rounds the time to milliseconds: 12.34567 s becomes 12.346.
      object["time_s"] = std::round(reading.time * 1000) / 1000;
      object["serial"] = serial_;
      object["channel"] = reading.channel->channel;
      object["mode"] =
          QString::fromUtf8(reading.channel->kind->name.data(),
                            static_cast<qsizetype>(reading.channel->kind->name.size()));
      // A reading without a value is written as null, so every line carries the same keys.
      object["value"] = reading.value ? QJsonValue(*reading.value) : QJsonValue();
      object["unit"] = QString::fromStdString(UnitLabel(reading.channel->mode.unit));
      object["status"] = static_cast<qint64>(reading.status);
      object["status_name"] = QString::fromStdString(StatusName(reading.status));
      lines += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    // All lines of the cycle reach the file in a single Write call.
    file_.Write(lines);
  }

  void Finish() override { file_.Close(); }

 private:
  TextOutputFile file_;
  QString serial_;
};
}  // namespace

std::unique_ptr<ReadingOutput> MakeJsonLinesOutput(const std::string &fileName) {
  return std::make_unique<JsonLinesOutput>(fileName);
}
