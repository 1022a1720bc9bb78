// The output formats, one file each; OpenReadingOutputs chooses among them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reading_output.h"

std::unique_ptr<ReadingOutput> MakeTableOutput(const std::string &fileName);
std::unique_ptr<ReadingOutput> MakeCsvOutput(const std::string &fileName);
// One output per unit, all into the one file.
std::vector<std::unique_ptr<ReadingOutput>> MakeJsonLinesOutputs(const std::string &fileName,
                                                                 int units);
std::unique_ptr<ReadingOutput> MakeProjectOutput(const std::string &fileName);
