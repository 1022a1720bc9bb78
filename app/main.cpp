// Vorn207: the desktop application for the QM-207 logger.
//
//   vorn207 [--unit ADDRESS:PORT]
//
// --unit names the networked unit (a dotted IPv4 address and its command port) in place of the
// built-in address.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <exception>

#include "session/measurement.h"
#include "session/project.h"
#include "session/quit_request.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

namespace {
// An exception escaping an event handler is shown and the program goes on.
class VornApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
      QMessageBox::critical(activeWindow(), "KALIX v_1.1", QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), "KALIX v_1.1", "Unknown error.");
    }
    return false;
  }
};

// SIGINT and SIGTERM end the program wherever the user is (splash, login, a modal window), and
// the unit is closed as on a normal exit.
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

int Usage(const char *problem) {
  if (problem) std::fprintf(stderr, "vorn207: %s\n", problem);
  std::fprintf(stderr, "usage: vorn207 [--unit ADDRESS:PORT]\n");
  return 2;
}
}  // namespace

int main(int argc, char **argv) {
  VornApplication app(argc, argv);
  // What the windows share, owned here for the whole run.
  Session session;
  UnitConnection unit;
  Measurement measurement;
  Project project;
  unit.setAddress(DefaultUnitAddress());
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--unit" && i + 1 < args.size()) {
      const QString address = args[++i];
      const QString problem = CheckUnitAddress(address);
      if (!problem.isEmpty()) return Usage(qPrintable("--unit: " + problem));
      unit.setAddress(address);
    } else if (args[i] == "--help" || args[i] == "-h") {
      Usage(nullptr);
      return 0;
    } else {
      return Usage(qPrintable("unknown argument " + args[i]));
    }
  }
  session.setStartFolder(QDir::currentPath());

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&session] {
      char byte;
      [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
      RequestQuit(session);
    });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
  }

  int result = 0;
  {
    MainWindow window(session, unit, measurement, project);
    if (window.start() && !session.quitRequested()) result = app.exec();
  }
  // Whatever ended the program, the unit is given back before the process goes.
  if (unit.isOpen()) unit.close();
  return result;
}
