// The one-line progress display of a long run on standard error: elapsed time, cycles and the
// last values, redrawn in place. Shown only when standard error is a terminal.
#pragma once

#include <vector>

#include "reading_output.h"

class ProgressLine {
 public:
  explicit ProgressLine(bool wanted);
  ~ProgressLine();  // leaves the terminal on a fresh line

  void Show(double elapsedSeconds, long cycles, const std::vector<ChannelReading> &last);
  void Clear();

 private:
  bool shown_ = false;
  bool active_;
};
