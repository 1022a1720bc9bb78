/*
 * Keeps the innermost scope deadline per thread; each scope saves the one it replaces and puts it
 * back when it ends.
 */
#include "platform/deadline_scope.h"

#include <algorithm>

namespace qm207::platform {
namespace {

thread_local std::optional<Deadline> current;

}  // namespace

DeadlineScope::DeadlineScope(Deadline deadline) : outer_(current) {
  current = outer_ ? std::min(*outer_, deadline) : deadline;
}

DeadlineScope::~DeadlineScope() {
  current = outer_;
}

Deadline BoundedBy(Deadline own) {
  return current ? std::min(own, *current) : own;
}

std::optional<std::chrono::milliseconds> ScopeTimeLeft() {
  if (!current) return std::nullopt;
  // Rounded up, so 0.2 ms left reads as 1 ms rather than 0, and a wait given it does not end
  // early.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*current - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace qm207::platform
