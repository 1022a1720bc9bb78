/*
 * CombineOutputs gives one unit's outputs, such as a file and a broker, as a single ReadingOutput
 * that passes Begin and Cycle to each output in order. An exception from either of these stops at
 * the output that threw, and the outputs after it miss that call; Finish reaches them all.
 */
#include "combined_output.h"

#include <exception>

namespace {
class CombinedOutput : public ReadingOutput {
 public:
  explicit CombinedOutput(std::vector<std::unique_ptr<ReadingOutput>> outputs)
      : outputs_(std::move(outputs)) {}

  void Begin(const RunDescription &run) override {
    for (const auto &output : outputs_) output->Begin(run);
  }
  void Cycle(const std::vector<ChannelReading> &readings) override {
    for (const auto &output : outputs_) output->Cycle(readings);
  }
  // Every output is finished, also after one failed; the first failure is passed on.
  void Finish() override {
    std::exception_ptr failure;
    for (const auto &output : outputs_) {
      try {
        output->Finish();
      } catch (...) {
        // Later failures are dropped, so the error comes from the earliest output that failed.
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  std::vector<std::unique_ptr<ReadingOutput>> outputs_;
};
}  // namespace

std::unique_ptr<ReadingOutput> CombineOutputs(std::vector<std::unique_ptr<ReadingOutput>> outputs) {
  // A single output is returned unwrapped; an empty list gives a CombinedOutput that does nothing.
  if (outputs.size() == 1) return std::move(outputs.front());
  return std::make_unique<CombinedOutput>(std::move(outputs));
}
