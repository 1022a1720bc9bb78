// Several units logged at once, each on its own thread through the one acquisition run, each
// into its own output: a unit that fails or is lost ends its own run only.
#pragma once

#include <memory>
#include <vector>

#include "acquisition_run.h"

// outputs[i] takes the readings of units[i]. A unit's failure is reported on standard error as
// it happens; the exit status is the first failing unit's, or success.
ExitStatus RunUnits(const RunOptions &common, const std::vector<UnitAddress> &units,
                    std::vector<std::unique_ptr<ReadingOutput>> &outputs, const StopSignal &stop);
