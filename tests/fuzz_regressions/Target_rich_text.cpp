// The fuzz target rich_text, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/rich_text.cpp"
