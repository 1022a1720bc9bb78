#include "measure/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "measure/cp1250_text.h"

namespace {

// ---------------------------------------------------------------- writing

std::string ToFileText(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToCp1250(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Fixed labels are kept here as UTF-8 and leave through the same conversion as every text.
std::string Label(std::string_view utf8) {
  return Utf8ToCp1250(utf8);
}

void RightAligned(std::string &out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

// printf "%<width>.3f" in the C locale, whatever locale the program runs in.
void Fixed3(std::string &out, double value, size_t width) {
  char buffer[400];  // the longest double with three decimals needs 314
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  RightAligned(out, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), width);
}

std::string HeaderBytes(const ProjectHeader &header, const ChannelModes &modes) {
  const std::string crlf = "\r\n";
  std::string out;
  out += "QM-207" + crlf;
  out += Label("Data pomiaru: ") + ToFileText(header.DateText) + "     ";
  out += Label("Godzina rozpoczęcia: ") + ToFileText(header.TimeText) + crlf;
  out += Label("Użytkownik: ") + ToFileText(header.UserName) + crlf + crlf;
  out += Label("Parametry urządzenia pomiarowego: ") + crlf;
  out += ToFileText(header.DeviceVariant) + "     " + crlf;
  out += Label("Numer seryjny:") + crlf + " " + ToFileText(header.DeviceSerial) + crlf + crlf;
  out += Label("Parametry kanałów:") + crlf;
  for (const ChannelMode &mode : modes) out += ToFileText(mode.description) + crlf;
  out += crlf;
  out += Label("Ilosc próbek:") + crlf;
  out += std::to_string(header.SampleCount) + crlf + crlf;

  static constexpr size_t titleWidths[] = {12, 14, 23, 14, 23, 14, 23, 14};
  for (int channel = 0; channel < 4; ++channel) {
    const std::string n = std::to_string(channel + 1);
    RightAligned(out, "Time_CH_" + n, titleWidths[2 * channel]);
    RightAligned(out, "CH_" + n, titleWidths[2 * channel + 1]);
  }
  out += crlf + crlf;

  for (int channel = 0; channel < 4; ++channel) {
    RightAligned(out, "[s]", channel == 0 ? 9 : 19);
    RightAligned(out, " ", 12);
    out += "[" + ToFileText(modes[channel].unit) + "]";
  }
  out += crlf + crlf;
  return out;
}

void AppendRow(std::string &out, const MeasurementData &data, size_t row) {
  static constexpr size_t widths[] = {10, 16, 19, 16, 19, 16, 19, 16};
  for (int channel = 0; channel < 4; ++channel) {
    const auto points = data.points(channel);
    // A channel that has no point of this index (it missed readings) is written as 0, 0, the
    // values of a channel that is off.
    const MeasurementPoint point = row < points.size() ? points[row] : MeasurementPoint{};
    if (channel > 0) out += ' ';
    Fixed3(out, point.time, widths[2 * channel]);
    out += ' ';
    Fixed3(out, point.value, widths[2 * channel + 1]);
  }
  out += "\r\n";
}

QString SystemError(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

// ---------------------------------------------------------------- reading

// Texts kept from a file are cut at this length; the rest of an overlong item is skipped.
constexpr size_t MaxTextBytes = 4096;
// A number longer than this cannot be one the writer produced; it ends the rows.
constexpr size_t MaxNumberBytes = 400;

// Bytes of the file in order, from memory or read from a stream in blocks.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes)
      : next_(bytes.data()), end_(next_ + bytes.size()), size_(bytes.size()) {}
  ByteCursor(std::FILE *file, std::uint64_t size, ProjectReadProgress *progress)
      : file_(file), buffer_(64 * 1024), size_(size), progress_(progress) {}

  int peek() { return next_ != end_ || fetch() ? static_cast<unsigned char>(*next_) : -1; }
  int get() { return next_ != end_ || fetch() ? static_cast<unsigned char>(*next_++) : -1; }

  // The bytes in memory from the cursor on, for scanning in place; skip() consumes what was
  // scanned. ensure() makes at least `count` of them available unless the input ends first (a
  // stream keeps the unread rest of its block and reads behind it), and says how many there are.
  const char *data() const { return next_; }
  const char *limit() const { return end_; }
  void skip(std::size_t bytes) { next_ += bytes; }
  std::size_t ensure(std::size_t count) {
    while (static_cast<std::size_t>(end_ - next_) < count && fetch()) {
    }
    return static_cast<std::size_t>(end_ - next_);
  }

  // Bytes consumed so far, and the size of the whole input (0 when unknown).
  std::uint64_t position() const {
    return blockStart_ + static_cast<std::uint64_t>(next_ - block_);
  }
  std::uint64_t size() const { return size_; }
  bool cancelled() const { return cancelled_; }

 private:
  // Moves the unread bytes to the front of the buffer and reads behind them; false when nothing
  // more came (the end, a read error, or a cancel).
  bool fetch() {
    if (!file_ || cancelled_) return false;
    if (progress_ && progress_->cancel.load(std::memory_order_relaxed)) {
      cancelled_ = true;  // the input ends here
      return false;
    }
    const auto kept = static_cast<std::size_t>(end_ - next_);
    const std::uint64_t readSoFar = blockStart_ + static_cast<std::uint64_t>(end_ - block_);
    blockStart_ = position();
    if (kept > 0) std::memmove(buffer_.data(), next_, kept);
    const size_t got = std::fread(buffer_.data() + kept, 1, buffer_.size() - kept, file_);
    block_ = next_ = buffer_.data();
    end_ = next_ + kept + got;
    if (progress_) progress_->bytesRead.store(readSoFar + got, std::memory_order_relaxed);
    return got > 0;  // a read error ends the file like its end does
  }

  std::FILE *file_ = nullptr;
  std::vector<char> buffer_;
  const char *next_ = nullptr;
  const char *end_ = nullptr;
  const char *block_ = next_;     // where the bytes in memory start
  std::uint64_t blockStart_ = 0;  // offset of block_ in the input
  std::uint64_t size_ = 0;
  ProjectReadProgress *progress_ = nullptr;
  bool cancelled_ = false;
};

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

class ProjectParser {
 public:
  explicit ProjectParser(ByteCursor &in) : in_(in) {}

  void skipSpace() {
    for (;;) {
      const char *p = in_.data();
      while (p != in_.limit() && IsSpace(static_cast<unsigned char>(*p))) ++p;
      const bool blockEnded = p == in_.limit();
      in_.skip(static_cast<std::size_t>(p - in_.data()));
      if (!blockEnded || !IsSpace(in_.peek())) return;
    }
  }

  // A run of non-blank bytes after any blanks; empty at the end of the file.
  std::string word() {
    skipSpace();
    std::string text;
    for (int c = in_.peek(); c != -1 && !IsSpace(c); c = in_.peek()) keep(text, in_.get());
    return text;
  }

  void skipWords(int count) {
    for (int i = 0; i < count; ++i) word();
  }

  // The bytes up to the next line end; the line end (LF, or CR LF as text mode reads it) is
  // consumed and not kept. A CR elsewhere is an ordinary byte.
  std::string restOfLine() {
    std::string text;
    for (int c = in_.get(); c != -1 && c != '\n'; c = in_.get()) {
      if (c == '\r' && in_.peek() == '\n') {
        in_.get();
        break;
      }
      keep(text, c);
    }
    return text;
  }

  // Skips up to and including the next `stop`; false at the end of the file.
  bool skipPast(int stop) {
    for (int c = in_.get(); c != -1; c = in_.get())
      if (c == stop) return true;
    return false;
  }

  // The bytes up to the next `stop`, which is consumed and not kept.
  std::string upTo(int stop) {
    std::string text;
    for (int c = in_.get(); c != -1 && c != stop; c = in_.get()) keep(text, c);
    return text;
  }

  // "%d": blanks, an optional sign, decimal digits. Digits are consumed even when the number
  // does not fit, which then fails.
  bool integer(int &value) {
    skipSpace();
    std::string text;
    if (in_.peek() == '+' || in_.peek() == '-') text.push_back(static_cast<char>(in_.get()));
    size_t digits = 0;
    while (IsDigit(in_.peek())) {
      const int c = in_.get();
      if (text.size() < 32) text.push_back(static_cast<char>(c));
      ++digits;
    }
    if (digits == 0 || digits > 20) return false;
    const char *first = text.data() + (text[0] == '+' ? 1 : 0);
    return std::from_chars(first, text.data() + text.size(), value).ec == std::errc{};
  }

  // "%lf" limited to plain decimal notation: blanks, sign, digits with an optional point, an
  // optional exponent. Infinities, NaN, out-of-range values and numbers longer than
  // MaxNumberBytes fail. Scanned where it lies in memory, with one byte more than the longest
  // number in view so that the scan sees where it ends.
  bool number(double &value) {
    skipSpace();
    const std::size_t available = in_.ensure(MaxNumberBytes + 1);
    const char *const begin = in_.data();
    const char *const end = begin + available;
    const char *p = begin;
    auto digits = [&] {
      const char *from = p;
      while (p != end && IsDigit(static_cast<unsigned char>(*p))) ++p;
      return static_cast<std::size_t>(p - from);
    };
    if (p != end && (*p == '+' || *p == '-')) ++p;
    std::size_t mantissaDigits = digits();
    if (p != end && *p == '.') {
      ++p;
      mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
      if (digits() == 0) return false;
    }
    const auto length = static_cast<std::size_t>(p - begin);
    if (length > MaxNumberBytes) return false;
    const auto result = std::from_chars(begin + (*begin == '+' ? 1 : 0), p, value);
    if (result.ec != std::errc{} || result.ptr != p || !std::isfinite(value)) return false;
    in_.skip(length);
    return true;
  }

 private:
  static void keep(std::string &text, int c) {
    if (text.size() < MaxTextBytes) text.push_back(static_cast<char>(c));
  }

  ByteCursor &in_;
};

QString FromFileText(const std::string &bytes) {
  return QString::fromStdString(Cp1250ToUtf8(bytes));
}

// The shortest row the writer produces: eight fields of 10, 16, 19, 16, 19, 16, 19 and 16
// characters, seven blanks between them, CR LF.
constexpr std::uint64_t ShortestWrittenRow = 131 + 7 + 2;

// How many rows to make room for, once the first row was read and the input stands at the start
// of the second: what the rest of the input holds at the first row's length, never more than
// the file states. A row counts as no shorter than the writer's, so a file of short rows cannot
// make the reader ask for more memory than its size.
std::size_t ExpectedRows(const ByteCursor &in, std::uint64_t firstRowBytes, int stated) {
  const std::uint64_t rowBytes = std::max(firstRowBytes, ShortestWrittenRow);
  const std::uint64_t rest = in.size() > in.position() ? in.size() - in.position() : 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>((rest + rowBytes - 1) / rowBytes + 1,
                                                          static_cast<std::uint64_t>(stated)));
}

ProjectReadStatus Parse(ByteCursor &in, ProjectFileContents &out) {
  out = ProjectFileContents{};
  ProjectParser p(in);

  // The first byte of the first word decides: a file of some other kind is refused without
  // reading that word, which in a binary file may be the whole file.
  p.skipSpace();
  if (in.peek() != 'Q')
    return in.cancelled() ? ProjectReadStatus::Cancelled : ProjectReadStatus::InvalidFormat;
  p.word();

  p.skipWords(2);  // "Data pomiaru:"
  out.ProjectDate = FromFileText(p.word());
  p.skipWords(2);  // "Godzina rozpoczęcia:"
  out.StartTimeText = FromFileText(p.word());
  p.skipWords(1);  // "Użytkownik:"
  out.UserName = FromFileText(p.word());
  p.skipWords(4);  // "Parametry urządzenia pomiarowego:" and the variant's first word
  out.VariantText = QStringLiteral("QM-207") + FromFileText(p.restOfLine());
  p.skipWords(2);  // "Numer seryjny:"
  p.restOfLine();
  out.SerialText = FromFileText(p.restOfLine());
  p.skipWords(2);  // "Parametry kanałów:"
  p.restOfLine();
  for (QString &description : out.Descriptions) description = FromFileText(p.restOfLine());
  p.skipWords(2);  // "Ilosc próbek:"
  int count = 0;
  out.LoadedSampleCount = p.integer(count) ? count : 0;

  // The first 's' after the count is that of the first "[s]" of the units line (the column
  // titles hold none); each unit text stands between the next '[' and ']'.
  for (QString &unit : out.Units) {
    p.skipPast('s');
    p.skipPast('[');
    unit = FromFileText(p.upTo(']'));
  }

  std::vector<MeasurementPoint> series[4];
  p.skipSpace();
  const std::uint64_t firstRowStart = in.position();
  for (int row = 0; row < out.LoadedSampleCount; ++row) {
    double fields[8];
    bool complete = true;
    for (double &field : fields) {
      if (!p.number(field)) {
        complete = false;
        break;
      }
    }
    if (!complete) break;
    for (int channel = 0; channel < 4; ++channel) {
      const MeasurementPoint point{fields[2 * channel], fields[2 * channel + 1]};
      // Time stamps only grow, so 0, 0 after a point with a later time is not a measured
      // point: it is the padding the writer puts in the rows of a series that ran short.
      if (point.time == 0 && point.value == 0 && !series[channel].empty() &&
          series[channel].back().time > 0)
        continue;
      series[channel].push_back(point);
    }
    if (row == 0) {
      p.skipSpace();
      const std::size_t expected =
          ExpectedRows(in, in.position() - firstRowStart, out.LoadedSampleCount);
      for (auto &points : series) points.reserve(expected);
    }
    ++out.RowsRead;
  }
  if (in.cancelled()) return ProjectReadStatus::Cancelled;
  // Sorted once here rather than point by point: a hostile file in falling time order then
  // costs O(n log n), not O(n^2).
  for (int channel = 0; channel < 4; ++channel)
    out.Points.setPoints(channel, std::move(series[channel]));
  return ProjectReadStatus::Read;
}

}  // namespace

ProjectWriteResult WriteProjectFile(const QString &fileName, const ProjectHeader &header,
                                    const ChannelModes &modes, const MeasurementData &data) {
  const QByteArray path = QFile::encodeName(fileName);
  std::FILE *file = std::fopen(path.constData(), "wb");
  if (!file) return {false, SystemError(errno)};

  std::string chunk = HeaderBytes(header, modes);
  bool written = true;
  const size_t rows = data.maxSize();
  for (size_t row = 0; row < rows && written; ++row) {
    AppendRow(chunk, data, row);
    if (chunk.size() >= 64 * 1024) {
      written = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      chunk.clear();
    }
  }
  if (written && !chunk.empty())
    written = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::remove(path.constData());  // a cut-short project must not pass for a whole one
    return {false, SystemError(error ? error : EIO)};
  }
  return {true, {}};
}

