// Reading a project file with the shared reader alone (no window): a project of N rows (default
// 1,000,000, four measured channels) is written to a temporary file in the writer's format, then
// read back several times. Prints the best time, rows per second and megabytes per second.
//
//   project_read_bench [rows] [rounds]     (defaults 1000000 and 3)
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "measure/project_file.h"

namespace {

bool WriteProject(const QString &fileName, long rows) {
  ProjectHeader header;
  header.DateText = "2024.5.6";
  header.TimeText = "10:0:0";
  header.UserName = "laborant";
  header.DeviceVariant = "QM-207 Ethernet";
  header.DeviceSerial = "207-0001";
  header.SampleCount = static_cast<int>(rows);
  ChannelModes modes;
  for (int i = 0; i < 4; ++i) {
    modes[i].description = QString("CH_%1: Pomiar temperatury, PT100 (4-przewodowy)").arg(i + 1);
    modes[i].unit = UnitTemperature;
  }
  MeasurementData data;
  for (long row = 0; row < rows; ++row) {
    const double t = 3.2 * static_cast<double>(row);
    data.append(0, t, 20.0 + static_cast<double>(row % 1000) * 0.001);
    data.append(1, t + 0.8, 100.125);
    data.append(2, t + 1.6, -3.5);
    data.append(3, t + 2.4, 1234.567);
  }
  return WriteProjectFile(fileName, header, modes, data).ok;
}

}  // namespace

int main(int argc, char **argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir dir;
  const QString fileName = dir.filePath("large.vorn");
  if (!WriteProject(fileName, rows)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
    return 1;
  }
  const double megabytes = static_cast<double>(QFile(fileName).size()) / 1e6;
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    ProjectFileContents contents;
    const auto start = std::chrono::steady_clock::now();
    const ProjectReadStatus status = ReadProjectFile(fileName, contents);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != ProjectReadStatus::Read || contents.RowsRead != static_cast<std::size_t>(rows)) {
      std::fprintf(stderr, "read %zu of %ld rows\n", contents.RowsRead, rows);
      return 1;
    }
    best = std::min(best, seconds);
  }
  std::printf(
      "project_read_bench: %ld rows, %.1f MB: best of %d reads %.3f s, %.2f M rows/s, "
      "%.0f MB/s\n",
      rows, megabytes, rounds, best, static_cast<double>(rows) / best / 1e6, megabytes / best);
  return 0;
}
