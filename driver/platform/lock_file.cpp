#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace qm207::platform {

std::string LockDirectory() {
  if (const char *dir = std::getenv("QM207_LOCK_DIR"); dir && *dir) return dir;
  if (access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  return "/tmp";
}

std::optional<LockFile> LockFile::TryAcquire(std::string_view name) {
  constexpr std::string_view kSuffix = ".lock";
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.size() + kSuffix.size() > NAME_MAX)
    return std::nullopt;
  std::string path = LockDirectory();
  path += '/';
  path += name;
  path += kSuffix;
  // Lock files stay in place after use: removing one could let two holders lock two
  // different files of the same name.
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return std::nullopt;
  }
  return LockFile(fd, std::move(path));
}

LockFile::~LockFile() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor drops the lock
}

LockFile::LockFile(LockFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LockFile &LockFile::operator=(LockFile &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

}  // namespace qm207::platform
