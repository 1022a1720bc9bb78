// Project files: the exact bytes the writer produces, the reader's word and line rules, and
// the reader's behaviour on files that are cut short, lie about their size or hold junk.
#include "measure/project_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

// Returns the raw bytes, or an empty string when the file cannot be opened, so a missing file
// never equals a non-empty expectation.
std::string ReadBytes(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// A failing ASSERT here leaves only this helper, not the test that called it.
void WriteBytes(const QString &fileName, const std::string &bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

// The four modes cover the four units in Golden's units line; the switched-off channel prints its
// unit as a dashed bracket.
ChannelModes GoldenModes() {
  ChannelModes modes;
  modes[0] = {1, 4, QStringLiteral("CH_1: Pomiar temperatury, PT100 (4-przewodowy)"),
              UnitTemperature};
  modes[1] = {0, 0, QStringLiteral("CH_2: wyłączony"), UnitNone};
  modes[2] = {8, 4, QStringLiteral("CH_3: Pomiar napięcia, tryb single-ended input"), UnitVoltage};
  modes[3] = {3, 4, QStringLiteral("CH_4: Pomiar rezystancji, zakres 0 - 375 Ohm "),
              UnitResistance};
  return modes;
}

ProjectHeader GoldenHeader() {
  ProjectHeader header;
  header.DateText = QStringLiteral("2024.3.5");
  header.TimeText = QStringLiteral("9:5:7");
  header.UserName = QStringLiteral("Żaneta");
  header.DeviceVariant = QStringLiteral("QM-207 ETH 4CH");
  header.DeviceSerial = QStringLiteral("B12 S000345");
  // Two, matching the two rows GoldenPoints appends.
  header.SampleCount = 2;
  return header;
}

MeasurementData GoldenPoints() {
  MeasurementData data;
  // Each row holds a time and a value for channels 1 to 4 in turn, so row[2 * channel] is a time.
  // The values test rounding to three decimals: 1234.5678 is written 1234.568, 99999.9995 becomes
  // 100000.000, -0.0004 becomes -0.000 and 100.0625 becomes 100.062.
  const double rows[2][8] = {{0.0, 21.5, 0.8, 0.0, 1.6, 1234.5678, 2.4, -5.0},
                             {3.2, -0.0004, 4.0, 0.0, 4.8, 99999.9995, 5.6, 100.0625}};
  for (const auto &row : rows)
    for (int channel = 0; channel < 4; ++channel)
      data.append(channel, row[2 * channel], row[2 * channel + 1]);
  return data;
}

// Written out by hand from the file's formats: Windows-1250 bytes for the Polish letters
// (ę EA, ż BF, Ż AF, ą B9, ł B3, ó F3, ° B0), CR LF line ends, fields padded on the left.
const std::string Golden =
    "QM-207\r\n"
    "Data pomiaru: 2024.3.5     Godzina rozpocz\xEA"
    "cia: 9:5:7\r\n"
    "U\xBFytkownik: \xAF"
    "aneta\r\n"
    "\r\n"
    "Parametry urz\xB9"
    "dzenia pomiarowego: \r\n"
    "QM-207 ETH 4CH     \r\n"
    "Numer seryjny:\r\n"
    " B12 S000345\r\n"
    "\r\n"
    "Parametry kana\xB3\xF3w:\r\n"
    "CH_1: Pomiar temperatury, PT100 (4-przewodowy)\r\n"
    "CH_2: wy\xB3\xB9"
    "czony\r\n"
    "CH_3: Pomiar napi\xEA"
    "cia, tryb single-ended input\r\n"
    "CH_4: Pomiar rezystancji, zakres 0 - 375 Ohm \r\n"
    "\r\n"
    "Ilosc pr\xF3"
    "bek:\r\n"
    "2\r\n"
    "\r\n"
    //  12          14                     23            14                     23
    "   Time_CH_1          CH_1              Time_CH_2          CH_2              Time_CH_3"
    "          CH_3              Time_CH_4          CH_4\r\n"
    "\r\n"
    //  9        12
    "      [s]            [ \xB0"
    "C ]                [s]            [----]"
    "                [s]            [ mV ]                [s]            [Ohm ]\r\n"
    "\r\n"
    //  10       16               19                  16               19
    "     0.000           21.500               0.800            0.000               1.600"
    "         1234.568               2.400           -5.000\r\n"
    "     3.200           -0.000               4.000            0.000               4.800"
    "       100000.000               5.600          100.062\r\n";

class ProjectFileTest : public ::testing::Test {
 protected:
  // Each fixture test gets its own temporary directory, removed when the test ends.
  QString path(const QString &name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(ProjectFileTest, WriterProducesTheOriginalBytes) {
  const QString file = path("golden.vorn");
  // Compared byte for byte, so any change in padding, code page or line ends fails here.
  const auto result = WriteProjectFile(file, GoldenHeader(), GoldenModes(), GoldenPoints());
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(ReadBytes(file), Golden);
}

TEST_F(ProjectFileTest, ReaderRestoresTheGoldenFile) {
  ProjectFileContents read;
  // ParseProjectFile reads the bytes from memory; no file is involved.
  ASSERT_EQ(ParseProjectFile(Golden, read), ProjectReadStatus::Read);
  EXPECT_EQ(read.ProjectDate, "2024.3.5");
  EXPECT_EQ(read.StartTimeText, "9:5:7");
  EXPECT_EQ(read.UserName, QStringLiteral("Żaneta"));
  // "QM-207" and what stood after the first word of line 6, its five blanks included.
  EXPECT_EQ(read.VariantText, "QM-207 ETH 4CH     ");
  // The serial keeps the blank that leads its line in the file.
  EXPECT_EQ(read.SerialText, " B12 S000345");
  const ChannelModes modes = GoldenModes();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read.Descriptions[i], modes[i].description) << i;
    EXPECT_EQ(read.Units[i], modes[i].unit) << i;
  }
  EXPECT_EQ(read.LoadedSampleCount, 2);
  EXPECT_EQ(read.RowsRead, 2u);
  const std::vector<MeasurementPoint> ch3(read.Points.points(2).begin(),
                                          read.Points.points(2).end());
  // The points come back as rounded in the file, not as GoldenPoints held them: 1234.5678 returns
  // as 1234.568.
  EXPECT_EQ(ch3, (std::vector<MeasurementPoint>{{1.6, 1234.568}, {4.8, 100000.0}}));
  // The value written as -0.000 reads back as a zero at time 3.2.
  EXPECT_EQ(read.Points.points(0)[1], (MeasurementPoint{3.2, -0.0}));
}

// 500 ticks on four channels, each channel's times 0.8 apart; the tolerance 0.0005 is half of the
// last printed decimal.
TEST_F(ProjectFileTest, RoundTripKeepsEveryPointToThreeDecimals) {
  MeasurementData data;
  for (int tick = 0; tick < 500; ++tick)
    for (int channel = 0; channel < 4; ++channel)
      data.append(channel, tick * 3.2 + channel * 0.8, (channel - 1.5) * 123.4567 + tick * 0.001);
  ProjectHeader header = GoldenHeader();
  header.SampleCount = 500;
  const QString file = path("round.vorn");
  ASSERT_TRUE(WriteProjectFile(file, header, GoldenModes(), data).ok);

  ProjectFileContents read;
  ASSERT_EQ(ReadProjectFile(file, read), ProjectReadStatus::Read);
  EXPECT_EQ(read.LoadedSampleCount, 500);
  // ASSERT stops the test before the loop indexes rows that were never read.
  ASSERT_EQ(read.RowsRead, 500u);
  for (int channel = 0; channel < 4; ++channel) {
    ASSERT_EQ(read.Points.size(channel), 500u);
    for (size_t i = 0; i < 500; ++i) {
      EXPECT_NEAR(read.Points.points(channel)[i].time, data.points(channel)[i].time, 0.0005);
      EXPECT_NEAR(read.Points.points(channel)[i].value, data.points(channel)[i].value, 0.0005);
    }
  }
  EXPECT_EQ(read.SerialText, " B12 S000345");
}

TEST_F(ProjectFileTest, ChannelsOfUnequalLengthLoseNoPoint) {
  // Channel 1 missed two readings, channel 2 and 4 one; channel 3's last point must be saved.
  MeasurementData data;
  // Channel 1 gets one point, channels 2 and 4 two, channel 3 three; SampleCount 3 is the longest
  // series.
  data.append(0, 0.0, 1.0);
  for (int i = 0; i < 2; ++i)
    data.append(1, i, 2.0), data.append(2, i, 3.0), data.append(3, i, 4.0);
  data.append(2, 2.0, 3.5);
  ProjectHeader header = GoldenHeader();
  header.SampleCount = 3;
  const QString file = path("unequal.vorn");
  ASSERT_TRUE(WriteProjectFile(file, header, GoldenModes(), data).ok);
  const std::string bytes = ReadBytes(file);
  // In the third row, only channel 3's columns hold a point, 2.000 and 3.500; the channels that
  // ran out print zeros for both time and value.
  const std::string lastRow =
      "     0.000            0.000               0.000            0.000               2.000"
      "            3.500               0.000            0.000\r\n";
  ASSERT_GE(bytes.size(), lastRow.size());
  EXPECT_EQ(bytes.substr(bytes.size() - lastRow.size()), lastRow);

  ProjectFileContents read;
  ASSERT_EQ(ReadProjectFile(file, read), ProjectReadStatus::Read);
  EXPECT_EQ(read.RowsRead, 3u);
  EXPECT_EQ(read.Points.points(2).back(), (MeasurementPoint{2.0, 3.5}));
  // The padding of the short series is not read back as points of theirs.
  EXPECT_EQ(read.Points.points(1).size(), 2u);
  EXPECT_EQ(read.Points.points(3).size(), 2u);
}

TEST_F(ProjectFileTest, TextsTheCodePageLacksBecomeQuestionMarks) {
  ProjectHeader header = GoldenHeader();
  header.UserName = QStringLiteral("Zoë→€Ω");  // ë and € exist in Windows-1250, → and Ω do not
  const QString file = path("codepage.vorn");
  ASSERT_TRUE(WriteProjectFile(file, header, GoldenModes(), GoldenPoints()).ok);
  // Characters the code page cannot hold are written as '?', and reading back gives '?' in their
  // places while ë and € survive.
  EXPECT_NE(ReadBytes(file).find("U\xBFytkownik: Zo\xEB?\x80?\r\n"), std::string::npos);
  ProjectFileContents read;
  ASSERT_EQ(ReadProjectFile(file, read), ProjectReadStatus::Read);
  EXPECT_EQ(read.UserName, QStringLiteral("Zoë?€?"));
}

TEST_F(ProjectFileTest, AFileThatCannotBeCreatedIsReported) {
  // The folder does not exist, so the open fails and no file may appear.
  const QString file = path("missing-folder/x.vorn");
  const auto result = WriteProjectFile(file, GoldenHeader(), GoldenModes(), GoldenPoints());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ProjectFileTest, AWriteThatFailsHalfWayIsReportedAndLeavesNoFile) {
  // A file size limit below the project's size stands in for a full disk.
  MeasurementData data;
  for (int i = 0; i < 2000; ++i) data.append(0, i, i);
  // The old limit and SIGXFSZ handling are saved. With the signal ignored, going past the limit
  // makes the write fail with an error instead of ending the process.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // 100 KiB, less than the 2000-row file needs.
  limited.rlim_cur = 100 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const QString file = path("full.vorn");
  const auto result = WriteProjectFile(file, GoldenHeader(), GoldenModes(), data);
  // Both are restored right after the write, before any check, so later tests run without the
  // limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ProjectFileTest, ReaderStatuses) {
  ProjectFileContents read;
  // A missing file and a directory both give CannotOpen.
  EXPECT_EQ(ReadProjectFile(path("nothing-here.vorn"), read), ProjectReadStatus::CannotOpen);
  EXPECT_EQ(ReadProjectFile(dir_.path(), read), ProjectReadStatus::CannotOpen);
  // Files that never end or would block the open are no projects: read as they are, the
  // window would hang.
  EXPECT_EQ(ReadProjectFile("/dev/zero", read), ProjectReadStatus::CannotOpen);
  // A FIFO with no writer would block an open that waits for one.
  ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.vorn")).constData(), 0600), 0);
  EXPECT_EQ(ReadProjectFile(path("pipe.vorn"), read), ProjectReadStatus::CannotOpen);

  WriteBytes(path("empty.vorn"), "");
  // An empty file has no first word, so it is InvalidFormat, not Read.
  EXPECT_EQ(ReadProjectFile(path("empty.vorn"), read), ProjectReadStatus::InvalidFormat);
  // Only the first letter of the first word counts.
  const std::string cut = Golden.substr(Golden.find("Data"));
  EXPECT_EQ(ParseProjectFile(cut, read), ProjectReadStatus::InvalidFormat);
  EXPECT_EQ(read.Points.maxSize(), 0u);
  // Blanks and line ends before the first word are skipped, and a word that begins with Q is
  // enough to give Read.
  EXPECT_EQ(ParseProjectFile("  \r\n\tQuux", read), ProjectReadStatus::Read);
}

// Sparse files: gigabytes on the file system's word, next to nothing on the disk.
void WriteSparse(const QString &fileName, const std::string &start, qint64 size) {
  // resize extends the file with zero bytes after start.
  WriteBytes(fileName, start);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(size));
}

TEST_F(ProjectFileTest, AFileOfAnotherKindIsRefusedFromItsFirstBytes) {
  // 2 << 30 is 2147483648 bytes.
  const qint64 twoGigabytes = qint64{2} << 30;
  struct Case {
    // Only zeros, blanks followed by a word that does not start with Q, and a binary start. Each
    // must be refused after at most one 64 KiB block, while totalBytes still reports the full
    // size.
    const char *name, *start;
  } cases[] = {{"all zeros", ""},
               {"text", "  \r\nData pomiaru"},
               {"binary",
                "\x7f"
                "ELF"}};
  for (const Case &c : cases) {
    WriteSparse(path("other.vorn"), c.start, twoGigabytes);
    ProjectReadProgress progress;
    ProjectFileContents read;
    EXPECT_EQ(ReadProjectFile(path("other.vorn"), read, &progress),
              ProjectReadStatus::InvalidFormat)
        << c.name;
    EXPECT_EQ(progress.totalBytes.load(), static_cast<std::uint64_t>(twoGigabytes));
    EXPECT_LE(progress.bytesRead.load(), 64u * 1024) << c.name << ": read no further than a block";
  }
}

TEST_F(ProjectFileTest, ACancelledReadStopsAtOnce) {
  // A first word of two gigabytes: read whole, it takes seconds.
  WriteSparse(path("slow.vorn"), "Q", qint64{2} << 30);
  ProjectReadProgress progress;
  ProjectFileContents read;
  ProjectReadStatus status = ProjectReadStatus::Read;
  std::thread reader([&] { status = ReadProjectFile(path("slow.vorn"), read, &progress); });
  // Waits up to about one second (500 × 2 ms) for reading to begin, so the cancel arrives in the
  // middle of the read.
  for (int i = 0; i < 500 && progress.bytesRead.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  progress.cancel = true;
  reader.join();
  EXPECT_EQ(status, ProjectReadStatus::Cancelled);
  // Fewer bytes read than the file holds shows the read stopped early.
  EXPECT_LT(progress.bytesRead.load(), progress.totalBytes.load());
}

TEST_F(ProjectFileTest, ALargeProjectIsHeldInAsMuchRoomAsItsPoints) {
  MeasurementData data;
  const int rows = 30000;
  // Times are row * 3.2 + channel, so each channel's times rise.
  for (int row = 0; row < rows; ++row)
    for (int channel = 0; channel < 4; ++channel) data.append(channel, row * 3.2 + channel, row);
  ProjectHeader header = GoldenHeader();
  header.SampleCount = rows;
  ASSERT_TRUE(WriteProjectFile(path("large.vorn"), header, GoldenModes(), data).ok);
  ProjectFileContents read;
  ASSERT_EQ(ReadProjectFile(path("large.vorn"), read), ProjectReadStatus::Read);
  for (int channel = 0; channel < 4; ++channel) {
    ASSERT_EQ(read.Points.size(channel), static_cast<std::size_t>(rows));
    // Grown by doubling it would have room for up to twice as many.
    EXPECT_EQ(read.Points.capacity(channel), read.Points.size(channel));
  }
  // A point holds only its time and value, so capacity equal to size means each point takes two
  // doubles.
  static_assert(sizeof(MeasurementPoint) == 2 * sizeof(double));
}

TEST(ProjectFileName, FromTheLastSeparatorOn) {
  // The result starts at the later of the last '/' and the last '\\' and keeps that separator;
  // with neither, it is empty.
  EXPECT_EQ(ProjectFileNameOf("/home/ala/Pomiary/ala/run1.vorn"), "/run1.vorn");
  EXPECT_EQ(ProjectFileNameOf("C:\\Pomiary\\run2.vorn"), "\\run2.vorn");
  EXPECT_EQ(ProjectFileNameOf("a\\b/c.vorn"), "/c.vorn");
  EXPECT_EQ(ProjectFileNameOf("run3.vorn"), "");
}

// Replaces only the first match; a missing pattern fails the test through EXPECT and leaves text
// unchanged.
std::string ReplaceOnce(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Drops every CR, including any that is not followed by LF.
std::string ToLf(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  return out;
}

// The first data row of Golden, used below as the place to splice other row text.
const std::string GoldenRow1 =
    "     0.000           21.500               0.800            0.000               1.600"
    "         1234.568               2.400           -5.000\r\n";

TEST(ProjectReader, WordAndLineRules) {
  ProjectFileContents read;
  // LF-only line ends read like CR LF.
  ASSERT_EQ(ParseProjectFile(ToLf(Golden), read), ProjectReadStatus::Read);
  EXPECT_EQ(read.VariantText, "QM-207 ETH 4CH     ");
  EXPECT_EQ(read.Descriptions[3], "CH_4: Pomiar rezystancji, zakres 0 - 375 Ohm ");
  EXPECT_EQ(read.RowsRead, 2u);

  // A user name with a blank shifts every word after it, as in the original program: the
  // count is then read from a description, fails, and no row is read.
  ASSERT_EQ(ParseProjectFile(ReplaceOnce(Golden,
                                         "\xAF"
                                         "aneta",
                                         "Jan Nowak"),
                             read),
            ProjectReadStatus::Read);
  EXPECT_EQ(read.UserName, "Jan");
  EXPECT_EQ(read.SerialText, "Numer seryjny:");
  EXPECT_EQ(read.LoadedSampleCount, 0);
  EXPECT_EQ(read.RowsRead, 0u);

  // Empty descriptions stay empty lines.
  ASSERT_EQ(ParseProjectFile(ReplaceOnce(Golden,
                                         "CH_2: wy\xB3\xB9"
                                         "czony",
                                         ""),
                             read),
            ProjectReadStatus::Read);
  EXPECT_EQ(read.Descriptions[1], "");
  EXPECT_EQ(read.Descriptions[2], QStringLiteral("CH_3: Pomiar napięcia, tryb single-ended input"));

  // Rows are read as numbers, lines not significant.
  ASSERT_EQ(
      ParseProjectFile(
          ReplaceOnce(Golden, GoldenRow1, "0 21.5\n0.8 0 1.6\t1234.568\r\n 2.4 -5\r\n"), read),
      ProjectReadStatus::Read);
  EXPECT_EQ(read.RowsRead, 2u);
  EXPECT_EQ(read.Points.points(3)[0], (MeasurementPoint{2.4, -5.0}));
}

// The number of rows read is the smaller of the count and the rows present. A count beyond int
// reads as 0, zero and negative counts read no rows (-3 is still kept as the count), and a count
// that is not a number reads as 0.
TEST(ProjectReader, TheCountAndTheRowsDisagree) {
  struct Case {
    const char *name;
    std::string count;
    int loaded;
    size_t rows;
  } cases[] = {
      {"fewer rows than counted", "5", 5, 2},
      {"huge count", "2147483647", 2147483647, 2},
      {"count beyond int", "99999999999", 0, 0},
      {"count one", "1", 1, 1},
      {"count zero", "0", 0, 0},
      {"negative count", "-3", -3, 0},
      {"count not a number", "dwa", 0, 0},
  };
  for (const Case &c : cases) {
    ProjectFileContents read;
    ASSERT_EQ(ParseProjectFile(ReplaceOnce(Golden, "\r\n2\r\n", "\r\n" + c.count + "\r\n"), read),
              ProjectReadStatus::Read)
        << c.name;
    EXPECT_EQ(read.LoadedSampleCount, c.loaded) << c.name;
    EXPECT_EQ(read.RowsRead, c.rows) << c.name;
    EXPECT_EQ(read.Points.size(0), c.rows) << c.name;
    // The units line comes before the rows, so it is read whatever the count says.
    EXPECT_EQ(read.Units[3], "Ohm ") << c.name;
  }
}

// One unreadable value ends the rows before row 1 is stored, so every channel has zero points.
// Exponents and a leading + are read; nan, inf, hex, 1e999, a comma, a bare point or exponent and
// a 5000-digit run are refused.
TEST(ProjectReader, RowsStopAtTheFirstUnreadableNumber) {
  struct Case {
    const char *name;
    std::string firstValue;  // replaces channel 1's value in row 1
    size_t rows;
  } cases[] = {
      {"plain", "21.5", 2},
      {"exponent", "2.15e1", 2},
      {"sign", "+21.5", 2},
      {"letters", "abc", 0},
      {"nan", "nan", 0},
      {"infinity", "inf", 0},
      {"out of range", "1e999", 0},
      {"hex", "0x15", 0},
      {"bare point", ".", 0},
      {"bare exponent", "21e", 0},
      {"overlong digits", std::string(5000, '7'), 0},
      {"comma decimal", "21,5", 0},
  };
  for (const Case &c : cases) {
    ProjectFileContents read;
    // "21.500" is channel 1's value in the golden row 1.
    const std::string row1 = ReplaceOnce(GoldenRow1, "21.500", c.firstValue);
    ASSERT_EQ(ParseProjectFile(ReplaceOnce(Golden, GoldenRow1, row1), read),
              ProjectReadStatus::Read)
        << c.name;
    EXPECT_EQ(read.RowsRead, c.rows) << c.name;
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_EQ(read.Points.size(channel), c.rows) << c.name;
  }
}

// Each input must still give Read, at most two rows, and texts of at most 4096 characters, even
// where the file holds a line of 3 MiB.
TEST(ProjectReader, HostileFiles) {
  const std::string longLine(3 * 1024 * 1024, 'x');
  std::string junk;
  // The junk bytes come from a fixed formula, so a failure repeats on every run.
  for (int i = 0; i < 70000; ++i) junk.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"header only", Golden.substr(0, Golden.find("   Time_CH_1"))},
      {"no units line", ReplaceOnce(Golden, "[s]", "")},
      {"no brackets at all", "QM-207 s s s s"},
      {"binary junk after Q", "Q" + junk},
      {"NUL bytes", std::string("QM-207\0\0\0\r\n\0Data", 16)},
      {"overlong description", ReplaceOnce(Golden, "CH_2: wy", longLine)},
      {"overlong word", ReplaceOnce(Golden, "2024.3.5", longLine)},
      {"overlong unit", ReplaceOnce(Golden, "[----]", "[" + longLine + "]")},
      {"CR without LF", ReplaceOnce(Golden, " B12 S000345\r\n", " B12\rS000345\r")},
  };
  for (const Case &c : cases) {
    ProjectFileContents read;
    ASSERT_EQ(ParseProjectFile(c.bytes, read), ProjectReadStatus::Read) << c.name;
    EXPECT_LE(read.RowsRead, 2u) << c.name;
    EXPECT_LE(read.ProjectDate.size(), 4096) << c.name;
    for (const QString &text : read.Descriptions) EXPECT_LE(text.size(), 4096) << c.name;
    for (const QString &text : read.Units) EXPECT_LE(text.size(), 4096) << c.name;
  }
}

// The file is cut after every byte. Each cut must still give Read and the same number of points in
// every channel, so a half row never leaves channels unequal.
TEST(ProjectReader, EveryPrefixOfAFileReadsWithoutHarm) {
  for (size_t length = 1; length <= Golden.size(); ++length) {
    ProjectFileContents read;
    ASSERT_EQ(ParseProjectFile(Golden.substr(0, length), read), ProjectReadStatus::Read) << length;
    EXPECT_LE(read.RowsRead, 2u);
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_EQ(read.Points.size(channel), read.RowsRead);
  }
}

// 20000 rows with falling times. Channels 1 and 4 are checked after reading: channel 1 must come
// out rising, and channel 4's points all have time 0.
TEST(ProjectReader, PointsOutOfTimeOrderAreSortedLikeTheChart) {
  std::string rows;
  const int count = 20000;  // falling times: a quadratic insert would be slow here
  for (int i = count; i > 0; --i)
    rows +=
        std::to_string(i) + " 1 " + std::to_string(i) + " 2 0 3 0 " + std::to_string(i) + "\r\n";
  std::string file = ReplaceOnce(Golden, "\r\n2\r\n", "\r\n" + std::to_string(count) + "\r\n");
  file = file.substr(0, file.find("     0.000")) + rows;
  ProjectFileContents read;
  ASSERT_EQ(ParseProjectFile(file, read), ProjectReadStatus::Read);
  ASSERT_EQ(read.RowsRead, static_cast<size_t>(count));
  const auto ch1 = read.Points.points(0);
  EXPECT_EQ(ch1.front().time, 1.0);
  EXPECT_EQ(ch1.back().time, count);
  // Equal times keep the file's order.
  const auto ch4 = read.Points.points(3);
  // Channel 4's values fall from count to 1 in the file; with equal times they keep that order.
  EXPECT_EQ(ch4.front(), (MeasurementPoint{0, double(count)}));
  EXPECT_EQ(ch4.back(), (MeasurementPoint{0, 1.0}));
}

// A file is read in 64 KiB blocks and numbers are parsed where they lie in memory; one that a
// block boundary cuts is first joined with the rest of it. Shifting the rows by one byte per file
// puts the boundary at every offset of a row, inside signs, points, exponents and digit runs.
TEST(ProjectReader, ABlockBoundaryInsideANumberChangesNothing) {
  // The row mixes signs, upper- and lower-case exponents, a 20-digit integer part and plain
  // integers.
  const std::string row =
      "  +1.5e2  -0.25E-1  12345678901234567890.5  3  -7.125  0.000  1e0  42.0\r\n";
  const MeasurementPoint expected[4] = {
      {150, -0.025}, {12345678901234567890.5, 3}, {-7.125, 0}, {1, 42}};
  // With this many rows the body is longer than 64 KiB, so at least one block boundary falls among
  // the rows.
  const std::size_t rows = 64 * 1024 / row.size() + 2;
  std::string body;
  for (std::size_t i = 0; i < rows; ++i) body += row;
  const std::string header =
      ReplaceOnce(Golden, "\r\n2\r\n", "\r\n" + std::to_string(rows) + "\r\n");
  QTemporaryDir dir;
  const QString file = dir.filePath("blocks.vorn");
  for (std::size_t shift = 0; shift < row.size(); ++shift) {
    SCOPED_TRACE(shift);
    // Each shift adds that many letters to the user name, moving every row by one more byte. Over
    // row.size() shifts, the boundary falls at each offset of a row.
    const std::string bytes = ReplaceOnce(header, "aneta", "aneta" + std::string(shift, 'a'));
    // The header is kept up to the golden row 1, and the rows of this test follow it.
    WriteBytes(file, bytes.substr(0, bytes.find("     0.000")) + body);
    ProjectFileContents read;
    ASSERT_EQ(ReadProjectFile(file, read), ProjectReadStatus::Read);
    ASSERT_EQ(read.RowsRead, rows);
    for (int channel = 0; channel < 4; ++channel) {
      const auto points = read.Points.points(channel);
      ASSERT_EQ(points.size(), rows);
      // Finds the first point that differs, so the message names its row.
      const auto wrong = std::find_if(points.begin(), points.end(), [&](const auto &point) {
        return !(point == expected[channel]);
      });
      EXPECT_EQ(wrong, points.end())
          << "channel " << channel + 1 << ", row " << (wrong - points.begin());
    }
  }
}

}  // namespace
