// The fuzz target audio_decoder, built into the regression test (registered by name).
#define PF_FUZZ_REGRESSION
#include "../../fuzz/audio_decoder.cpp"
