// The fuzz target saved_progress, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/saved_progress.cpp"