ProjectReadStatus ReadProjectFile(const QString &fileName, ProjectFileContents &out,
                                  ProjectReadProgress *progress) {
  // Only a plain file ends: a FIFO would block the open and a device such as /dev/zero would
  // be read for ever, so neither is taken for a project. O_NONBLOCK keeps the open itself from
  // waiting on a FIFO; reads from a plain file do not heed it.
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ProjectReadStatus::CannotOpen;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ProjectReadStatus::CannotOpen;
  }
  std::FILE *file = fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return ProjectReadStatus::CannotOpen;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (progress) progress->totalBytes.store(size);
  ByteCursor in(file, size, progress);
  const ProjectReadStatus status = Parse(in, out);
  std::fclose(file);
  return status;
}

ProjectReadStatus ParseProjectFile(std::string_view bytes, ProjectFileContents &out) {
  ByteCursor in(bytes);
  return Parse(in, out);
}

QString ProjectFileNameOf(const QString &fileName) {
  const qsizetype separator = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
  return separator < 0 ? QString() : fileName.mid(separator);
}

std::string ProjectHeaderBytes(const ProjectHeader &header, const ChannelModes &modes) {
  return HeaderBytes(header, modes);
}

void AppendProjectRow(std::string &out, const MeasurementData &data, std::size_t row) {
  AppendRow(out, data, row);
}
