#pragma once
// The shape every fuzz target shares. A target is one function over the input bytes, written as
//
//   PF_FUZZ_TARGET(level_file) { ...uses data, size... }
//
// Built for libFuzzer it becomes LLVMFuzzerTestOneInput. Built into the regression test
// (PF_FUZZ_REGRESSION) it registers itself under its name, so that the test can feed it every
// file of tests/fixtures/fuzz/<name>/ through exactly the code the fuzzer ran.
//
// A target catches the errors its reader is allowed to raise; anything else escapes and is a
// finding. PF_FUZZ_CHECK states a property the reader must keep whatever the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/Log.h"

namespace pf::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

// Targets by name (the regression build only fills it).
inline std::map<std::string, Entry>& Registry() {
  static std::map<std::string, Entry> targets;
  return targets;
}
inline bool Register(const char* name, Entry entry) {
  Registry()[name] = entry;
  return true;
}

// Raised in the regression build when a property fails; deliberately not a std::exception so
// that no target's catch clause can swallow it.
struct PropertyFailure {
  std::string what;
};

[[noreturn]] inline void CheckFailed(const char* file, int line, const char* expr, const std::string& detail) {
  std::string what = std::string(file) + ":" + std::to_string(line) + ": property failed: " + expr;
  if (!detail.empty()) what += " (" + detail + ")";
#ifdef PF_FUZZ_REGRESSION
  throw PropertyFailure{what};
#else
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
#endif
}

// Keeps the log off the console and empties it at the end of the run: lines kept from one run
// to the next would look like a leak to libFuzzer and make it scan the heap after every run.
struct QuietLog {
  QuietLog() { Log::SetQuiet(true); }
  ~QuietLog() { Log::ClearLines(); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace pf::fuzz

#define PF_FUZZ_CHECK(cond, detail)                                                   \
  do {                                                                                \
    if (!(cond)) ::pf::fuzz::CheckFailed(__FILE__, __LINE__, #cond, (detail));        \
  } while (0)

#ifdef PF_FUZZ_REGRESSION
#define PF_FUZZ_TARGET(name)                                                            \
  static int PfFuzzOne_##name(const uint8_t* data, size_t size);                        \
  [[maybe_unused]] static const bool pfFuzzRegistered_##name =                          \
      ::pf::fuzz::Register(#name, &PfFuzzOne_##name);                                   \
  static int PfFuzzOne_##name(const uint8_t* data, size_t size)
#else
#define PF_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif
