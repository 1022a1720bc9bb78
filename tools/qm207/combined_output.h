// Several outputs of one unit as one: a file and a broker, each given every cycle.
#pragma once

#include <memory>
#include <vector>

#include "reading_output.h"

// The one output itself when there is one.
std::unique_ptr<ReadingOutput> CombineOutputs(std::vector<std::unique_ptr<ReadingOutput>> outputs);
