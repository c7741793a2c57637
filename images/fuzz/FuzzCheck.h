// A broken promise of the code under test: report and stop the fuzzer.
#pragma once

#include <cstdio>
#include <cstdlib>

#define NV_FUZZ_CHECK(cond)                                                                    \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
