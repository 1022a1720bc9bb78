// Fuzz target for the project-file reader: any bytes must come back as one of its statuses,
// with the contents' invariants intact.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "measure/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  ProjectFileContents contents;
  const auto status =
      ParseProjectFile(std::string_view(reinterpret_cast<const char *>(data), size), contents);
  if (status != ProjectReadStatus::Read) {
    Require(contents.Points.maxSize() == 0, "points from a rejected file");
    return 0;
  }
  // Every row needs eight numbers of at least one byte and a separator each.
  Require(contents.RowsRead <= size / 16, "more rows than the input can hold");
  Require(contents.RowsRead <= static_cast<std::size_t>(std::max(contents.LoadedSampleCount, 0)),
          "more rows than the count");
  for (int channel = 0; channel < MeasurementData::Channels; ++channel) {
    const auto points = contents.Points.points(channel);
    Require(points.size() <= contents.RowsRead, "a channel with more points than rows");
    for (std::size_t i = 1; i < points.size(); ++i)
      Require(points[i - 1].time <= points[i].time, "points out of time order");
  }
  for (const QString *text :
       {&contents.ProjectDate, &contents.StartTimeText, &contents.UserName, &contents.SerialText})
    Require(text->size() <= 4096, "a text longer than the cap");
  return 0;
}
