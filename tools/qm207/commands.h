// The subcommands; each returns the exit status or throws a ToolError.
#pragma once

#include <cstdint>
#include <string>

#include "acquisition_run.h"

// qm207 list [--usb|--ethernet] [--json]
ExitStatus ListCommand(std::uint32_t transports, bool json);
// qm207 info UNIT [--json]
ExitStatus InfoCommand(const std::string &unit, bool json);

// The arguments read and log share.
struct AcquisitionArguments {
  std::string unit;
  std::vector<std::string> channels;
  int mains = 50;
  bool filtered = false;
  long count = 0;        // 0: not given
  std::string duration;  // empty: not given
  std::string format;
  std::string output;
};
// qm207 read ... and qm207 log ...: log runs without a count until stopped and needs a file.
ExitStatus AcquisitionCommand(const AcquisitionArguments &arguments, bool log);
