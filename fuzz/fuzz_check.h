// The one way a fuzz target reports a broken invariant: a message and an abort, which both
// libFuzzer and the corpus replay treat as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Require(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
  }
}
