// The output formats, one file each; OpenReadingOutput chooses among them.
#pragma once

#include <memory>
#include <string>

#include "reading_output.h"

std::unique_ptr<ReadingOutput> MakeTableOutput(const std::string &fileName);
std::unique_ptr<ReadingOutput> MakeCsvOutput(const std::string &fileName);
std::unique_ptr<ReadingOutput> MakeJsonLinesOutput(const std::string &fileName);
std::unique_ptr<ReadingOutput> MakeProjectOutput(const std::string &fileName);
