// The command-line tool as users run it, against qm207-sim on loopback: Ethernet units (one
// plain, one that goes silent, one that refuses its lock) and a USB unit through the
// kernel-driver stand-in. Discovery stays on loopback; the pause between reads is shortened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "measure/project_file.h"
#include "measure/reading_conversion.h"
#include "run_tool.h"

namespace qm207::test {
namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QJsonDocument Json(const std::string &text) {
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document;
}

// The readings of a JSON Lines output, the last one of each channel.
std::map<int, QJsonObject> LastReadings(const std::string &text) {
  std::map<int, QJsonObject> last;
  for (const std::string &line : Lines(text))
    last[Json(line).object()["channel"].toInt()] = Json(line).object();
  return last;
}

class Qm207Tool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/qm207-tool-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/driver");
    std::filesystem::create_directories(dir_ + "/locks");
    // One process plays the plain Ethernet unit and the USB unit; a held unit is announced as
    // locked also to its holder's host, so the listing shows whether a run gave it back.
    units_ = StartSim({"--address", "127.0.0.2", "--discovery-port", "0",
                       "--lock-visible-to-holder", "--usb-units", "1", "--usb-serial", "USB0001",
                       "--usb-driver-dir", dir_ + "/driver", "--channel", "1,pt,21.5,noise=0.01",
                       "--channel", "2,ohm,109.73,noise=0.001", "--channel", "3,ohm,1000",
                       "--channel", "4,diff,12.5,second=3"});
    const std::smatch unit =
        Match(units_->out, R"(unit 1: (127\.0\.0\.2:\d+) .*discovery port (\d+))");
    ethernetUnit_ = unit[1];
    discoveryPort_ = unit[2];
    silent_ = StartSim({"--address", "127.0.0.3", "--serial", "SILENT0001", "--discovery-port",
                        discoveryPort_, "--silent-after", "40"});
    busy_ = StartSim({"--address", "127.0.0.4", "--serial", "BUSY000001", "--discovery-port",
                      discoveryPort_, "--refuse-lock"});

    setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("QM207_DISCOVERY_PORT", discoveryPort_.c_str(), 1);
    setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
    setenv("QM207_DRIVER_DIR", (dir_ + "/driver").c_str(), 1);
    setenv("QM207_LOCK_DIR", (dir_ + "/locks").c_str(), 1);
    setenv("QM207_LIBUSB", "/nonexistent/libusb-1.0.so.0", 1);  // the stand-in alone
    setenv("QM207_READ_PAUSE_MS", "100", 1);
  }

  static void TearDownTestSuite() {
    units_.reset();
    silent_.reset();
    busy_.reset();
    std::filesystem::remove_all(dir_);
  }

  static std::unique_ptr<ChildProcess> StartSim(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--command-port", "0", "--broadcast-address",
                                       "127.255.255.255", "--interval-ms", "20"});
    auto sim = std::make_unique<ChildProcess>(QM207_SIM_PROGRAM, arguments);
    EXPECT_TRUE(sim->AwaitOutput("ready\n")) << sim->err;
    return sim;
  }

  static std::smatch Match(const std::string &text, const char *pattern) {
    static std::string kept;
    kept = text;
    std::smatch match;
    EXPECT_TRUE(std::regex_search(kept, match, std::regex(pattern))) << text;
    return match;
  }

  static std::string Path(const std::string &name) { return dir_ + "/" + name; }

  // Waits (bounded) until the file has at least `lines` lines.
  static bool AwaitLines(const std::string &path, std::size_t lines) {
    for (int i = 0; i < 200; ++i) {
      if (Lines(FileText(path)).size() >= lines) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static inline std::string dir_, ethernetUnit_, discoveryPort_;
  static inline std::unique_ptr<ChildProcess> units_, silent_, busy_;
};

TEST_F(Qm207Tool, ListsEveryFreeUnitAsTextAndAsJson) {
  const ToolResult text = RunTool({"list"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("usb       USB0001"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("ethernet  SIM0000001 " + ethernetUnit_ + "\n"), std::string::npos)
      << text.out;

  const ToolResult json = RunTool({"list", "--ethernet", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const QJsonArray units = Json(json.out).array();
  ASSERT_EQ(units.size(), 3) << json.out;  // the plain, the silent and the refusing unit
  std::map<QString, QJsonObject> bySerial;
  for (const QJsonValue &unit : units)
    bySerial[unit.toObject()["serial"].toString()] = unit.toObject();
  ASSERT_EQ(bySerial.count("SIM0000001"), 1u) << json.out;
  EXPECT_EQ(bySerial["SIM0000001"]["transport"].toString(), "ethernet");
  EXPECT_EQ(bySerial["SIM0000001"]["address"].toString().toStdString(), ethernetUnit_);

  const ToolResult usb = RunTool({"list", "--usb", "--json"});
  EXPECT_EQ(usb.out, "[{\"address\":null,\"serial\":\"USB0001\",\"transport\":\"usb\"}]\n");
}

TEST_F(Qm207Tool, InfoShowsTheUnitAndItsNetworkSettings) {
  const ToolResult ethernet = RunTool({"info", "ip:" + ethernetUnit_});
  ASSERT_EQ(ethernet.status, 0) << ethernet.err;
  EXPECT_NE(ethernet.out.find("connection        QM207 (Ethernet)\n"), std::string::npos);
  EXPECT_NE(ethernet.out.find("serial            SIM0000001\n"), std::string::npos);
  EXPECT_NE(ethernet.out.find("network           enabled " + ethernetUnit_ + "\n"),
            std::string::npos)
      << ethernet.out;

  const ToolResult usb = RunTool({"info", "usb:USB0001", "--json"});
  ASSERT_EQ(usb.status, 0) << usb.err;
  const QJsonObject info = Json(usb.out).object();
  EXPECT_EQ(info["connection"].toString(), "QM207 (USB)");
  EXPECT_EQ(info["serial"].toString(), "USB0001");
  EXPECT_EQ(info["calibration_date"].toString(), "01Jan24");
  EXPECT_EQ(info["network"].toObject()["address"].toString(), "192.168.1.207");
  EXPECT_EQ(info["network"].toObject()["port"].toInt(), 5000);
}

TEST_F(Qm207Tool, ReadsEveryChannelKindInPhysicalUnits) {
  // Channel 1 is a platinum sensor at 21.5 °C (noise 0.01), 2 a 109.73 Ohm resistance, 3 a
  // 1000 Ohm one (an NTC of 1 kOhm reads NtcTemperature(1.0)), 4 a 12.5 mV difference.
  struct Case {
    std::string option;  // the -c argument
    double expected;     // NaN: a single-ended mode on the differential input, checked loosely
    double bound;
    const char *unit;
  };
  const double nan = std::nan("");
  const std::vector<std::vector<Case>> runs = {
      {{"1=pt100", 21.5, 0.012, "°C"},
       {"2=ohm375", 109.73, 0.002, "Ohm"},
       {"3=ohm10k:2", 1000, 0.5, "Ohm"},
       {"4=mv-diff", 12.5, 0.001, "mV"}},
      {{"1=pt1000:4", 21.5, 0.012, "°C"},
       {"3=ntc", NtcTemperature(1.0), 0.01, "°C"},
       {"4=mv115-diff", 12.5, 0.001, "mV"}},
      {{"4=mv-se", nan, 0, "mV"}},
      {{"4=mv115-se", nan, 0, "mV"}},
  };
  for (const std::vector<Case> &run : runs) {
    std::vector<std::string> arguments{"read", "SIM0000001", "--count", "2", "--format", "jsonl"};
    for (const Case &c : run) arguments.insert(arguments.end(), {"-c", c.option});
    const ToolResult result = RunTool(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::map<int, QJsonObject> last = LastReadings(result.out);
    for (const Case &c : run) {
      SCOPED_TRACE(c.option);
      const QJsonObject reading = last.at(c.option[0] - '0');
      EXPECT_EQ(reading["serial"].toString(), "SIM0000001");
      EXPECT_EQ(reading["mode"].toString().toStdString(),
                c.option.substr(2, c.option.find(':') - 2));
      EXPECT_EQ(reading["unit"].toString(), QString::fromUtf8(c.unit));
      EXPECT_EQ(reading["status"].toInt(), 0);
      EXPECT_EQ(reading["status_name"].toString(), "VORN_OK");
      ASSERT_TRUE(reading["value"].isDouble());
      // Channel 4 is wired as a differential input, so a single-ended mode there only has to
      // deliver a value.
      if (!std::isnan(c.expected)) {
        EXPECT_NEAR(reading["value"].toDouble(), c.expected, c.bound);
      }
    }
  }
}

TEST_F(Qm207Tool, CsvHasTheUnitsInItsHeaderAndOneRowPerCycle) {
  const ToolResult result =
      RunTool({"read", "usb:usb0001", "-c", "2=ohm375", "-c", "1=pt100:3", "-c", "3=off", "--count",
               "3", "--format", "csv", "--filtered", "--mains", "60"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0], "time_s,ch1 [°C],ch2 [Ohm]");
  double previous = -1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // time,ch1,ch2; a first cycle that came before the unit's first conversion has no values.
    std::smatch row;
    ASSERT_TRUE(std::regex_match(lines[i], row, std::regex(R"(([0-9.]+),([-0-9.]*),([0-9.]*))")));
    EXPECT_GT(std::stod(row[1]), previous);
    previous = std::stod(row[1]);
    if (i > 1 || row[3].length() > 0) {
      EXPECT_NEAR(std::stod(row[3]), 109.73, 0.002);
    }
  }
  EXPECT_DOUBLE_EQ(std::stod(lines[1]), 0.0);
}

// The pause after a cycle's last read is skipped only when no cycle follows; one that did
// follow would read its channels before the unit had converted them again.
TEST_F(Qm207Tool, ADurationEndsWithTheLastWholeCycle) {
  const ToolResult result = RunTool({"read", "ip:" + ethernetUnit_, "-c", "1=pt100", "-c",
                                     "2=ohm375", "--duration", "1", "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 3u) << result.out;
  double previous = std::stod(lines[1]);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const double time = std::stod(lines[i]);
    // Two channels, a read each 100 ms: cycles start at least 0.2 s apart, all before 1 s.
    EXPECT_GE(time - previous, 0.195) << result.out;
    EXPECT_LT(time, 1.0) << result.out;
    previous = time;
  }
}

TEST_F(Qm207Tool, LoggedProjectOpensInTheApplicationsReaderWithThePointsLogged) {
  const std::string file = Path("run.vorn");
  const ToolResult result = RunTool(
      {"log", "usb:USB0001", "-c", "1=pt100", "-c", "2=ohm375", "--count", "11", "-o", file});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("11 cycles"), std::string::npos) << result.err;

  ProjectFileContents project;
  ASSERT_EQ(ReadProjectFile(QString::fromStdString(file), project), ProjectReadStatus::Read);
  EXPECT_EQ(project.LoadedSampleCount, 11);
  EXPECT_EQ(project.SerialText, " USB0001");
  EXPECT_EQ(project.VariantText, "QM-207 (USB)     ");
  EXPECT_EQ(project.Descriptions[0], "CH_1: Pomiar temperatury, PT100 (4-przewodowy)");
  EXPECT_EQ(project.Descriptions[2], QString::fromUtf8("CH_3: wyłączony"));
  EXPECT_EQ(project.Units[0], QString::fromUtf8(" °C "));
  EXPECT_EQ(project.Units[1], "Ohm ");
  // A point per cycle with a value: all, or all but the first when it came before the unit's
  // first conversion on a busy machine.
  ASSERT_GE(project.Points.size(0), 10u);
  ASSERT_LE(project.Points.size(0), 11u);
  ASSERT_GE(project.Points.size(1), 10u);
  double previous = -1;
  for (const MeasurementPoint &point : project.Points.points(0)) {
    EXPECT_GT(point.time, previous);
    previous = point.time;
    EXPECT_NEAR(point.value, 21.5, 0.012);
  }
  for (const MeasurementPoint &point : project.Points.points(1))
    EXPECT_NEAR(point.value, 109.73, 0.002);
  // Channels that are off carry (0, 0) in every row, as the application records them.
  EXPECT_EQ(project.Points.size(3), 11u);
  EXPECT_EQ(project.Points.points(3)[10], (MeasurementPoint{0, 0}));
}

TEST_F(Qm207Tool, SignalEndsTheLogAfterTheReadWithACompleteFileAndTheUnitGivenBack) {
  struct Case {
    std::string unit;
    int signal;
    const char *name;
    const char *heldMessage;  // what a second run is told while the unit is held
  };
  const Case cases[] = {
      {"usb:USB0001", SIGINT, "SIGINT", "another program or computer is using it"},
      {"ip:" + ethernetUnit_, SIGTERM, "SIGTERM", "no free unit answers at"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unit);
    const std::string file = Path(std::string("signal-") + c.name + ".jsonl");
    ChildProcess log(QM207_PROGRAM, {"log", c.unit, "-c", "1=pt100", "-c", "2=ohm375", "-o", file,
                                     "--format", "jsonl"});
    ASSERT_TRUE(AwaitLines(file, 6)) << log.err;

    const ToolResult second = RunTool({"read", c.unit, "-c", "1=pt100"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find(c.heldMessage), std::string::npos) << second.err;

    log.Signal(c.signal);
    ASSERT_EQ(log.Wait(), 0) << log.err;
    EXPECT_NE(log.err.find(std::string("(stopped by ") + c.name + ")"), std::string::npos)
        << log.err;
    // Every reading is a whole line of JSON, and the last cycle is written.
    const std::string text = FileText(file);
    ASSERT_EQ(text.back(), '\n');
    for (const std::string &line : Lines(text)) EXPECT_TRUE(Json(line).isObject()) << line;

    const ToolResult again = RunTool({"read", c.unit, "-c", "1=pt100"});
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

TEST_F(Qm207Tool, AUnitThatGoesSilentEndsTheLogWithStatusOneAndAnIntactFile) {
  const std::string file = Path("silent.csv");
  const ToolResult result = RunTool({"log", "SILENT0001", "-c", "1=pt100", "-o", file}, 30s);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("unit SILENT0001 lost on channel 1: 7 VORN_COMMS_FAILED: the unit "
                            "stopped answering"),
            std::string::npos)
      << result.err;
  const std::vector<std::string> lines = Lines(FileText(file));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "time_s,ch1 [°C]");
  // A first cycle may come before the unit's first conversion on a busy machine: no value.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(\d+\.\d{3},(25)?)"))) << lines[i];
  EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].find(',')), ",25");
  // The cycle that found the unit gone has its time and no value.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\d+\.\d{3},)"))) << lines.back();
}

TEST_F(Qm207Tool, EveryErrorSaysWhatIsWrongAndEndsWithItsStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // in standard error (standard output for --help)
  };
  const std::string missing = Path("no/such/folder/run.csv");
  const Case cases[] = {
      {{}, 2, "usage: qm207 list|info|read|log"},
      {{"read", "SIM0000001", "-c", "5=pt100"}, 2, "channel '5=pt100': the channel must be 1"},
      {{"read", "SIM0000001", "-c", "1=pt99"}, 2, "unknown mode 'pt99'; modes: pt100, pt1000"},
      {{"read", "SIM0000001", "-c", "1=mv-se:2"}, 2, "mode mv-se has no wire count"},
      {{"read", "SIM0000001", "-c", "1=ntc:5"}, 2, "the wire count must be 2, 3 or 4"},
      {{"read", "SIM0000001", "-c", "1=pt100", "-c", "1=ntc"}, 2, "channel 1 is given twice"},
      {{"read", "SIM0000001", "-c", "1=off"}, 2, "no channel to measure"},
      {{"read", "127.0.0.2:5000", "-c", "1=pt100"}, 2, "(use ip:127.0.0.2:5000)"},
      {{"read", "ip:127.0.0.2:70000", "-c", "1=pt100"}, 2, "port must be a number from 1"},
      {{"read", "SIM0000001"}, 2, "usage: qm207 read UNIT -c CH=MODE[:WIRES]"},
      {{"read", "SIM0000001", "-c", "1=pt100", "--mains", "55"}, 2, "usage: qm207 read"},
      {{"read", "SIM0000001", "-c", "1=pt100", "--duration", "soon"}, 2, "duration 'soon'"},
      {{"read", "SIM0000001", "-c", "1=pt100", "--format", "xml"}, 2, "unknown format 'xml'"},
      {{"read", "SIM0000001", "-c", "1=pt100", "-o", "x.vorn", "--format", "csv"},
       2,
       "a .vorn file holds a project"},
      {{"log", "SIM0000001", "-c", "1=pt100"}, 2, "usage: qm207 log UNIT"},
      {{"read", "NOSUCH0001", "-c", "1=pt100"},
       1,
       "unknown unit NOSUCH0001: no free unit with that serial is reachable"},
      {{"read", "usb:NOSUCH", "-c", "1=pt100"}, 1, "(free units: USB0001)"},
      {{"read", "BUSY000001", "-c", "1=pt100"},
       1,
       "unit BUSY000001 is busy: it is in use by another program or computer (3 "
       "VORN_UNIT_NOT_FOUND: "},
      {{"log", "USB0001", "-c", "1=pt100", "-o", missing},
       1,
       "cannot write " + missing + ": No such file or directory"},
      {{"list", "--help"}, 0, "--ethernet"},
      {{"info", "--help"}, 0, "UNIT"},
      {{"read", "--help"}, 0, "CH=MODE[:WIRES]"},
      {{"log", "--help"}, 0, "--duration"},
      {{"--version"}, 0, "qm207 "},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &a : c.arguments) line += a + " ";
    SCOPED_TRACE(line);
    const ToolResult result = RunTool(c.arguments);
    EXPECT_EQ(result.status, c.status);
    const std::string &where = c.status == 0 ? result.out : result.err;
    EXPECT_NE(where.find(c.message), std::string::npos) << where;
  }
}

}  // namespace
}  // namespace qm207::test
