// The fuzz targets' assertion: a broken invariant aborts, so libFuzzer keeps
// the input that broke it.
#pragma once
#include <cstdio>
#include <cstdlib>

#ifndef FUZZ_TARGET_NAME
#error "define FUZZ_TARGET_NAME before including fuzz_check.h"
#endif

namespace {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", FUZZ_TARGET_NAME, what);
    std::abort();
  }
}

}  // namespace
