// For programs: one JSON object per reading, a cycle's readings flushed together. Several
// units may log into one file: each line names its unit, and a cycle's lines stay together.
#include <mutex>

#include "output_formats.h"
#include "reading_json.h"
#include "text_output_file.h"

namespace {
// The file the units' outputs share; the last unit to finish closes it.
struct SharedFile {
  explicit SharedFile(const std::string &fileName, int writers)
      : file(fileName), writers(writers) {}
  TextOutputFile file;
  std::mutex mutex;
  int writers;
};

class JsonLinesOutput : public ReadingOutput {
 public:
  explicit JsonLinesOutput(std::shared_ptr<SharedFile> shared) : shared_(std::move(shared)) {}

  void Begin(const RunDescription &run) override { serial_ = run.serial; }

  void Cycle(const std::vector<ChannelReading> &readings) override {
    std::string lines;
    for (const ChannelReading &reading : readings) lines += ReadingJson(serial_, reading) + "\n";
    const std::lock_guard lock(shared_->mutex);
    shared_->file.Write(lines);
  }

  void Finish() override {
    const std::lock_guard lock(shared_->mutex);
    if (--shared_->writers == 0) shared_->file.Close();
  }

 private:
  std::shared_ptr<SharedFile> shared_;
  std::string serial_;
};
}  // namespace

std::vector<std::unique_ptr<ReadingOutput>> MakeJsonLinesOutputs(const std::string &fileName,
                                                                 int units) {
  const auto shared = std::make_shared<SharedFile>(fileName, units);
  std::vector<std::unique_ptr<ReadingOutput>> outputs;
  for (int i = 0; i < units; ++i) outputs.push_back(std::make_unique<JsonLinesOutput>(shared));
  return outputs;
}
