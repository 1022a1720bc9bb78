// What the user asks a channel to measure: "CH=MODE[:WIRES]", e.g. "1=pt100:2", "3=mv-diff".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measure/channel_mode.h"
#include "measure/channel_mode_catalog.h"

struct ChannelChoice {
  int channel = 0;  // 1..4
  const ChannelModeKind *kind = nullptr;
  ChannelMode mode;  // what is sent and recorded
};

// Throws a usage ToolError naming the channel argument and the right form.
ChannelChoice ParseChannelChoice(std::string_view text);
// Every choice, each channel at most once; at least one channel that is not off.
std::vector<ChannelChoice> ParseChannelChoices(const std::vector<std::string> &texts);
// "pt100, pt1000, ..." for help and messages.
std::string ChannelModeNames();
