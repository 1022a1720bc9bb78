// A project file kept up to date on disk while its measurement grows, so that a run that ends
// early (a signal, a lost unit, a full disk) leaves a file that reads back with every point
// recorded until then. After every Update the file holds exactly the bytes WriteProjectFile
// writes for the same header, table and points.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "measure/project_file.h"

class ProjectFileStream {
 public:
  ProjectFileStream() = default;
  ~ProjectFileStream();
  ProjectFileStream(const ProjectFileStream &) = delete;
  ProjectFileStream &operator=(const ProjectFileStream &) = delete;

  // Creates or empties the file. The error says why it could not be.
  ProjectWriteResult Open(const QString &fileName);

  // Writes what changed since the last update: the rows that are new or were still waiting
  // for a channel's point, then the header with its sample count. Points are expected to be
  // appended in time order; anything else (and a header of another length, such as a count
  // with one more digit) rewrites the whole file.
  ProjectWriteResult Update(const ProjectHeader &header, const ChannelModes &modes,
                            const MeasurementData &data);

  // Forces the file to the disk and closes it.
  ProjectWriteResult Close();

 private:
  ProjectWriteResult Failed(int error);

  int fd_ = -1;
  std::string header_;            // the header bytes on disk
  std::size_t settledRows_ = 0;   // rows on disk that no later point can change
  std::uint64_t settledEnd_ = 0;  // file offset after them
  std::uint64_t generation_ = 0;  // of the points the settled rows came from
};
