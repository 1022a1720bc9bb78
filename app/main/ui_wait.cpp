/*
 * Counts the RunKeepingUiAlive waits under way; nested waits each add one.
 */
#include "main/ui_wait.h"

namespace {
int inFlight = 0;
}

bool LibraryCallInFlight() {
  return inFlight > 0;
}

ui_wait_detail::InFlightScope::InFlightScope() {
  ++inFlight;
}
ui_wait_detail::InFlightScope::~InFlightScope() {
  --inFlight;
}
