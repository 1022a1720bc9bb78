#include "main/ui_wait.h"

#include <QTimer>

void PauseKeepingUiAlive(int milliseconds, QEventLoop::ProcessEventsFlags flags) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec(flags);
}

namespace {
int inFlight = 0;
}

bool LibraryCallInFlight() { return inFlight > 0; }

ui_wait_detail::InFlightScope::InFlightScope() { ++inFlight; }
ui_wait_detail::InFlightScope::~InFlightScope() { --inFlight; }
