// For people: a header of the channels, then one aligned row per cycle; "--" where a channel
// gave no value.
#include <cstdio>

#include "output_formats.h"
#include "text_output_file.h"

namespace {
constexpr int kTimeWidth = 10;
constexpr int kColumnWidth = 22;

// Right-aligns by prepending spaces; text wider than the column gets no spaces and is not cut, so
// a long cell pushes the rest of the row to the right.
std::string Padded(const std::string &text, int width) {
  // Widths count characters: the unit texts hold one two-byte letter at most ("°").
  int shown = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "°C" is three bytes but
  // counts as two, so a 22-wide column gets 20 spaces.
  for (unsigned char c : text) shown += (c & 0xC0) != 0x80;
  return std::string(static_cast<std::size_t>(std::max(0, width - shown)), ' ') + text;
}

class TableOutput : public ReadingOutput {
 public:
  explicit TableOutput(const std::string &fileName) : file_(fileName) {}

  void Begin(const RunDescription &run) override {
    std::string line = Padded("time [s]", kTimeWidth);
    // The header lists only enabled channels, in the order RunDescription gives them.
    for (const ChannelChoice &choice : run.channels)
      if (choice.mode.enabled())
        line += Padded("CH" + std::to_string(choice.channel) + " " + std::string(choice.kind->name),
                       kColumnWidth);
    file_.Write(line + "\n");
  }

  void Cycle(const std::vector<ChannelReading> &readings) override {
    // An empty cycle writes no row at all, not even its time.
    if (readings.empty()) return;
    char time[32];
    // The row's time is the first reading's, to three decimals; the other readings of the cycle
    // are not timed separately.
    std::snprintf(time, sizeof time, "%.3f", readings.front().time);
    std::string line = Padded(time, kTimeWidth);
    for (const ChannelReading &reading : readings) {
      const std::string unit = UnitLabel(reading.channel->mode.unit);
      line += Padded(reading.value ? FormatValue(*reading.value) + (unit.empty() ? "" : " " + unit)
                                   : std::string("--"),
                     kColumnWidth);
    }
    file_.Write(line + "\n");
  }

  void Finish() override { file_.Close(); }

 private:
  TextOutputFile file_;
};
}  // namespace

std::unique_ptr<ReadingOutput> MakeTableOutput(const std::string &fileName) {
  return std::make_unique<TableOutput>(fileName);
}
