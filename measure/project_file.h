// Project files (".vorn"): a finished measurement as 8-bit text, byte-compatible with the files
// of the original program. Windows-1250 text, CR LF line ends, numbers with a decimal point
// whatever the locale; the labels are always the Polish ones.
//
// Layout (the writer's formats; "\n" is written as CR LF):
//   "QM-207\n"
//   "Data pomiaru: %s     " "Godzina rozpoczęcia: %s\n"      date and time of saving
//   "Użytkownik: %s\n\n"
//   "Parametry urządzenia pomiarowego: \n" "%s     \n"        device variant
//   "Numer seryjny:\n %s\n\n"                                 device serial
//   "Parametry kanałów:\n" "%s\n" x3 "%s\n\n"                 channel descriptions
//   "Ilosc próbek:\n" "%d\n\n"                                sample count
//   column titles "%12s%14s%23s%14s%23s%14s%23s%14s\n\n"
//   units "%9s%12s[%s]%19s%12s[%s]%19s%12s[%s]%19s%12s[%s]\n\n" ("[s]", " ", unit text, ...)
//   rows  "%10.3lf %16.3f %19.3lf %16.3f %19.3lf %16.3f %19.3lf %16.3f\n" (time, value) x 4
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "measure/channel_mode.h"
#include "measure/measurement_data.h"

// What the writer takes besides the channel table and the points.
struct ProjectHeader {
  QString DateText;  // CurrentDateText at the moment of saving
  QString TimeText;  // CurrentTimeText at the moment of saving
  QString UserName;
  QString DeviceVariant;
  QString DeviceSerial;
  int SampleCount = 0;
};

struct ProjectWriteResult {
  bool ok = false;
  QString error;  // why the file could not be created or written (system text), when !ok
};

// Creates or empties fileName and writes the project. One row per point index up to the longest
// channel (normally channel 1); a channel without a point at that index is written as time 0.000,
// value 0.000. On failure nothing usable is left under fileName and the error says why: the
// caller shows it and keeps the measurement (MeasurementState stays 2).
ProjectWriteResult WriteProjectFile(const QString &fileName, const ProjectHeader &header,
                                    const ChannelModes &modes, const MeasurementData &data);

// What ReadProjectFile restores. Texts are what the file's word and line rules yield.
struct ProjectFileContents {
  QString ProjectDate;    // measurement date -> LoginInfo.ProjectDate
  QString StartTimeText;  // -> StartTimeText
  QString UserName;       // -> LoginInfo.UserName
  QString VariantText;    // -> UnitInfo[3]: "QM-207" + the rest of line 6 after its first word
  QString SerialText;     // -> UnitInfo[4]: line 8 whole, its leading space kept
  std::array<QString, 4> Descriptions;  // -> ChannelModes[i].description
  std::array<QString, 4> Units;         // -> ChannelModes[i].unit (types and wires untouched)
  int LoadedSampleCount = 0;            // the count the file states (0 when unreadable)
  std::size_t RowsRead = 0;             // complete rows read; may be fewer than the count
  MeasurementData Points;               // -> the four series
};

enum class ProjectReadStatus {
  Read,           // contents filled
  CannotOpen,     // no message; the caller changes nothing
  InvalidFormat,  // first word does not start with 'Q': the caller shows
                  // InvalidProjectFormatMessage, empties its series and keeps ProjectFileName
  Cancelled,      // the reading was cancelled; the contents are to be dropped
};

// Shared between a reader on another thread and the window that waits for it.
struct ProjectReadProgress {
  std::atomic<std::uint64_t> bytesRead{0};
  std::atomic<std::uint64_t> totalBytes{0};  // the file's size, known once it is open
  std::atomic<bool> cancel{false};           // set to stop the reader at its next block
};

inline const QString InvalidProjectFormatMessage =
    QStringLiteral("Plik ma nieprawid\u0142owy format danych");

// Reads a project file into `out` (reset first). A file whose first byte after any blanks is not
// 'Q' is refused at once, whatever its size. Reading never trusts the stated sample count: rows
// are read while the count lasts and stop at the first that cannot be read; memory grows only
// with rows actually present (reserved from the size of the file and of the first row, so a
// large project is held once, at two doubles a point). Texts longer than 4096 bytes are cut
// there. No input makes it fail other than by these statuses. With `progress`, reports the bytes
// read and stops with Cancelled when asked to.
ProjectReadStatus ReadProjectFile(const QString &fileName, ProjectFileContents &out,
                                  ProjectReadProgress *progress = nullptr);
// The same for a file already in memory.
ProjectReadStatus ParseProjectFile(std::string_view bytes, ProjectFileContents &out);

// ProjectFileName for an opened file: from the last '/' or '\' on, the separator included;
// empty when the name holds neither.
QString ProjectFileNameOf(const QString &fileName);

// The writer's pieces, for writers that keep a growing project on disk (project_file_stream.h):
// lines 1 to 22, and row `row` of the points, each in the file's bytes.
std::string ProjectHeaderBytes(const ProjectHeader &header, const ChannelModes &modes);
void AppendProjectRow(std::string &out, const MeasurementData &data, std::size_t row);
