// Every input kept in tests/fixtures/fuzz/<target>/ (seeds and the crashes fuzzing found) runs
// through the same target code the fuzzer ran, so a fixed crash stays fixed.
#define PF_FUZZ_REGRESSION
#include "../../fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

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
    try {
      EXPECT_EQ(it->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    } catch (const pf::fuzz::PropertyFailure& f) {
      ADD_FAILURE() << f.what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an error the reader must not raise escaped: " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(CorpusNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
