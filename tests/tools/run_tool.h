// qm207 run to its end by the tool's tests.
#pragma once

#include "child_process.h"

namespace qm207::test {

struct ToolResult {
  int status;
  std::string out, err;
};

// Runs qm207 to its end.
inline ToolResult RunTool(const std::vector<std::string> &arguments,
                          std::chrono::milliseconds limit = 30s) {
  ChildProcess tool(QM207_PROGRAM, arguments);
  const int status = tool.Wait(limit);
  return {status, tool.out, tool.err};
}

}  // namespace qm207::test
