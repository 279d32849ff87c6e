// The fuzz target catalogue, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/catalogue.cpp"
