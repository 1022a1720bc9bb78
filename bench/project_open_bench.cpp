// Opening a large project through the main window's Open, as a user would: a project of N rows
// (default 10,000,000, four measured channels) is written to a temporary folder, then opened with
// the application's own reader. Prints the time until the charts show it, the peak memory of the
// process, and the longest time the window's event loop went without running (how long the
// window froze).
//
//   QT_QPA_PLATFORM=offscreen project_open_bench [rows]     (default 10000000)
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "large_project.h"
#include "measure/project_file.h"
#include "measurement/acquisition.h"
#include "measurement/project_commands.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

namespace {
double Ms(const QElapsedTimer &t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A /proc/self/status figure in kB (VmHWM: peak resident memory, VmRSS: now).
long StatusKb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long rows = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10000000L;

  QTemporaryDir dir;
  const QString file = dir.filePath("large.vorn");
  QElapsedTimer t;
  t.start();
  if (!WriteLargeProject(file, rows)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("project of %ld rows written: %.1f MB in %.1f s\n", rows,
              static_cast<double>(QFileInfo(file).size()) / 1e6, Ms(t) / 1000);

  Session session;
  UnitConnection unit;
  Measurement measurement;
  Project project;
  MainWindow window(session, unit, measurement, project);
  window.show();
  QCoreApplication::processEvents();
  const long rssBefore = StatusKb("VmRSS");

  // The longest gap between two runs of the event loop while the project opens.
  QElapsedTimer sinceLast;
  double longestGap = 0;
  QTimer heartbeat;
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, Ms(sinceLast));
    sinceLast.restart();
  });
  heartbeat.start();
  sinceLast.start();

  t.restart();
  const bool opened = OpenProjectFile(window, file);
  const double openMs = Ms(t);
  longestGap = std::max(longestGap, Ms(sinceLast));
  heartbeat.stop();

  const MeasurementData &data = measurement.data();
  std::printf("opened: %s, %zu points per channel\n", opened ? "yes" : "NO", data.size(0));
  std::printf("open time          %8.2f s\n", openMs / 1000);
  std::printf("window froze for   %8.2f s at most\n", longestGap / 1000);
  std::printf("memory before open %8.1f MB resident\n", static_cast<double>(rssBefore) / 1024);
  std::printf("memory after open  %8.1f MB resident\n",
              static_cast<double>(StatusKb("VmRSS")) / 1024);
  std::printf("peak memory        %8.1f MB resident (points alone: %.1f MB)\n",
              static_cast<double>(StatusKb("VmHWM")) / 1024,
              static_cast<double>(4 * data.size(0) * sizeof(MeasurementPoint)) / (1024 * 1024));
  return opened ? 0 : 1;
}
