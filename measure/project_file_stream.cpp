/*
 * Keeps a growing project on one descriptor with positioned writes: Open creates it, each Update
 * rewrites rows from the first unsettled one onward and then the header if its bytes changed, and
 * Close syncs and closes. The object remembers the header on disk, the settled rows and their end,
 * and the data generation they came from.
 */
#include "measure/project_file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {
// Loops because pwrite may write fewer bytes than asked.
bool WriteAll(int fd, const std::string &bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also fails; Failed turns an errno of 0 into EIO.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Rows every channel has a point for: a later point cannot change them.
std::size_t CompleteRows(const MeasurementData &data) {
  std::size_t rows = data.size(0);
  for (int channel = 1; channel < MeasurementData::Channels; ++channel)
    rows = std::min(rows, data.size(channel));
  return rows;
}
}  // namespace

ProjectFileStream::~ProjectFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

ProjectWriteResult ProjectFileStream::Failed(int error) {
  return {false, QString::fromStdString(std::generic_category().message(error ? error : EIO))};
}

ProjectWriteResult ProjectFileStream::Open(const QString &fileName) {
  fd_ = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
               0666);
  if (fd_ < 0) return Failed(errno);
  return {true, {}};
}

ProjectWriteResult ProjectFileStream::Update(const ProjectHeader &header, const ChannelModes &modes,
                                             const MeasurementData &data) {
  if (fd_ < 0) return Failed(EBADF);
  std::string bytes = ProjectHeaderBytes(header, modes);
  if (bytes.size() != header_.size() || data.generation() != generation_) {
    // Everything moves: start again after a header of the new length.
    header_.assign(bytes.size(), '\0');
    settledRows_ = 0;
    settledEnd_ = bytes.size();
    generation_ = data.generation();
  }

  // Rows first, the count after them: a run cut off between the two still reads back, with
  // the rows the old count names.
  std::string rows;
  const std::size_t complete = CompleteRows(data);
  std::uint64_t settledEnd = settledEnd_;
  for (std::size_t row = settledRows_; row < data.maxSize(); ++row) {
    AppendProjectRow(rows, data, row);
    // Only rows every channel has reached move the settled end. With complete = 3 and maxSize = 5,
    // rows 3 and 4 are written now but rewritten next time.
    if (row < complete) settledEnd = settledEnd_ + rows.size();
  }
  if (!WriteAll(fd_, rows, settledEnd_) ||
      ::ftruncate(fd_, static_cast<off_t>(settledEnd_ + rows.size())) != 0)
    return Failed(errno);
  if (bytes != header_) {
    if (!WriteAll(fd_, bytes, 0)) return Failed(errno);
    header_ = std::move(bytes);
  }
  settledRows_ = std::max(settledRows_, complete);
  settledEnd_ = settledEnd;
  return {true, {}};
}

ProjectWriteResult ProjectFileStream::Close() {
  if (fd_ < 0) return {true, {}};
  // Close runs even when fsync fails; the fsync error is reported first.
  const int synced = ::fsync(fd_);
  const int error = synced != 0 ? errno : 0;
  const int closed = ::close(fd_);
  const int closeError = closed != 0 ? errno : 0;
  fd_ = -1;
  if (synced != 0) return Failed(error);
  if (closed != 0) return Failed(closeError);
  return {true, {}};
}
