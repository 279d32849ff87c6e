// Every input kept in tests/fixtures/fuzz/<target>/ (seeds and the crashes fuzzing found) runs
// through the same target code the fuzzer ran, so a fixed crash stays fixed.
#define PF_FUZZ_REGRESSION
#include "../../fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

// The fuzzer runs with a memory limit; here a single request above this one is refused and
// remembered, so that an input making a reader allocate what a header claims still fails. (Out
// of line, so that the compiler does not pair an inlined malloc() or free() with new or delete.)
constexpr size_t kLargestAllocation = size_t{256} << 20;
std::atomic<size_t> g_refused{0};

[[gnu::noinline]] void* operator new(size_t n) {
  if (n > kLargestAllocation) {
    g_refused = n;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const std::string kCorpora = std::string(PF_TEST_FIXTURES) + "/fuzz";

std::vector<std::string> CorpusNames() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(kCorpora))
    if (e.is_directory()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A fuzz target without a corpus folder, or a folder without its target, would be skipped
// silently; the targets are the files in fuzz/ and the ones this program registered.
TEST(FuzzRegressions, EveryTargetHasACorpusAndIsRegistered) {
  std::set<std::string> sources;
  for (const auto& e : fs::directory_iterator(std::string(PF_SOURCE_DIR) + "/fuzz"))
    if (e.path().extension() == ".cpp") sources.insert(e.path().stem().string());
  std::set<std::string> registered;
  for (const auto& [name, entry] : pf::fuzz::Registry()) registered.insert(name);
  std::vector<std::string> names = CorpusNames();
  std::set<std::string> corpora(names.begin(), names.end());
  EXPECT_EQ(sources, registered);
  EXPECT_EQ(sources, corpora);
  EXPECT_GE(sources.size(), 8u);
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryKeptInputPasses) {
  const std::string& target = GetParam();
  auto it = pf::fuzz::Registry().find(target);
  ASSERT_NE(it, pf::fuzz::Registry().end()) << "no fuzz target \"" << target << "\"";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kCorpora + "/" + target))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << target << " has no seed";
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = pf::test::ReadFile(file.string());
    g_refused = 0;
    try {
      EXPECT_EQ(it->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    } catch (const pf::fuzz::PropertyFailure& f) {
      ADD_FAILURE() << f.what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an error the reader must not raise escaped: " << e.what();
    }
    EXPECT_EQ(g_refused, 0u) << "the input made the reader ask for " << g_refused << " bytes at once";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(CorpusNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
