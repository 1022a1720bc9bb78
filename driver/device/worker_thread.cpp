/*
 * Start sets the running flag before the thread exists, so IsRunning is true at once, and the
 * thread clears it after it stores the body's exit code.
 */
#include "device/worker_thread.h"

#include "device/failure.h"

namespace qm207 {

void WorkerThread::Start() {
  if (running_.load()) throw kThreadAlreadyStarted;
  Join();  // the thread of an earlier run
  if (!body_) throw kNoRunnable;
  running_.store(true);
  try {
    thread_ = std::thread([this] {
      exitCode_.store(body_());
      running_.store(false);
    });
  } catch (...) {
    running_.store(false);
    throw;
  }
}

void WorkerThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace qm207
