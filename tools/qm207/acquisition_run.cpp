/*
 * RunAcquisition opens the unit through UnitSession, has Configure send the mains frequency and
 * every channel choice, and gives the RunDescription from Describe to output.Begin. It then reads
 * the enabled channels in channel order, one per pace, with stop.Pause both waiting and reporting
 * a stop, and hands each cycle to output.Cycle and the progress line. The run ends on the count,
 * the duration, a stop, a status other than a value or VORN_NO_SAMPLES, or a ToolError from the
 * output. The unit is closed before output.Finish, and the summary and failure go to standard
 * error.
 */
#include "acquisition_run.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "UsbQm207.h"
#include "measure/reading_conversion.h"
#include "progress_line.h"
#include "status_text.h"
#include "unit_session.h"

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Mains comes first, then each choice in the order given, off choices included; the first status
// the unit refuses throws, and the channels after it are not set.
void Configure(UnitSession &unit, const RunOptions &options) {
  const VornStatus mains = UsbQm207SetMains(unit.handle(), options.sixtyHertz ? 1 : 0);
  if (mains != VORN_OK)
    throw Failure("unit " + unit.name() +
                  ": setting the mains frequency failed: " + DescribeStatus(mains));
  for (const ChannelChoice &choice : options.channels) {
    const VornStatus status =
        UsbQm207SetChannel(unit.handle(), choice.channel, choice.mode.type, choice.mode.wires);
    if (status != VORN_OK)
      throw Failure("unit " + unit.name() + ": setting channel " + std::to_string(choice.channel) +
                    " to " + std::string(choice.kind->name) + " failed: " + DescribeStatus(status));
  }
}

// Each of the four slots starts as off with 0 wires and is overwritten by the user's choice. Only
// enabled choices become run.channels, sorted so that "-c 3=... -c 1=..." reads channel 1 first. A
// missing serial or transport name becomes an empty string.
RunDescription Describe(const UnitSession &unit, const RunOptions &options) {
  RunDescription run;
  run.serial = unit.Info(QM207_INFO_SERIAL).value_or("");
  run.variant = unit.Info(QM207_INFO_TRANSPORT_NAME).value_or("");
  const ChannelModeKind &off = *FindChannelModeKind("off");
  for (int channel = 1; channel <= 4; ++channel)
    run.modes[static_cast<std::size_t>(channel - 1)] = MakeChannelMode(off, channel, 0);
  for (const ChannelChoice &choice : options.channels) {
    run.modes[static_cast<std::size_t>(choice.channel - 1)] = choice.mode;
    if (choice.mode.enabled()) run.channels.push_back(choice);
  }
  std::sort(run.channels.begin(), run.channels.end(),
            [](const ChannelChoice &a, const ChannelChoice &b) { return a.channel < b.channel; });
  return run;
}

// A reading that carries a value: a fresh one, or the last one again.
bool Delivered(VornStatus status) {
  return status == VORN_OK || status == VORN_VALUE_NOT_NEW;
}
}  // namespace

ExitStatus RunAcquisition(const RunOptions &options, ReadingOutput &output,
                          const StopSignal &stop) {
  UnitSession unit(options.unit);
  Configure(unit, options);
  const RunDescription run = Describe(unit, options);
  output.Begin(run);

  ProgressLine progress(options.progress);
  long cycles = 0;
  std::string failure;  // why the run ended early, when it did
  bool outputClosed = false;
  const Clock::time_point begun = Clock::now();
  Clock::time_point first{};
  // Without a count this is never true, so only the duration or a stop ends the loop.
  const auto enoughCycles = [&] { return options.count && cycles >= *options.count; };
  // first is only set at the first read, and cycles > 0 keeps the zero time point out of the test.
  // ahead asks whether the duration will have passed by the next read: with 10 s, a pace of 800 ms
  // and the last channel read 9.3 s after first, 9.3 + 0.8 = 10.1 >= 10, so that cycle is the
  // last.
  const auto pastDuration = [&](std::chrono::milliseconds ahead) {
    return options.duration && cycles > 0 && Clock::now() + ahead - first >= *options.duration;
  };

  // Like the application's first tick, the first cycle comes one cycle period after the
  // channels were set, when the unit has converted each of them.
  bool running = stop.Pause(options.pace * static_cast<long>(run.channels.size()));
  // Settled at the final read, so the loop ends without the pause that would otherwise follow it.
  bool lastCycleDone = false;  // decided at its last read, which skips the pause after it
  try {
    while (running && !lastCycleDone && !enoughCycles() &&
           !pastDuration(std::chrono::milliseconds(0))) {
      std::vector<ChannelReading> readings;
      // A false result from stop.Pause ends this loop at once, leaving a shorter cycle.
      for (std::size_t i = 0; i < run.channels.size() && running; ++i) {
        const ChannelChoice &choice = run.channels[i];
        std::int32_t raw = 0;
        const VornStatus status =
            UsbQm207GetValue(unit.handle(), choice.channel, &raw, options.filtered ? 1 : 0);
        // Times count from the first read of the first cycle, so the first row has time 0.
        if (cycles == 0 && i == 0) first = Clock::now();
        ChannelReading reading{&choice, SecondsSince(first), status, std::nullopt,
                               std::chrono::system_clock::now()};
        // VORN_NO_SAMPLES leaves the value empty and is recorded, but it does not end the run.
        if (Delivered(status)) reading.value = ConvertReading(raw, choice.mode);
        readings.push_back(reading);
        if (!Delivered(status) && status != VORN_NO_SAMPLES) {
          failure = "unit " + unit.name() + " lost on channel " + std::to_string(choice.channel) +
                    ": " + DescribeStatus(status);
          running = false;
          break;
        }
        // With a count of 3, the third cycle has cycles == 2 at its last channel, and 2 + 1 >= 3
        // makes it the last.
        const bool lastOfRun =
            i + 1 == run.channels.size() &&
            ((options.count && cycles + 1 >= *options.count) || pastDuration(options.pace));
        if (lastOfRun)
          lastCycleDone = true;
        else
          running = stop.Pause(options.pace);
      }
      // A cycle cut short by a stop or a lost unit is still written, together with the failing
      // reading.
      output.Cycle(readings);
      ++cycles;
      progress.Show(SecondsSince(first), cycles, readings);
    }
  } catch (const OutputClosed &) {
    // The output has already gone, so Finish is skipped and the run is not called a failure.
    outputClosed = true;
  } catch (const ToolError &error) {
    failure = error.what();
  }
  // The unit is given back before Finish, so it is released even when Finish throws.
  progress.Clear();
  unit.Close();
  try {
    if (!outputClosed) output.Finish();
  } catch (const ToolError &error) {
    // A Finish failure is only reported when nothing else ended the run.
    if (failure.empty()) failure = error.what();
  }

  // After a normal end, the summary only appears when it was asked for (log).
  if (!failure.empty() || stop.requested() || options.summary) {
    const std::string where = options.outputName.empty() ? "standard output" : options.outputName;
    std::fprintf(stderr, "qm207: %ld cycle%s in %.1f s written to %s%s; unit %s closed\n", cycles,
                 cycles == 1 ? "" : "s", SecondsSince(begun), where.c_str(),
                 stop.requested() ? (" (stopped by " + stop.name() + ")").c_str() : "",
                 options.unit.text().c_str());
  }
  // Only a failure changes the exit status; a stop still exits with success.
  if (!failure.empty()) {
    std::fprintf(stderr, "qm207: %s\n", failure.c_str());
    return ExitFailure;
  }
  return ExitSuccess;
}
