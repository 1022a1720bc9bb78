// The thread object of a unit's worker: runs one body once per Start, always joined.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace qm207 {

class WorkerThread {
 public:
  using Body = std::function<int()>;

  explicit WorkerThread(Body body) : body_(std::move(body)) {}
  ~WorkerThread() { Join(); }
  WorkerThread(const WorkerThread &) = delete;
  WorkerThread &operator=(const WorkerThread &) = delete;

  // Starts the body on a new thread. Throws kThreadAlreadyStarted while a body runs,
  // kNoRunnable without a body, std::system_error when no thread can be made.
  void Start();
  // Waits for the body to end; returns at once when no thread was started.
  void Join();
  bool IsRunning() const { return running_.load(); }
  // The body's result once it has ended.
  int ExitCode() const { return exitCode_.load(); }

 private:
  Body body_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> exitCode_{0};
};

}  // namespace qm207
