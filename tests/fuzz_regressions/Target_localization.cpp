// The fuzz target localization, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/localization.cpp"
