// qm207 log publishing to a real mosquitto on 127.0.0.1 (a free port, a configuration written
// here) from two simulated Ethernet units on loopback, checked by a subscriber of our own.
// Discovery stays on loopback; the pause between reads is shortened.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "mosquitto_broker.h"
#include "mqtt_subscriber.h"
#include "run_tool.h"

namespace qm207::test {
namespace {

// Reads a file as its lines with the newlines stripped. A file that cannot be opened gives an
// empty vector, and the callers' size checks then fail on it.
std::vector<std::string> Lines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Parses one JSON Lines record. Text that does not parse, or is not an object, gives an empty
// QJsonObject, so lookups in it yield empty strings and zeros.
QJsonObject Object(const std::string &text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The topic a JSON Lines reading belongs on.
std::string TopicOf(const std::string &prefix, const std::string &line) {
  // Builds the topic the tool must publish a reading on. For example, prefix "lab", serial
  // SIM0000001 and channel 2 give "lab/SIM0000001/ch2".
  const QJsonObject reading = Object(line);
  return prefix + "/" + reading["serial"].toString().toStdString() + "/ch" +
         std::to_string(reading["channel"].toInt());
}

// Readings received, a repeat after a reconnect counted once.
std::size_t ReadingCount(const std::vector<ReceivedMessage> &messages) {
  // Keying on topic and payload folds a redelivered message into the one already seen. Two
  // different readings on one topic still count twice, because their payloads carry different
  // time_s values.
  std::set<std::pair<std::string, std::string>> readings;
  for (const ReceivedMessage &m : messages)
    if (!m.topic.ends_with("/status")) readings.insert({m.topic, m.payload});
  return readings.size();
}

// The status messages of a unit, in order.
std::vector<std::string> Statuses(const std::vector<ReceivedMessage> &messages,
                                  const std::string &topic) {
  std::vector<std::string> statuses;
  // Exact topic match, kept in the order the subscriber received the messages, so callers can
  // compare it with {"online", "offline"}.
  for (const ReceivedMessage &m : messages)
    if (m.topic == topic) statuses.push_back(m.payload);
  return statuses;
}

// Every line of the file arrived, on its topic, with the line as its payload, and each topic's
// readings arrived in the order they were read (a repeat after a reconnect aside).
void ExpectEveryLinePublishedInOrder(const std::vector<std::string> &lines,
                                     const std::vector<ReceivedMessage> &messages,
                                     const std::string &prefix) {
  std::set<std::pair<std::string, std::string>> received;
  // The newest time_s seen per topic; a topic seen for the first time has no entry here.
  std::map<std::string, double> lastTime;
  for (const ReceivedMessage &m : messages) {
    if (m.topic.ends_with("/status")) continue;
    // The duplicate check comes before the order check. A reading redelivered after a reconnect
    // carries an older time_s than the one before it, and EXPECT_GT would otherwise fail on it.
    if (!received.insert({m.topic, m.payload}).second) continue;  // at least once: a repeat
    const double time = Object(m.payload)["time_s"].toDouble();
    // The first reading of a topic is compared with -1.0, so any time_s from 0 up passes. For
    // example, 0.00, 0.10, then a redelivered 0.10 gives two checks, and the repeat is skipped at
    // the insert above.
    EXPECT_GT(time, lastTime.count(m.topic) ? lastTime[m.topic] : -1.0)
        << m.topic << " " << m.payload;
    lastTime[m.topic] = time;
  }
  // Equal size plus every file line being present means the set of distinct received readings is
  // exactly the file's lines: nothing extra arrived and nothing is missing.
  EXPECT_EQ(received.size(), lines.size());
  for (const std::string &line : lines)
    EXPECT_EQ(received.count({TopicOf(prefix, line), line}), 1u) << "not published: " << line;
}

// One simulator process and one scratch folder serve the whole suite. The environment variables
// set once here stay in force for every tool run in every test.
class Qm207Mqtt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable char array and
    // not a literal.
    char pattern[] = "/tmp/qm207-mqtt-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/locks");
    // The simulator picks its own command and discovery ports (0). It runs two units whose channel
    // 1 and channel 2 are given the values 21.5 and 109.73 in the modes named here.
    units_ = std::make_unique<ChildProcess>(
        QM207_SIM_PROGRAM,
        std::vector<std::string>{"--units", "2", "--address", "127.0.0.2", "--command-port", "0",
                                 "--discovery-port", "0", "--broadcast-address", "127.255.255.255",
                                 "--interval-ms", "20", "--channel", "1,pt,21.5", "--channel",
                                 "2,ohm,109.73"});
    // The simulator's output is only searched for the discovery port once it has printed "ready".
    ASSERT_TRUE(units_->AwaitOutput("ready\n")) << units_->err;
    std::smatch match;
    // The port the simulator chose is passed on below as QM207_DISCOVERY_PORT, so discovery by the
    // tool reaches this simulator.
    ASSERT_TRUE(std::regex_search(units_->out, match, std::regex(R"(discovery port (\d+))")));
    setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("QM207_DISCOVERY_PORT", match[1].str().c_str(), 1);
    setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
    setenv("QM207_LOCK_DIR", (dir_ + "/locks").c_str(), 1);
    // USB access is pointed at a library path that does not exist and at a driver folder under the
    // scratch folder that is never created; only "locks" is made above.
    setenv("QM207_LIBUSB", "/nonexistent/libusb-1.0.so.0", 1);
    setenv("QM207_DRIVER_DIR", (dir_ + "/no-driver").c_str(), 1);
    // The 50 ms pause is what the outage test's estimate of at least 100 lines in 7 s, and the
    // overflow test's 40 readings in 2 s, are built on.
    setenv("QM207_READ_PAUSE_MS", "50", 1);
    // Starts from no password, so every run sees one only where the login test sets it.
    unsetenv("QM207_MQTT_PASSWORD");
  }
  static void TearDownTestSuite() {
    units_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A scratch folder of its own for each broker.
  static std::string NewDir(const std::string &name) {
    // Each broker gets its own folder, so configurations and stored sessions of different tests do
    // not meet. create_directories does not fail if the folder already exists.
    const std::string dir = dir_ + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
  }

  // Logs both units to the broker and to a JSON Lines file.
  static std::vector<std::string> LogArguments(const std::string &url, const std::string &file) {
    // Two units go to one file, which needs --format jsonl. The last test expects "add --format
    // jsonl" when a second unit is logged to a .csv file.
    return {"log", "--unit",  "SIM0000001", "--unit",   "ip:127.0.0.3",
            "-c",  "1=pt100", "-c",         "2=ohm375", "--mqtt",
            url,   "-o",      file,         "--format", "jsonl"};
  }

  static inline std::string dir_;
  static inline std::unique_ptr<ChildProcess> units_;
};

TEST_F(Qm207Mqtt, EveryReadingOfTwoUnitsArrivesOnItsTopicAndTheStatusIsRetained) {
  MosquittoBroker broker(NewDir("plain"));
  ASSERT_TRUE(broker.running());
  // The subscriber is in place before the tool runs, so no reading and no status change published
  // during the run goes unseen. "lab/#" covers both.
  MqttSubscriber subscriber(broker.port(), "lab/#");
  ASSERT_TRUE(subscriber.AwaitSubscribed());

  const std::string file = dir_ + "/plain.jsonl";
  // The prefix is given as "lab/" with a trailing slash. The tool's summary and the topics are
  // expected under "lab", per the stderr check below and ExpectEveryLinePublishedInOrder(...,
  // "lab").
  std::vector<std::string> arguments = LogArguments(broker.url("lab/"), file);
  // 6 cycles × 2 channels give each unit 12 readings, and the file 24 lines.
  arguments.insert(arguments.end(), {"--count", "6"});
  const ToolResult result = RunTool(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char *serial : {"SIM0000001", "SIM0000002"})
    EXPECT_NE(result.err.find(std::string("unit ") + serial + ": 12 readings published to " +
                              broker.url("lab")),
              std::string::npos)
        << result.err;

  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 24u);  // 2 units, 6 cycles, 2 channels
  ASSERT_TRUE(subscriber.Await([](const auto &m) { return ReadingCount(m) >= 24; }));
  // Each unit is expected to post two statuses per run: online at the start and offline at the
  // end.
  ASSERT_TRUE(subscriber.Await([](const auto &m) {
    return Statuses(m, "lab/SIM0000001/status").size() >= 2 &&
           Statuses(m, "lab/SIM0000002/status").size() >= 2;
  }));
  const std::vector<ReceivedMessage> messages = subscriber.messages();
  ExpectEveryLinePublishedInOrder(lines, messages, "lab");
  // The wall-clock time field is checked for the UTC form with three decimals of seconds and a
  // trailing Z.
  const QJsonObject reading = Object(lines.front());
  EXPECT_TRUE(std::regex_match(reading["time"].toString().toStdString(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << lines.front();
  for (const char *serial : {"SIM0000001", "SIM0000002"}) {
    const std::string topic = std::string("lab/") + serial + "/status";
    EXPECT_EQ(Statuses(messages, topic), (std::vector<std::string>{"online", "offline"})) << topic;
  }

  // The status stays on the broker for whoever subscribes later.
  MqttSubscriber late(broker.port(), "lab/+/status");
  ASSERT_TRUE(late.Await([](const auto &m) { return m.size() >= 2; }));
  for (const ReceivedMessage &m : late.messages()) {
    EXPECT_TRUE(m.retained) << m.topic;
    EXPECT_EQ(m.payload, "offline") << m.topic;
  }
}

TEST_F(Qm207Mqtt, ABrokerAwayForSecondsCostsNoReading) {
  const std::string dir = NewDir("outage");
  MosquittoBroker broker(dir);
  ASSERT_TRUE(broker.running());
  // A session the broker keeps: what comes while the subscriber reconnects waits for it.
  MqttSubscriber subscriber(broker.port(), "lab/#", "outage-watcher");
  ASSERT_TRUE(subscriber.AwaitSubscribed());

  const std::string file = dir + "/outage.jsonl";
  std::vector<std::string> arguments = LogArguments(broker.url("lab"), file);
  // The run lasts 7 s, long enough for the 3 s outage below to fall inside it.
  arguments.insert(arguments.end(), {"--duration", "7"});
  ChildProcess log(QM207_PROGRAM, arguments);
  // Waiting for 8 readings ensures the broker is stopped while the logger is publishing, not
  // before its first connection.
  ASSERT_TRUE(subscriber.Await([](const auto &m) { return ReadingCount(m) >= 8; }));
  broker.Stop();
  // At one read per 50 ms per unit, the 3 s outage leaves about 2 × 60 readings queued. The "0
  // readings were dropped" check below expects the default queue to hold all of them.
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(broker.Start());

  ASSERT_EQ(log.Wait(), 0) << log.err;
  // Only one unit's line is checked for each event: the loss for SIM0000001 and the return for
  // SIM0000002.
  EXPECT_NE(log.err.find("unit SIM0000001: lost the broker " + broker.url("lab")),
            std::string::npos)
      << log.err;
  EXPECT_NE(log.err.find("unit SIM0000002: the broker " + broker.url("lab") +
                         " is back; 0 readings were dropped"),
            std::string::npos)
      << log.err;
  const std::vector<std::string> lines = Lines(file);
  ASSERT_GE(lines.size(), 100u);  // 7 s, a read each 50 ms, two units
  // The file is the reference. Every line written during the run, including those made while the
  // broker was away, must in the end reach the subscriber.
  ASSERT_TRUE(subscriber.Await([&](const auto &m) { return ReadingCount(m) >= lines.size(); }))
      << ReadingCount(subscriber.messages()) << " of " << lines.size();
  ExpectEveryLinePublishedInOrder(lines, subscriber.messages(), "lab");
}

TEST_F(Qm207Mqtt, AFullQueueDropsTheOldestAndSaysHowMany) {
  const std::string dir = NewDir("overflow");
  MosquittoBroker broker(dir);
  ASSERT_TRUE(broker.running());
  MqttSubscriber subscriber(broker.port(), "lab/#", "overflow-watcher");
  ASSERT_TRUE(subscriber.AwaitSubscribed());

  // One unit and one channel make the arithmetic plain. --mqtt-queue 10 is accepted here, while
  // the last test expects 5 to be refused.
  ChildProcess log(QM207_PROGRAM, {"log", "SIM0000001", "-c", "1=pt100", "--mqtt",
                                   broker.url("lab"), "--mqtt-queue", "10", "--duration", "4"});
  ASSERT_TRUE(subscriber.Await([](const auto &m) { return ReadingCount(m) >= 4; }));
  broker.Stop();
  // 2 s at 20 reads per second is about 40 readings against room for 10. That is roughly 30 to
  // drop; the test asks for at least 20 to leave slack for timing.
  std::this_thread::sleep_for(2s);  // 40 readings for a queue of 10
  ASSERT_TRUE(broker.Start());
  ASSERT_EQ(log.Wait(), 0) << log.err;

  EXPECT_NE(log.err.find("unit SIM0000001: 10 readings wait for the broker " + broker.url("lab") +
                         ": dropping the oldest"),
            std::string::npos)
      << log.err;
  std::smatch dropped;
  // The drop count is taken from the run's summary line. The same number must then appear in the
  // "is back" line, so both reports agree.
  ASSERT_TRUE(std::regex_search(log.err, dropped,
                                std::regex(R"(readings published to \S+; (\d+) dropped while)")))
      << log.err;
  EXPECT_GE(std::stoi(dropped[1]), 20);
  EXPECT_NE(log.err.find("is back; " + dropped[1].str() + " readings were dropped"),
            std::string::npos)
      << log.err;
}

TEST_F(Qm207Mqtt, AKilledLoggerShowsAsOfflineThroughItsLastWill) {
  MosquittoBroker broker(NewDir("will"));
  ASSERT_TRUE(broker.running());
  MqttSubscriber subscriber(broker.port(), "lab/+/status");
  ASSERT_TRUE(subscriber.AwaitSubscribed());
  ChildProcess log(QM207_PROGRAM, LogArguments(broker.url("lab"), dir_ + "/will.jsonl"));
  // both(status) returns a predicate that holds once each unit's latest status equals status. The
  // empty checks come before back(), since back() on an empty vector is undefined.
  const auto both = [](const std::string &status) {
    return [status](const std::vector<ReceivedMessage> &m) {
      return !Statuses(m, "lab/SIM0000001/status").empty() &&
             Statuses(m, "lab/SIM0000001/status").back() == status &&
             !Statuses(m, "lab/SIM0000002/status").empty() &&
             Statuses(m, "lab/SIM0000002/status").back() == status;
    };
  };
  ASSERT_TRUE(subscriber.Await(both("online"))) << log.err;
  // SIGKILL gives the logger no chance to publish offline itself. The offline status awaited below
  // can therefore only be the last will the broker sends when the connection drops.
  log.Signal(SIGKILL);
  // The test expects 128 plus the signal number as the exit status of a killed child.
  EXPECT_EQ(log.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(subscriber.Await(both("offline")));
}

TEST_F(Qm207Mqtt, ALoginTheBrokerRefusesEndsWithStatusOneBeforeAnyUnitOpens) {
  const std::string dir = NewDir("login");
  ASSERT_EQ(
      std::system(("mosquitto_passwd -b -c " + dir + "/passwords logger right-secret").c_str()), 0);
  std::ofstream(dir + "/right") << "right-secret\n";
  std::ofstream(dir + "/wrong") << "wrong-secret\n";
  // With anonymous login off, every client needs a user and password from the file.
  MosquittoBroker broker(dir, "allow_anonymous false\npassword_file " + dir + "/passwords\n");
  ASSERT_TRUE(broker.running());
  // Nothing awaits this subscriber; it only shows that a client without a login is refused as
  // well.
  MqttSubscriber subscriber(broker.port(), "#");  // refused as well: no login

  struct Case {
    std::vector<std::string> login;
    const char *password;  // QM207_MQTT_PASSWORD; null: unset
    int status;
    std::string message;
  };
  const std::string refused = "qm207: the broker " + broker.url("lab") +
                              " refused the connection: Connection Refused: not authorised. "
                              "(check --mqtt-user and the password)\n";
  // The refused cases are: a wrong password from a file, a wrong one from the environment, and no
  // login at all. The accepted cases are the right password from the environment, and the right
  // file winning over a wrong environment value.
  const Case cases[] = {
      {{"--mqtt-user", "logger", "--mqtt-password-file", dir + "/wrong"}, nullptr, 1, refused},
      {{"--mqtt-user", "logger"}, "wrong-secret", 1, refused},
      {{}, nullptr, 1, refused},
      {{"--mqtt-user", "logger"}, "right-secret", 0, "unit SIM0000001: 2 readings published"},
      // The file wins over the environment.
      {{"--mqtt-user", "logger", "--mqtt-password-file", dir + "/right"},
       "wrong-secret",
       0,
       "unit SIM0000001: 2 readings published"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.login.empty() ? std::string("no login") : c.login.back());
    // The password reaches the tool only through the environment, so each case sets or clears it
    // before its run.
    if (c.password)
      setenv("QM207_MQTT_PASSWORD", c.password, 1);
    else
      unsetenv("QM207_MQTT_PASSWORD");
    const std::string file = dir + "/run.csv";
    // The output file is removed first, so the existence check below sees only this case's run.
    std::filesystem::remove(file);
    std::vector<std::string> arguments{"log",    "SIM0000001",      "-c", "1=pt100", "--count", "2",
                                       "--mqtt", broker.url("lab"), "-o", file};
    arguments.insert(arguments.end(), c.login.begin(), c.login.end());
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0) {
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err, c.message);  // nothing else: no unit was opened, no file made
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
  // Clears the password so no later test inherits the last case's value.
  unsetenv("QM207_MQTT_PASSWORD");
}

// A certificate authority of the test's own and a broker certificate it signed for 127.0.0.1;
// a second authority that signed nothing the broker shows.
bool MakeCertificates(const std::string &dir) {
  std::ofstream(dir + "/make-certificates.sh")
      << "set -e\n"
         "key='-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes'\n"
         "openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj '/CN=qm207 test CA'\n"
         "openssl req -x509 $key -keyout other.key -out other-ca.pem -days 2 -subj '/CN=other'\n"
         "openssl req $key -keyout broker.key -out broker.csr -subj '/CN=127.0.0.1'\n"
         "echo subjectAltName=IP:127.0.0.1 > san.cnf\n"
         "openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \\\n"
         "  -extfile san.cnf -out broker.pem\n";
  const std::string command =
      "cd '" + dir + "' && bash make-certificates.sh > make-certificates.log 2>&1";
  // Success means the script ran to its end. Its output goes to make-certificates.log in dir.
  return std::system(command.c_str()) == 0;
}

TEST_F(Qm207Mqtt, ATlsBrokerIsReachedOnlyThroughTheAuthorityThatSignedIt) {
  const std::string dir = NewDir("tls");
  ASSERT_TRUE(MakeCertificates(dir));
  // The TLS listener gets a second free port, while broker.port() stays the plain listener the
  // subscriber uses.
  const int tlsPort = MosquittoBroker::FreePort();
  MosquittoBroker broker(dir, "listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + dir +
                                  "/ca.pem\ncertfile " + dir + "/broker.pem\nkeyfile " + dir +
                                  "/broker.key\n");
  ASSERT_TRUE(broker.running());
  MqttSubscriber subscriber(broker.port(), "lab/#");  // on the plain listener
  ASSERT_TRUE(subscriber.AwaitSubscribed());

  const auto tlsUrl = [](int port) { return "mqtts://127.0.0.1:" + std::to_string(port) + "/lab"; };
  // One message covers both a refused certificate and a port that does not speak TLS; the "a port
  // without TLS" case expects the same text.
  const auto refused = [](const std::string &url) {
    return "qm207: cannot set up TLS with the broker " + url +
           ": its certificate was refused (check that --mqtt-cafile names the authority that "
           "signed it and that it is made out to 127.0.0.1), or that port does not speak TLS\n";
  };
  const std::string ca = dir + "/ca.pem";
  struct Case {
    const char *name;
    std::string url;
    std::vector<std::string> options;
    int status;
    std::string message;  // a line of standard error, or all of it when the run fails
  };
  const Case cases[] = {
      {"its authority",
       tlsUrl(tlsPort),
       {"--mqtt-cafile", ca},
       0,
       "unit SIM0000001: 2 readings published to " + tlsUrl(tlsPort) + "\n"},
      {"another authority",
       tlsUrl(tlsPort),
       {"--mqtt-cafile", dir + "/other-ca.pem"},
       1,
       refused(tlsUrl(tlsPort))},
      {"the system's authorities", tlsUrl(tlsPort), {}, 1, refused(tlsUrl(tlsPort))},
      {"a port without TLS",
       tlsUrl(broker.port()),
       {"--mqtt-cafile", ca},
       1,
       refused(tlsUrl(broker.port()))},
      {"no such file",
       tlsUrl(tlsPort),
       {"--mqtt-cafile", dir + "/none.pem"},
       1,
       "qm207: cannot read the CA certificates " + dir + "/none.pem: No such file or directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/run.csv";
    std::filesystem::remove(file);
    std::vector<std::string> arguments{"log", "SIM0000001", "-c",  "1=pt100", "--count",
                                       "2",   "--mqtt",     c.url, "-o",      file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0)
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    else
      EXPECT_EQ(result.err, c.message);  // nothing else: the refusal comes before the unit
    // The output file must exist exactly when the run succeeded, so a refusal is expected before
    // any file is made.
    EXPECT_EQ(std::filesystem::exists(file), c.status == 0);
  }
  // What went through TLS is what subscribers of the broker get.
  ASSERT_TRUE(subscriber.Await([](const auto &m) { return ReadingCount(m) >= 2; }));
  // Exactly 2 readings arrive: the two cycles of the one successful case. Each failing case
  // published nothing.
  EXPECT_EQ(ReadingCount(subscriber.messages()), 2u);
}

// Looked up in a private network namespace, which has no network at all: the lookup fails at
// once and no name query leaves the machine.
TEST_F(Qm207Mqtt, ABrokerHostThatCannotBeLookedUpIsNamed) {
  // Creating a network namespace here needs root and a working unshare; otherwise the test is
  // skipped.
  if (geteuid() != 0 || std::system("unshare --net true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private network namespace here";
  const std::string file = dir_ + "/unknown-host.csv";
  // unshare --net runs the tool in a fresh network namespace, so the host name lookup has no
  // network to use.
  ChildProcess tool("/usr/bin/unshare",
                    {"--net", QM207_PROGRAM, "log", "SIM0000001", "-c", "1=pt100", "--mqtt",
                     "mqtt://broker.invalid/lab", "-o", file});
  EXPECT_EQ(tool.Wait(), 1) << tool.err;
  // The message shows the URL with the default port 1883 filled in.
  EXPECT_EQ(tool.err,
            "qm207: cannot reach the broker mqtt://broker.invalid:1883/lab: its host name "
            "broker.invalid could not be looked up\n");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Qm207Mqtt, BrokerOptionsThatCannotWorkAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string message;
  };
  const std::string unreachable = "mqtt://127.0.0.1:1/lab";  // nothing listens on port 1
  // Status 2 is expected for options rejected as given. Status 1 is expected for options that
  // parse but fail when used: an unreadable password file, or a refused connection.
  const Case cases[] = {
      {{"--mqtt", "http://127.0.0.1/lab"}, 2, "it must begin with mqtt:// or mqtts://"},
      {{"--mqtt", "mqtt://127.0.0.1"}, 2, "the topic prefix is missing"},
      {{"--mqtt", "mqtt://127.0.0.1:1883/"}, 2, "the topic prefix is missing"},
      {{"--mqtt", "mqtt://:1883/lab"}, 2, "the host is missing"},
      {{"--mqtt", "mqtt://127.0.0.1:99999/lab"}, 2, "the port must be a number from 1 to 65535"},
      {{"--mqtt", "mqtt://127.0.0.1/lab/#"}, 2, "may not hold the wildcards + or #"},
      {{"--mqtt", "mqtt://127.0.0.1/lab", "--mqtt-cafile", "ca.pem"}, 2, "use mqtts://"},
      {{"--mqtt", "mqtt://127.0.0.1/lab", "--mqtt-password-file", "pw"}, 2, "add --mqtt-user"},
      {{"--mqtt-user", "logger", "-o", "x.csv"}, 2, "the --mqtt-... options need a broker"},
      {{"--mqtt", "mqtt://127.0.0.1/lab", "--mqtt-queue", "5"}, 2, "--mqtt-queue"},
      {{"--mqtt", unreachable, "--mqtt-user", "u", "--mqtt-password-file", dir_ + "/none"},
       1,
       "cannot read the password file " + dir_ + "/none: No such file or directory"},
      {{"--mqtt", unreachable},
       1,
       "cannot reach the broker mqtt://127.0.0.1:1/lab: Connection refused"},
      {{}, 2, "qm207 log needs an output file or a broker"},
      {{"--unit", "SIM0000002", "-o", dir_ + "/two.csv"}, 2, "add --format jsonl"},
      {{"--unit", "SIM0000001"}, 2, "unit SIM0000001 is given twice"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> arguments{"log", "SIM0000001", "-c", "1=pt100"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The trace label is the value after the first option, such as the URL given to --mqtt. An
    // empty case is labelled "no output".
    SCOPED_TRACE(c.options.empty() ? std::string("no output") : c.options[1]);
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.status, c.status);
    // Only a substring of standard error is checked, so each case names just the reason it must
    // show.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace qm207::test
