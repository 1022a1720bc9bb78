/*
 * Starts one acquisition per unit, each on its own thread with its own copy of the options and its
 * matching output, then picks one exit status.
 */
#include "unit_runs.h"

#include <thread>

ExitStatus RunUnits(const RunOptions &common, const std::vector<UnitAddress> &units,
                    std::vector<std::unique_ptr<ReadingOutput>> &outputs, const StopSignal &stop) {
  std::vector<ExitStatus> statuses(units.size(), ExitSuccess);
  {
    // The jthreads join when this block ends, so statuses are read only after every run has
    // returned.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < units.size(); ++i) {
      threads.emplace_back([&, i] {
        RunOptions options = common;
        options.unit = units[i];
        try {
          statuses[i] = RunAcquisition(options, *outputs[i], stop);
        } catch (const ToolError &error) {
          statuses[i] = ReportToolError(error);
        }
      });
    }
  }
  // The first failure is taken in the units' order, not in time.
  for (const ExitStatus status : statuses)
    if (status != ExitSuccess) return status;
  return ExitSuccess;
}
