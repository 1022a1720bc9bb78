// Cross-process locks on units: a lock file per unit in the lock directory, held with
// flock(LOCK_EX | LOCK_NB) for as long as the LockFile object lives. A second holder, in this
// process (another open file description) or in another one, fails at once; the system
// drops the lock when the holder closes it or dies.
//   QM207_LOCK_DIR  directory of the lock files (default /run/lock, or /tmp when /run/lock
//                   cannot be written)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/native_handle.h"

namespace qm207::platform {

// The directory lock files go to, read now.
std::string LockDirectory();

class LockFile {
 public:
  // Takes the lock named name (a file "<name>.lock" in the lock directory). nullopt when the
  // name is empty, holds a "/", is too long for a file name, the file cannot be made, or
  // someone else holds the lock.
  static std::optional<LockFile> TryAcquire(std::string_view name);

  ~LockFile();
  LockFile(LockFile &&other) noexcept;
  LockFile &operator=(LockFile &&other) noexcept;
  LockFile(const LockFile &) = delete;
  LockFile &operator=(const LockFile &) = delete;

  const std::string &Path() const { return path_; }

 private:
  LockFile(NativeHandle fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  NativeHandle fd_ = kNoHandle;
  std::string path_;
};

}  // namespace qm207::platform
