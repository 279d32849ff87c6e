// The fuzz target level_file, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/level_file.cpp"
