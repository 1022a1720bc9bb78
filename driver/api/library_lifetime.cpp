// Unloading the library closes every unit that is still open, so no worker thread outlives
// the code it runs. Compiled into the shared library only: test programs that link the
// layers statically manage their units themselves.
//
// At process exit nothing needs closing: the system ends the threads and frees what they
// held. Closing there would also be unsafe, because exit destroys static objects that
// closing uses (the lists of opened USB units among them) before this hook runs.
#include "api/unit_registry.h"

namespace {

__attribute__((destructor)) void CloseUnitsAtUnload() {
  if (qm207::UnitRegistry::ProcessEnding()) return;
  qm207::UnitRegistry::Instance().CloseAll();
}

}  // namespace
