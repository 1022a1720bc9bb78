// A project file that the application opens: the channel table, the unit's variant and serial,
// and the points as the application's acquisition records them (a point per channel with a
// value, (0, 0) for a channel that is off). The file is brought up to date after every cycle.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "measure/measurement_data.h"
#include "measure/project_file_stream.h"
#include "output_formats.h"
#include "text_output_file.h"
#include "tool_error.h"

namespace {
// The login name, written as the project's user.
QString UserName() {
  if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  if (const char *user = std::getenv("USER"); user && *user) return QString::fromLocal8Bit(user);
  return QStringLiteral("qm207");
}

class ProjectOutput : public ReadingOutput {
 public:
  explicit ProjectOutput(const std::string &fileName) : name_(fileName) {
    Check(stream_.Open(QString::fromStdString(fileName)));
  }

  void Begin(const RunDescription &run) override {
    modes_ = run.modes;
    // The date and time the run started, as the application writes them (no leading zeros).
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header_.DateText = QStringLiteral("%1.%2.%3")
                           .arg(local.tm_year + 1900)
                           .arg(local.tm_mon + 1)
                           .arg(local.tm_mday);
    header_.TimeText =
        QStringLiteral("%1:%2:%3").arg(local.tm_hour).arg(local.tm_min).arg(local.tm_sec);
    header_.UserName = UserName();
    header_.DeviceVariant = QString::fromStdString(run.variant);
    header_.DeviceSerial = QString::fromStdString(run.serial);
    Check(stream_.Update(header_, modes_, data_));
  }

  void Cycle(const std::vector<ChannelReading> &readings) override {
    for (int channel = 0; channel < MeasurementData::Channels; ++channel)
      if (!modes_[static_cast<std::size_t>(channel)].enabled()) data_.append(channel, 0, 0);
    for (const ChannelReading &reading : readings)
      if (reading.value) data_.append(reading.channel->channel - 1, reading.time, *reading.value);
    ++header_.SampleCount;
    Check(stream_.Update(header_, modes_, data_));
  }

  void Finish() override { Check(stream_.Close()); }

 private:
  void Check(const ProjectWriteResult &result) {
    if (!result.ok) throw Failure(CannotWriteMessage(name_, result.error.toStdString()));
  }

  std::string name_;
  ProjectFileStream stream_;
  ProjectHeader header_;
  ChannelModes modes_;
  MeasurementData data_;
};
}  // namespace

std::unique_ptr<ReadingOutput> MakeProjectOutput(const std::string &fileName) {
  return std::make_unique<ProjectOutput>(fileName);
}
