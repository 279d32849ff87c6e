// Random numbers, JSON mapping, files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "support/TestSupport.h"

namespace pf {
namespace {

// Checks random draws, the mapping of JSON text to a struct, and file helpers, with no engine
// running. Random has one sequence for the whole process, so a test that compares draws seeds it
// first. JSON passes through two stages, ParseJson for the text and get<Settings>() for the
// members, and a failure in either arrives as JsonError. The file tests work inside temporary
// directories.
TEST(RandomTest, SeededSequencesRepeatAndValuesStayInTheirRanges) {
  Random::Seed(42);
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(Random::value());
  Random::Seed(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::value(), first[static_cast<size_t>(i)]);

  std::set<int> ints;
  // With 2000 draws the chance that 3, 4 or 5 never comes up is negligible, so the exact
  // comparison after the loop does not fail by bad luck.
  for (int i = 0; i < 2000; ++i) {
    float v = Random::value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    float r = Random::Range(-2.5f, 2.5f);
    ASSERT_GE(r, -2.5f);
    ASSERT_LE(r, 2.5f);
    int n = Random::Range(3, 6);
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 6);  // max is exclusive
    ints.insert(n);
    Vec2 d = Random::insideUnitCircle();
    ASSERT_LE(d.sqrMagnitude(), 1.0f + 1e-6f);
  }
  EXPECT_EQ(ints, (std::set<int>{3, 4, 5}));
  EXPECT_EQ(Random::Range(7, 7), 7);
}

// The initialisers are the values that remain when the JSON lacks a member; the names listed in
// the macro are the ones looked up.
struct Settings {
  int energy = 10;
  float beat = 1.5f;
  std::string title = "none";
  std::vector<int> list;
  PF_JSON_FIELDS(Settings, energy, beat, title, list)
};

TEST(JsonMappingTest, FillsByNameInAnyOrderIgnoringUnknownAndKeepingAbsentValues) {
  Settings s = ParseJson(R"({"title":"canon in d","unknown":{"x":1},"beat":2e0})").get<Settings>();
  EXPECT_EQ(s.title, "canon in d");
  EXPECT_EQ(s.beat, 2.0f);
  EXPECT_EQ(s.energy, 10);
  EXPECT_TRUE(s.list.empty());
}

TEST(JsonMappingTest, ErrorsNameTheMemberOrThePlaceInTheText) {
  try {
    ParseJson(R"({"energy":"ten"})").get<Settings>();
    FAIL() << "no error";
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("\"energy\""), std::string::npos) << e.what();
  }
  try {
    ParseJson("{\"energy\": 1,\n \"beat\": }");
    FAIL() << "no error";
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ParseJson("[1,2]").get<Settings>(), JsonError);
}

TEST(PathsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  test::TempDir dir;
  std::string path = Paths::Combine(dir.path(), "level.json");
  Paths::WriteTextAtomic(path, "old");
  Paths::WriteTextAtomic(path, "{\"jumpIndex\":[1,2]}");
  EXPECT_EQ(Paths::ReadText(path), "{\"jumpIndex\":[1,2]}");
  // Exact equality does two jobs: a leftover temporary would add an entry, and the entries must be
  // full paths.
  EXPECT_EQ(Paths::ListFiles(dir.path()), (std::vector<std::string>{path}));
  EXPECT_THROW(Paths::WriteTextAtomic(Paths::Combine(dir.path(), "missing/level.json"), "x"), std::runtime_error);
  EXPECT_THROW(Paths::ReadText(Paths::Combine(dir.path(), "nothing")), std::runtime_error);
  EXPECT_EQ(Paths::Stem("/a/b/canon in d.mp3"), "canon in d");
  EXPECT_TRUE(Paths::ListFiles(Paths::Combine(dir.path(), "none")).empty());
}

TEST(PathsTest, PersistentFolderFollowsTheSettingThenTheEnvironment) {
  test::TempDir dir;
  Paths::SetPersistentFolder(dir.file("save"));
  EXPECT_EQ(Paths::PersistentFolder(), dir.file("save"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("save")));
  Paths::SetPersistentFolder("");
  // The last argument overwrites a value inherited from the shell; the variable is removed again
  // so that later tests in this process do not see this directory.
  setenv("PULSEFIELD_DATA_DIR", dir.file("env").c_str(), 1);
  EXPECT_EQ(Paths::PersistentFolder(), dir.file("env"));
  unsetenv("PULSEFIELD_DATA_DIR");
}

}  // namespace
}  // namespace pf
