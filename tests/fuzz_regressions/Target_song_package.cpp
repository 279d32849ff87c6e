// The fuzz target song_package, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/song_package.cpp"
