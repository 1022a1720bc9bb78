// For spreadsheets and scripts: "time_s,ch1 [°C],..." then one row per cycle, the time of the
// cycle's first reading and each channel's value (empty where the channel gave none).
#include <cstdio>

#include "output_formats.h"
#include "text_output_file.h"

namespace {
class CsvOutput : public ReadingOutput {
 public:
  explicit CsvOutput(const std::string &fileName) : file_(fileName) {}

  void Begin(const RunDescription &run) override {
    std::string line = "time_s";
    for (const ChannelChoice &choice : run.channels) {
      if (!choice.mode.enabled()) continue;
      line += ",ch" + std::to_string(choice.channel);
      const std::string unit = UnitLabel(choice.mode.unit);
      if (!unit.empty()) line += " [" + unit + "]";
      ++columns_;
    }
    file_.Write(line + "\n");
  }

  void Cycle(const std::vector<ChannelReading> &readings) override {
    if (readings.empty()) return;
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", readings.front().time);
    std::string line = time;
    for (std::size_t column = 0; column < columns_; ++column) {
      line += ',';
      if (column < readings.size() && readings[column].value)
        line += FormatValue(*readings[column].value);
    }
    file_.Write(line + "\n");
  }

  void Finish() override { file_.Close(); }

 private:
  TextOutputFile file_;
  std::size_t columns_ = 0;
};
}  // namespace

std::unique_ptr<ReadingOutput> MakeCsvOutput(const std::string &fileName) {
  return std::make_unique<CsvOutput>(fileName);
}
