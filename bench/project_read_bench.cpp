// Reading a project file with the shared reader alone (no window): a project of N rows (default
// 1,000,000, four measured channels) is written to a temporary file as the writer formats it, then
// read back several times. Prints the best time, rows per second and megabytes per second.
//
//   project_read_bench [rows] [rounds]     (defaults 1000000 and 3)
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "large_project.h"
#include "measure/project_file.h"

int main(int argc, char **argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir dir;
  const QString fileName = dir.filePath("large.vorn");
  if (!WriteLargeProject(fileName, rows)) {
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
