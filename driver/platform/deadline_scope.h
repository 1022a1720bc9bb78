// One deadline for a whole sequence of waits on the calling thread: a command's abort, reset
// and send, or the end of a worker. Every bounded wait below asks BoundedBy for the earlier of
// its own limit and the deadline of the innermost scope, so a sequence of requests to a driver
// that stopped answering ends together instead of each waiting out its own limit.
#pragma once

#include <chrono>
#include <optional>

namespace qm207::platform {

using Deadline = std::chrono::steady_clock::time_point;

class DeadlineScope {
 public:
  // A scope nested in another keeps the earlier of the two deadlines.
  explicit DeadlineScope(Deadline deadline);
  explicit DeadlineScope(std::chrono::milliseconds from_now)
      : DeadlineScope(std::chrono::steady_clock::now() + from_now) {}
  ~DeadlineScope();
  DeadlineScope(const DeadlineScope &) = delete;
  DeadlineScope &operator=(const DeadlineScope &) = delete;

 private:
  std::optional<Deadline> outer_;
};

// The earlier of `own` and the calling thread's scope deadline.
Deadline BoundedBy(Deadline own);
// Time left until the scope deadline (0 when it has passed); nullopt outside any scope.
std::optional<std::chrono::milliseconds> ScopeTimeLeft();

}  // namespace qm207::platform
