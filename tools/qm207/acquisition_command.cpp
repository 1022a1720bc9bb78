#include <cstdlib>
#include <string>

#include "combined_output.h"
#include "commands.h"
#include "duration_text.h"
#include "mqtt_client.h"
#include "mqtt_unit_output.h"
#include "unit_runs.h"

namespace {
// The pause between two channel reads: the application's 0.8 s. QM207_READ_PAUSE_MS shortens
// it for tests of the tool against a simulated unit.
std::chrono::milliseconds ReadPause() {
  if (const char *text = std::getenv("QM207_READ_PAUSE_MS")) {
    char *end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && ms >= 0 && ms <= 800) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(800);
}

// The positional unit, then every --unit; each at most once.
std::vector<UnitAddress> ParseUnits(const AcquisitionArguments &arguments) {
  std::vector<std::string> texts = arguments.units;
  if (!arguments.unit.empty()) texts.insert(texts.begin(), arguments.unit);
  if (texts.empty()) throw UsageError("name a unit: UNIT or --unit UNIT (repeatable)");
  std::vector<UnitAddress> units;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (texts[j] == texts[i]) throw UsageError("unit " + texts[i] + " is given twice");
    units.push_back(ParseUnitAddress(texts[i]));
  }
  return units;
}
}  // namespace

ExitStatus AcquisitionCommand(const AcquisitionArguments &arguments, bool log) {
  RunOptions options;
  const std::vector<UnitAddress> units = ParseUnits(arguments);
  options.channels = ParseChannelChoices(arguments.channels);
  options.sixtyHertz = arguments.mains == 60;
  options.filtered = arguments.filtered;
  if (arguments.count > 0) options.count = arguments.count;
  if (!arguments.duration.empty()) {
    options.duration = ParseDuration(arguments.duration);
    if (!options.duration)
      throw UsageError("duration '" + arguments.duration +
                       "': use a positive number of seconds, or with a unit: 90s, 15m, 1.5h");
  }
  const std::optional<MqttSettings> mqtt = ResolveMqttSettings(arguments.mqtt);
  // read takes one cycle unless told otherwise; log runs until it is stopped.
  if (!log && !options.count && !options.duration) options.count = 1;
  if (log && arguments.output.empty() && !mqtt)
    throw UsageError(
        std::string("qm207 log needs an output file or a broker: -o FILE (for ") +
        "example -o run.csv or -o run.vorn), --mqtt mqtt://HOST[:PORT]/PREFIX or both");
  options.pace = ReadPause();
  const int unitCount = static_cast<int>(units.size());
  options.progress = log && unitCount == 1;  // one line cannot show several units
  options.summary = log;
  const std::string fileName = arguments.output == "-" ? std::string() : arguments.output;
  const OutputFormat format = ChooseOutputFormat(
      arguments.format.empty() && log && !arguments.output.ends_with(".vorn") ? std::string("csv")
                                                                              : arguments.format,
      fileName);

  // The broker takes the login before any file is emptied or unit opened.
  if (mqtt) CheckBroker(*mqtt);
  std::vector<std::unique_ptr<ReadingOutput>> files;
  // No file only where the readings go to a broker: read without -o prints them.
  if (!arguments.output.empty() || !mqtt) files = OpenReadingOutputs(format, fileName, unitCount);
  std::vector<std::unique_ptr<ReadingOutput>> outputs;
  for (int i = 0; i < unitCount; ++i) {
    std::vector<std::unique_ptr<ReadingOutput>> ofUnit;
    if (!files.empty()) ofUnit.push_back(std::move(files[static_cast<std::size_t>(i)]));
    if (mqtt) ofUnit.push_back(std::make_unique<MqttUnitOutput>(*mqtt));
    outputs.push_back(CombineOutputs(std::move(ofUnit)));
  }
  // Where the readings went, for the summary.
  options.outputName = fileName;
  if (mqtt)
    options.outputName =
        (arguments.output.empty() ? ""
                                  : (fileName.empty() ? "standard output" : fileName) + " and ") +
        mqtt->address.text();

  StopSignal stop;
  return RunUnits(options, units, outputs, stop);
}
