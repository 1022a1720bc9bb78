// A project kept on disk while it grows must hold, after every update, exactly what the
// one-shot writer writes for the same header and points: also when a channel misses readings
// and its later points fill rows written before, and when the sample count gains a digit.
#include "measure/project_file_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

namespace {

std::string Bytes(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(ProjectFileStream, EveryUpdateLeavesTheBytesOfTheOneShotWriter) {
  QTemporaryDir dir;
  const QString streamed = dir.filePath("streamed.vorn");
  const QString whole = dir.filePath("whole.vorn");

  ChannelModes modes;
  modes[0] = {1, 4, QStringLiteral("CH_1: Pomiar temperatury, PT100 (4-przewodowy)"),
              UnitTemperature};
  modes[1] = {3, 4, QStringLiteral("CH_2: Pomiar rezystancji, zakres 0 - 375 Ohm "),
              UnitResistance};
  modes[2] = {0, 0, QStringLiteral("CH_3: wy\u0142\u0105czony"), UnitNone};
  modes[3] = modes[2];
  ProjectHeader header{"2024.3.5", "9:5:7", "laborant", "QM207 (USB)", "SIM0000001", 0};

  ProjectFileStream stream;
  ASSERT_TRUE(stream.Open(streamed).ok);
  MeasurementData data;
  ASSERT_TRUE(stream.Update(header, modes, data).ok);
  ASSERT_TRUE(WriteProjectFile(whole, header, modes, data).ok);
  ASSERT_EQ(Bytes(streamed), Bytes(whole));

  for (int cycle = 0; cycle < 12; ++cycle) {
    SCOPED_TRACE(cycle);
    const double t = cycle * 1.6;
    data.append(0, t, 21.5 + cycle * 0.001);
    // Channel 2 misses cycles 3 and 4: its later points move up into rows written already.
    if (cycle != 3 && cycle != 4) data.append(1, t + 0.8, 109.73 + cycle);
    data.append(2, 0, 0);
    data.append(3, 0, 0);
    header.SampleCount = cycle + 1;  // gains a digit at 10: the whole file moves
    ASSERT_TRUE(stream.Update(header, modes, data).ok);
    ASSERT_TRUE(WriteProjectFile(whole, header, modes, data).ok);
    ASSERT_EQ(Bytes(streamed), Bytes(whole));
  }
  EXPECT_TRUE(stream.Close().ok);
  EXPECT_EQ(Bytes(streamed), Bytes(whole));
}

TEST(ProjectFileStream, AFileThatCannotBeCreatedSaysWhy) {
  ProjectFileStream stream;
  const ProjectWriteResult result = stream.Open("/nonexistent-folder/run.vorn");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "No such file or directory");
}

}  // namespace
