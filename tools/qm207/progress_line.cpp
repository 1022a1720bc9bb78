/*
 * Draws a single status line on standard error using carriage returns; Clear and the destructor
 * wipe it so later output starts on an empty line.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Active only when asked for and standard error is a terminal; otherwise Show and Clear do
// nothing, so redirected output gets no control sequences.
ProgressLine::ProgressLine(bool wanted) : active_(wanted && isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
  Clear();
}

void ProgressLine::Show(double elapsedSeconds, long cycles,
                        const std::vector<ChannelReading> &last) {
  if (!active_) return;
  // Truncated to whole seconds and shown as H:MM:SS: 3725.9 s gives "1:02:05".
  const long seconds = static_cast<long>(elapsedSeconds);
  char head[96];
  std::snprintf(head, sizeof head, "%ld:%02ld:%02ld  %ld cycle%s", seconds / 3600,
                seconds / 60 % 60, seconds % 60, cycles, cycles == 1 ? "" : "s");
  std::string line = head;
  for (const ChannelReading &reading : last) {
    line += "  ch" + std::to_string(reading.channel->channel) + " ";
    if (reading.value) {
      line += FormatValue(*reading.value);
      const std::string unit = UnitLabel(reading.channel->mode.unit);
      if (!unit.empty()) line += " " + unit;
    } else {
      line += "--";
    }
  }
  // Back to the line's start, the new text, and the rest of the old line cleared.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
}
