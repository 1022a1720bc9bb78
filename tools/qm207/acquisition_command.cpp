#include <cstdlib>
#include <string>

#include "commands.h"
#include "duration_text.h"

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
}  // namespace

ExitStatus AcquisitionCommand(const AcquisitionArguments &arguments, bool log) {
  RunOptions options;
  options.unit = ParseUnitAddress(arguments.unit);
  options.channels = ParseChannelSpecs(arguments.channels);
  options.sixtyHertz = arguments.mains == 60;
  options.filtered = arguments.filtered;
  if (arguments.count > 0) options.count = arguments.count;
  if (!arguments.duration.empty()) {
    options.duration = ParseDuration(arguments.duration);
    if (!options.duration)
      throw UsageError("duration '" + arguments.duration +
                       "': use a positive number of seconds, or with a unit: 90s, 15m, 1.5h");
  }
  // read takes one cycle unless told otherwise; log runs until it is stopped.
  if (!log && !options.count && !options.duration) options.count = 1;
  if (log && arguments.output.empty())
    throw UsageError(std::string("qm207 log needs an output file: -o FILE (for example ") +
                     "-o run.csv or -o run.vorn)");
  options.pace = ReadPause();
  options.progress = log;
  options.summary = log;
  options.outputName = arguments.output == "-" ? std::string() : arguments.output;

  const OutputFormat format = ChooseOutputFormat(
      arguments.format.empty() && log && !arguments.output.ends_with(".vorn") ? std::string("csv")
                                                                              : arguments.format,
      options.outputName);
  StopSignal stop;
  const std::unique_ptr<ReadingOutput> output = OpenReadingOutput(format, options.outputName);
  return RunAcquisition(options, *output, stop);
}
