// Unloading the library closes every unit that is still open, so no worker thread outlives
// the code it runs. Compiled into the shared library only: test programs that link the
// layers statically manage their units themselves.
#include "api/unit_registry.h"

namespace {

__attribute__((destructor)) void CloseUnitsAtUnload() {
  qm207::UnitRegistry::Instance().CloseAll();
}

}  // namespace
