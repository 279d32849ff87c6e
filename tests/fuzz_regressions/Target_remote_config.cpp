// The fuzz target remote_config, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/remote_config.cpp"
