// Waits that keep the user-interface thread alive: while they last, timers fire and windows
// repaint.
#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// True while RunKeepingUiAlive is waiting for its work: the main window then refuses to close,
// since the work still uses the unit.
bool LibraryCallInFlight();

namespace ui_wait_detail {
// Marks a RunKeepingUiAlive wait for LibraryCallInFlight.
class InFlightScope {
 public:
  InFlightScope();
  ~InFlightScope();
  InFlightScope(const InFlightScope &) = delete;
  InFlightScope &operator=(const InFlightScope &) = delete;
};
}  // namespace ui_wait_detail

// Runs `work` on a helper thread and returns its result; the calling (user-interface) thread
// handles events until the work is done. User input is held back meanwhile (and delivered
// afterwards), so no command starts in the middle of this one. Calls made this way still happen one
// at a time and in program order, since the caller waits for each before going on. An exception
// thrown by `work` is thrown again here.
template <class Work>
auto RunKeepingUiAlive(Work &&work) -> std::invoke_result_t<Work> {
  using Result = std::invoke_result_t<Work>;
  ui_wait_detail::InFlightScope inFlight;
  QEventLoop loop;
  std::exception_ptr failure;
  std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
  std::thread helper([&] {
    try {
      if constexpr (std::is_void_v<Result>)
        work();
      else
        result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop may also end early when the application quits; the work is still waited for.
  helper.join();
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}
