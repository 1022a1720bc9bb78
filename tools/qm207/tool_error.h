// How the tool ends on a failure: a message for standard error and the exit status.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus : int {
  ExitSuccess = 0,
  ExitFailure = 1,  // the unit, the library or the output failed
  ExitUsage = 2,    // the command line is wrong
};

class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string &message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// A command line that cannot be carried out; the message includes a hint of the right form.
inline ToolError UsageError(const std::string &message) {
  return ToolError(ExitUsage, message);
}
inline ToolError Failure(const std::string &message) {
  return ToolError(ExitFailure, message);
}
