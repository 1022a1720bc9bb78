// The read and log commands: open the unit, configure the named channels, then read them
// cycle by cycle at the application's pace (one channel every 0.8 s) into an output until the
// count, the duration, a stop signal or the loss of the unit ends the run. The unit is closed
// (its lock given back) however the run ends.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "channel_choice.h"
#include "reading_output.h"
#include "stop_signal.h"
#include "tool_error.h"
#include "unit_address.h"

struct RunOptions {
  UnitAddress unit;
  std::vector<ChannelChoice> channels;  // at least one measures
  bool sixtyHertz = false;
  bool filtered = false;
  std::optional<long> count;                          // cycles
  std::optional<std::chrono::milliseconds> duration;  // no cycle starts after it
  std::chrono::milliseconds pace{800};                // between two channel reads
  bool progress = false;   // the progress line (when standard error is a terminal)
  bool summary = false;    // the closing summary even after a normal end
  std::string outputName;  // for the summary; empty: standard output
};

// Runs to the end; returns the exit status. Failures before the first cycle throw ToolError.
ExitStatus RunAcquisition(const RunOptions &options, ReadingOutput &output, const StopSignal &stop);
