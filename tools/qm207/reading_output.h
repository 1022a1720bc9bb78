// Where the readings of a run go, in one of the output formats. Every cycle is written and
// flushed before Cycle returns, so a run that ends early leaves every cycle read until then.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UsbQm207.h"
#include "channel_choice.h"
#include "measure/channel_mode.h"

enum class OutputFormat { Table, Csv, JsonLines, Project };

// The format from --format (may be empty) and the output file's name (empty: standard output).
// A ".vorn" file is a project; a project needs a file. Throws a usage ToolError.
OutputFormat ChooseOutputFormat(const std::string &format, const std::string &fileName);

struct RunDescription {
  std::string serial;                   // unit information 4
  std::string variant;                  // unit information 3
  std::vector<ChannelChoice> channels;  // the channels read, in channel order
  ChannelModes modes;                   // all four channels; those not named are off
};

struct ChannelReading {
  const ChannelChoice *channel = nullptr;
  double time = 0;  // seconds since the run's first reading
  VornStatus status = VORN_OK;
  std::optional<double> value;  // in the channel's unit; none when the library gave none
  std::chrono::system_clock::time_point at{};  // when it was read, for outputs that show the date
};

class ReadingOutput {
 public:
  virtual ~ReadingOutput() = default;
  // Called once when the unit is open and configured, before the first cycle.
  virtual void Begin(const RunDescription &run) = 0;
  // One cycle: the channels read, in channel order (fewer than all when the run ended in it).
  virtual void Cycle(const std::vector<ChannelReading> &readings) = 0;
  // The run is over; closes the file.
  virtual void Finish() = 0;
};

// Opens (creates or empties) the output at once, so an unwritable file is reported before any
// unit is opened: one output per unit, all into the one file. Several units share a file only
// as JSON Lines, whose lines name their unit. Throws a ToolError.
std::vector<std::unique_ptr<ReadingOutput>> OpenReadingOutputs(OutputFormat format,
                                                               const std::string &fileName,
                                                               int units);

// The output cannot take more: its reader went away (a closed pipe). The run ends quietly.
struct OutputClosed {};

// Shared by the formats: a value as text ("%.15g", C locale, like the window's 15 digits) and
// the unit text without its padding ("°C", "Ohm", "mV"; empty for "----").
std::string FormatValue(double value);
std::string UnitLabel(const QString &unit);
