/*
 * ParseChannelChoice checks a "CH=MODE[:WIRES]" argument piece by piece, and every error goes
 * through Bad, which adds the expected form to the UsageError. The mode name is looked up in the
 * catalog, and MakeChannelMode builds the mode for that channel and wire count.
 * ParseChannelChoices applies this to each argument, rejects a channel named twice and requires
 * one measuring mode.
 */
#include "channel_choice.h"

#include "tool_error.h"

namespace {
ToolError Bad(std::string_view text, const std::string &why) {
  return UsageError("channel '" + std::string(text) + "': " + why +
                    " (use CH=MODE[:WIRES], e.g. 1=pt100 or 2=ntc:2; CH is 1 to 4)");
}
}  // namespace

std::string ChannelModeNames() {
  std::string names;
  for (const ChannelModeKind &kind : ChannelModeKinds()) {
    if (!names.empty()) names += ", ";
    names += kind.name;
  }
  return names;
}

ChannelChoice ParseChannelChoice(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) throw Bad(text, "no '='");
  const std::string_view channel = text.substr(0, equals);
  // The channel must be a single character, so "01=pt100" or "5=pt100" is rejected.
  if (channel.size() != 1 || channel[0] < '1' || channel[0] > '4')
    throw Bad(text, "the channel must be 1, 2, 3 or 4");

  std::string_view mode = text.substr(equals + 1);
  std::string_view wires;
  // Only the first colon splits, so in "1=pt100:2:3" the wires are "2:3", which the size check
  // rejects.
  if (const std::size_t colon = mode.find(':'); colon != std::string_view::npos) {
    wires = mode.substr(colon + 1);
    mode = mode.substr(0, colon);
  }
  const ChannelModeKind *kind = FindChannelModeKind(mode);
  if (!kind)
    throw Bad(text, "unknown mode '" + std::string(mode) + "'; modes: " + ChannelModeNames());

  // Four wires apply when none are given, and also to modes that have no wire choice.
  std::int16_t wireCount = 4;
  // ends_with(':') catches "1=pt100:", whose wire text is empty, so it is rejected instead of
  // quietly taking 4.
  if (!wires.empty() || text.ends_with(':')) {
    if (!kind->choosesWires())
      throw Bad(text, "mode " + std::string(kind->name) + " has no wire count");
    if (wires.size() != 1 || wires[0] < '2' || wires[0] > '4')
      throw Bad(text, "the wire count must be 2, 3 or 4");
    wireCount = static_cast<std::int16_t>(wires[0] - '0');
  }

  ChannelChoice choice;
  choice.channel = channel[0] - '0';
  choice.kind = kind;
  choice.mode = MakeChannelMode(*kind, choice.channel, wireCount);
  return choice;
}

std::vector<ChannelChoice> ParseChannelChoices(const std::vector<std::string> &texts) {
  std::vector<ChannelChoice> choices;
  bool measures = false;
  for (const std::string &text : texts) {
    ChannelChoice choice = ParseChannelChoice(text);
    // The second occurrence is the one reported.
    for (const ChannelChoice &earlier : choices)
      if (earlier.channel == choice.channel)
        throw UsageError("channel " + std::to_string(choice.channel) +
                         " is given twice (use one -c per channel)");
    measures = measures || choice.mode.enabled();
    choices.push_back(std::move(choice));
  }
  // This also fails for an empty list and for a list of only off choices.
  if (!measures) throw UsageError("no channel to measure (use for example -c 1=pt100)");
  return choices;
}
