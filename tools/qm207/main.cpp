// qm207: lists, inspects, reads and logs QM-207 units from the command line, through the
// library's public functions only.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "UsbQm207.h"
#include "channel_choice.h"
#include "commands.h"
#include "tool_error.h"

namespace {
// The right form of each subcommand, shown with every usage error.
const char *UsageOf(const std::string &subcommand) {
  if (subcommand == "list") return "qm207 list [--usb|--ethernet] [--json]";
  if (subcommand == "info") return "qm207 info UNIT [--json]";
  if (subcommand == "read")
    return "qm207 read UNIT -c CH=MODE[:WIRES] ... [--mains 50|60] [--filtered] "
           "[--count N | --duration T] [--format table|csv|jsonl] [-o FILE]";
  if (subcommand == "log")
    return "qm207 log UNIT|--unit UNIT ... -c CH=MODE[:WIRES] ... [-o FILE] "
           "[--mqtt mqtt://HOST[:PORT]/PREFIX] [--mains 50|60] [--filtered] [--count N] "
           "[--duration T] [--format csv|jsonl|table]";
  // Also the answer for an empty name, when parsing failed before any subcommand was recognised.
  return "qm207 list|info|read|log ... (qm207 --help)";
}

// The subcommand named on the command line; empty when none was.
std::string ParsedSubcommand(CLI::App &app) {
  // Checks each subcommand's parsed() flag and returns the first that is set. Only that name is
  // used, to pick the usage line after an error.
  for (const CLI::App *sub : app.get_subcommands({}))
    if (sub->parsed()) return sub->get_name();
  return {};
}

std::string LibraryVersion() {
  char text[64] = {};
  std::int16_t required = 0;
  // The text starts zeroed, so it is an empty string unless the call writes into it.
  UsbQm207GetUnitInfo(0, text, sizeof text, &required, QM207_INFO_LIBRARY_VERSION);
  return text;
}

// What only log has: several units, and publishing to an MQTT broker.
void AddLogOptions(CLI::App &command, AcquisitionArguments &arguments) {
  command.add_option("--unit", arguments.units,
                     "a unit to log, repeatable: each on its own thread (with several units a "
                     "file is JSON Lines)");
  command.add_option("--mqtt", arguments.mqtt.address,
                     "publish every reading to this broker: mqtt://HOST[:PORT]/PREFIX, or "
                     "mqtts://... for TLS; topics PREFIX/SERIAL/chN and PREFIX/SERIAL/status");
  command.add_option("--mqtt-user", arguments.mqtt.user,
                     "log in as this user; the password comes from QM207_MQTT_PASSWORD or "
                     "--mqtt-password-file");
  command.add_option("--mqtt-password-file", arguments.mqtt.passwordFile,
                     "the password is this file's first line");
  command.add_option("--mqtt-cafile", arguments.mqtt.cafile,
                     "CA certificates (PEM) that sign an mqtts:// broker's certificate "
                     "(default: the system's)");
  // Limits the queue to 10 to 100000000 readings. Left out, the queue stays 0 and
  // ResolveMqttSettings picks the default.
  command
      .add_option("--mqtt-queue", arguments.mqtt.queue,
                  "readings of each unit that wait while the broker is away; beyond it the "
                  "oldest are dropped (default 4500, an hour at the pace of one channel every "
                  "0.8 s)")
      ->check(CLI::Range(10L, 100000000L));
}

void AddAcquisitionOptions(CLI::App &command, AcquisitionArguments &arguments, bool log) {
  // UNIT is positional. log can name its units with --unit instead, so only read makes UNIT
  // required.
  auto *unit = command.add_option("UNIT", arguments.unit,
                                  "ip:ADDRESS[:PORT], usb:SERIAL or a listed serial");
  if (!log) unit->required();
  // Each -c takes exactly one value, so the word after it is not swallowed as another channel.
  command
      .add_option("-c,--channel", arguments.channels,
                  "CH=MODE[:WIRES], repeatable; CH 1 to 4; MODE one of " + ChannelModeNames() +
                      "; WIRES 2, 3 or 4 for the temperature and resistance modes (default 4)")
      ->required()
      ->allow_extra_args(false);
  command.add_option("--mains", arguments.mains, "mains frequency to reject, 50 or 60 Hz")
      ->check(CLI::IsMember({50, 60}));
  command.add_flag("--filtered", arguments.filtered,
                   "read the library's filtered value instead of the newest sample");
  command.add_option("--count", arguments.count, "number of cycles (read: default 1)")
      ->check(CLI::PositiveNumber);
  command.add_option(
      "--duration", arguments.duration,
      "run time: seconds, or with a unit (90s, 15m, 1.5h); no cycle starts after it");
  command.add_option("--format", arguments.format,
                     log ? "csv (default), jsonl or table; a .vorn file is a project"
                         : "table (default), csv or jsonl; a .vorn file is a project");
  command.add_option(
      "-o,--output", arguments.output,
      log ? "the file to log to (needed without --mqtt); NAME.vorn writes a project file Vorn207 "
            "opens"
          : "write to this file instead of standard output; NAME.vorn writes a project file");
  if (log) AddLogOptions(command, arguments);
}
}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"List, inspect, read and log QM-207 data loggers.", "qm207"};
  // The version text includes a library call, so it is built before parsing, whether or not
  // --version is given.
  app.set_version_flag(
      "--version", std::string("qm207 ") + QM207_VERSION + " (UsbQm207 " + LibraryVersion() + ")");
  // Exactly one subcommand must appear.
  app.require_subcommand(1, 1);

  bool usbOnly = false, ethernetOnly = false, listJson = false;
  CLI::App *list = app.add_subcommand("list", "every unit that can be opened, one per line");
  auto *usb = list->add_flag("--usb", usbOnly, "USB units only");
  // --usb and --ethernet cannot be combined.
  list->add_flag("--ethernet", ethernetOnly, "network units only")->excludes(usb);
  list->add_flag("--json", listJson, "a JSON array of {transport, serial, address}");

  std::string infoUnit;
  bool infoJson = false;
  CLI::App *info =
      app.add_subcommand("info", "opens a unit, prints its information and network settings");
  info->add_option("UNIT", infoUnit, "ip:ADDRESS[:PORT], usb:SERIAL or a listed serial")
      ->required();
  info->add_flag("--json", infoJson, "one JSON object");

  // read and log each fill their own AcquisitionArguments, so values parsed for one never reach
  // the other.
  AcquisitionArguments readArguments, logArguments;
  CLI::App *read = app.add_subcommand(
      "read", "configures channels and prints their values in physical units, cycle by cycle");
  AddAcquisitionOptions(*read, readArguments, false);
  CLI::App *log = app.add_subcommand(
      "log", "like read, for long runs to a file: until --duration, --count or Ctrl-C");
  AddAcquisitionOptions(*log, logArguments, true);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    // CLI11 reports --help and --version as ParseErrors with exit code 0. app.exit prints their
    // text and returns that code.
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    // Any other parse error prints the message and the usage line of the subcommand being parsed,
    // or the general form when none was recognised.
    std::fprintf(stderr, "qm207: %s\nusage: %s\n", error.what(), UsageOf(ParsedSubcommand(app)));
    return ExitUsage;
  }

  try {
    if (list->parsed()) {
      // Both transports by default. Each flag narrows to one, and since they exclude each other at
      // most one applies.
      std::uint32_t transports = QM207_TRANSPORT_USB | QM207_TRANSPORT_ETHERNET;
      if (usbOnly) transports = QM207_TRANSPORT_USB;
      if (ethernetOnly) transports = QM207_TRANSPORT_ETHERNET;
      return ListCommand(transports, listJson);
    }
    if (info->parsed()) return InfoCommand(infoUnit, infoJson);
    if (read->parsed()) return AcquisitionCommand(readArguments, false);
    // With exactly one subcommand required and the other three checked above, only log is left
    // here.
    return AcquisitionCommand(logArguments, true);
  } catch (const ToolError &error) {
    // ToolErrors from any command become an exit status. Usage errors also get the usage line of
    // the subcommand.
    const ExitStatus status = ReportToolError(error);
    if (status == ExitUsage) std::fprintf(stderr, "usage: %s\n", UsageOf(ParsedSubcommand(app)));
    return status;
  }
}
