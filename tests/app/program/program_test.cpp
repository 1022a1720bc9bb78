// The program vorn207 as a process: its command line, and ending cleanly on a signal before
// anyone has logged in.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {
QProcess *Start(QProcess &process, const QStringList &arguments, const QString &folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(folder);
  process.start(VORN207_PROGRAM, arguments);
  return &process;
}
}  // namespace

TEST(Program, RefusesABadUnitAddress) {
  QTemporaryDir dir;
  for (const char *bad : {"localhost:5000", "127.0.0.2", "127.0.0.2:99999"}) {
    QProcess process;
    Start(process, {"--unit", bad}, dir.path());
    ASSERT_TRUE(process.waitForFinished(10000)) << bad;
    EXPECT_EQ(process.exitCode(), 2) << bad;
    EXPECT_TRUE(process.readAllStandardError().contains("usage: vorn207")) << bad;
  }
}

TEST(Program, EndsCleanlyOnTerminateBeforeTheLogin) {
  QTemporaryDir dir;
  for (int signal : {SIGTERM, SIGINT}) {
    QProcess process;
    Start(process, {"--unit", "127.0.0.64:5000"}, dir.path());
    ASSERT_TRUE(process.waitForStarted(10000));
    // In the splash (3 s) or the login that follows: either way nothing is left waiting.
    EXPECT_FALSE(process.waitForFinished(700));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(5000)) << "still running after signal " << signal;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Nobody logged in: no log line was written.
    EXPECT_FALSE(QFile::exists(dir.filePath("Pomiary/logfile.txt")));
  }
}
