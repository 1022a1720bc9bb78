// A large project file for the benchmarks that read one: four measured channels, `rows` rows.
#pragma once

#include <QFile>
#include <QString>
#include <cstdio>

#include "measure/project_file.h"

// The header from the writer, then rows as the writer formats them, streamed.
inline bool WriteLargeProject(const QString &fileName, long rows) {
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
  if (!WriteProjectFile(fileName, header, modes, MeasurementData{}).ok) return false;
  std::FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "ab");
  if (!file) return false;
  for (long row = 0; row < rows; ++row) {
    const double t = 3.2 * static_cast<double>(row);
    std::fprintf(file, "%10.3f %16.3f %19.3f %16.3f %19.3f %16.3f %19.3f %16.3f\r\n", t,
                 20.0 + static_cast<double>(row % 1000) * 0.001, t + 0.8, 100.125, t + 1.6, -3.5,
                 t + 2.4, 2500.0 - static_cast<double>(row % 77));
  }
  return std::fclose(file) == 0;
}
