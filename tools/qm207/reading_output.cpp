/*
 * Picks the output format from the option and the file name, builds the matching output, and
 * supplies the value and unit texts that the formats share.
 */
#include "reading_output.h"

#include <cstdio>

#include "output_formats.h"
#include "tool_error.h"

OutputFormat ChooseOutputFormat(const std::string &format, const std::string &fileName) {
  // The extension alone marks a project, and the comparison is case-sensitive: "run.vorn" is one,
  // "RUN.VORN" is not.
  const bool projectFile = fileName.ends_with(".vorn");
  if (format.empty()) return projectFile ? OutputFormat::Project : OutputFormat::Table;
  // Checked before the format names, so "--format csv" with "run.vorn" is refused even though csv
  // is a known format.
  if (projectFile && format != "vorn")
    throw UsageError("a .vorn file holds a project; leave out --format " + format +
                     " or name the file otherwise");
  if (format == "table") return OutputFormat::Table;
  if (format == "csv") return OutputFormat::Csv;
  if (format == "jsonl") return OutputFormat::JsonLines;
  if (format == "vorn") {
    if (!projectFile) throw UsageError("--format vorn writes a project: use -o NAME.vorn");
    return OutputFormat::Project;
  }
  throw UsageError("unknown format '" + format + "' (use table, csv, jsonl or vorn)");
}

std::unique_ptr<ReadingOutput> OpenReadingOutput(OutputFormat format, const std::string &fileName) {
  switch (format) {
    case OutputFormat::Table:
      return MakeTableOutput(fileName);
    case OutputFormat::Csv:
      return MakeCsvOutput(fileName);
    case OutputFormat::JsonLines:
      return MakeJsonLinesOutput(fileName);
    case OutputFormat::Project:
      break;
  }
  // Reached for Project, and also for any value outside the four cases.
  return MakeProjectOutput(fileName);
}

std::string FormatValue(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string UnitLabel(const QString &unit) {
  // The unit is compared with UnitNone as given, before its padding is trimmed.
  return unit == UnitNone ? std::string() : unit.trimmed().toStdString();
}
