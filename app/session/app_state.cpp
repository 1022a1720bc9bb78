/*
 * Holds the single program-wide AppState; resetAppState puts every field back to its default.
 */
#include "session/app_state.h"

namespace {
AppState state;
}

AppState &appState() {
  return state;
}

void resetAppState() {
  state = AppState{};
}
