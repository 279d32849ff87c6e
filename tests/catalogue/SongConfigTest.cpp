// The catalogue JSON: members by name, defaults, the errors for bad input, the packaged default
// catalogue and the random pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "catalogue/SongConfig.h"
#include "platform/Random.h"
#include "support/TestSupport.h"

namespace pf {
namespace {

TEST(SongConfigTest, ReadsMembersByNameAndKeepsConstructionValuesForAbsentOnes) {
  // The text mixes the order of members, adds unknown ones at both levels and tries to set the
  // player's state, none of which may cause an error.
  auto c = SongConfig::Parse(R"({
    "hit": -50, "extra": {"ignored": true}, "energy": 12.5,
    "songs": [
      {"data": "Blue Sky", "energy": 2, "version": 7, "cost": -1,
       "name": "XXXX", "progress": 0.9, "rank": 1.2, "other": 3},
      {"cost": 40, "data": "ABBA"}
    ],
    "rafe_dalmor": ["Blue Sky", "Blue Sky"], "ilse_ventor": []
  })");
  ASSERT_EQ(c->songs.size(), 2u);
  const Song& s = *c->songs[0];
  EXPECT_EQ(s.data, "Blue Sky");
  EXPECT_EQ(s.energy, 2);
  EXPECT_EQ(s.version, 7u);
  EXPECT_EQ(s.cost, -1);
  // The player's state never comes from the catalogue text.
  EXPECT_FALSE(s.name.has_value());
  EXPECT_EQ(s.progress, 0.0f);
  EXPECT_EQ(s.rank, 0.0f);
  // The second song gives only its title and cost, so its other numbers stay at zero.
  EXPECT_EQ(c->songs[1]->energy, 0);
  EXPECT_EQ(c->songs[1]->version, 0u);
  EXPECT_EQ(c->songs[1]->cost, 40);
  // A title listed twice stays listed twice, in the order of the text.
  EXPECT_EQ(c->rafe_dalmor, (std::vector<std::string>{"Blue Sky", "Blue Sky"}));
  EXPECT_TRUE(c->ilse_ventor.empty());
  EXPECT_EQ(c->hit, -50);
  EXPECT_EQ(c->energy, 12.5f);
  // Absent settings keep their values on construction.
  EXPECT_EQ(c->item, 15);
  EXPECT_EQ(c->songName, 0.1f);
  EXPECT_EQ(c->complete, 0.2f);
  EXPECT_EQ(c->beat, 10);
  EXPECT_EQ(c->itemDuration, 13.0f);
  EXPECT_EQ(c->itemCountdown, 10.0f);
  EXPECT_EQ(c->adCoin, 10);
  EXPECT_EQ(c->staticCoin, 2);
  // The selection starts empty.
  EXPECT_EQ(c->Current(), nullptr);
  EXPECT_EQ(c->Mix(), nullptr);
  EXPECT_FALSE(c->IsMashup());
  // Compares pointers: Find hands back the catalogue's own entry, not an equal copy.
  EXPECT_EQ(c->Find("ABBA"), c->songs[1]);
}

TEST(SongConfigTest, BadInputFailsWithAnErrorNamingTheMember) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  // Members of a song are reported by their path with indices from 0, so a second song without a
  // title is songs[1]. The large numbers each lie outside their type: 4294967296 is one past the
  // largest 32-bit unsigned value, 3000000000 is above the signed limit of 2147483647, and 1e300
  // is far beyond a float.
  for (auto c : {
           Case{"{\"songs\": [", "not valid JSON"},
           Case{"", "not valid JSON"},
           Case{"[1, 2]", "expected an object"},
           Case{R"({"songs": {"data": "A"}})", "\"songs\": expected an array"},
           Case{R"({"songs": [{"data": "A"}, {"energy": 1}]})", "songs[1]"},
           Case{R"({"songs": [{"data": ""}]})", "songs[0].data"},
           Case{R"({"songs": [{"data": 5}]})", "songs[0].data"},
           Case{R"({"songs": ["A"]})", "songs[0]"},
           Case{R"({"songs": [{"data": "A", "energy": "two"}]})", "songs[0].energy"},
           Case{R"({"songs": [{"data": "A", "energy": 1.5}]})", "songs[0].energy"},
           Case{R"({"songs": [{"data": "A", "version": -1}]})", "songs[0].version"},
           Case{R"({"songs": [{"data": "A", "version": 4294967296}]})", "songs[0].version"},
           Case{R"({"songs": [{"data": "A", "cost": true}]})", "songs[0].cost"},
           Case{R"({"hit": 3000000000})", "\"hit\""},
           Case{R"({"beat": null})", "\"beat\""},
           Case{R"({"songName": "0.1"})", "\"songName\""},
           Case{R"({"energy": 1e300})", "\"energy\""},
           Case{R"({"rafe_dalmor": "Blue Sky"})", "\"rafe_dalmor\""},
           Case{R"({"ilse_ventor": ["A", 2]})", "ilse_ventor[1]"},
       }) {
    try {
      SongConfig::Parse(c.text);
      // Reached only if Parse returns, which for these texts is the failure. An exception of
      // another type is not caught here and fails the test too.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const JsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
          << c.text << " -> " << e.what();
    }
  }
}

TEST(SongConfigTest, PackagedCatalogueOffersEveryKindOfSong) {
  auto c = SongConfig::Parse(SongConfig::PackagedText());
  auto canon = std::find_if(c->songs.begin(), c->songs.end(), [](auto& s) { return s->data == "Canon in D"; });
  // Has to stop the test on failure, since the next line dereferences the iterator.
  ASSERT_NE(canon, c->songs.end()) << "the tutorial's song \"canon in d\" must be listed";
  EXPECT_EQ((*canon)->cost, 0);
  bool free = false, coins = false, advert = false;
  for (auto& s : c->songs) {
    // The sign of the cost decides the kind: 0 is free, above 0 is paid in coins, below 0 is
    // unlocked by an advert. The flags gather over the whole list, so one song of each kind is
    // enough.
    free |= s->cost == 0;
    coins |= s->cost > 0;
    advert |= s->cost < 0;
    EXPECT_GT(s->energy, 0) << s->data;
    EXPECT_GE(s->version, 1u) << s->data;
  }
  EXPECT_TRUE(free && coins && advert);
  // The artists' lists name songs of the catalogue exactly.
  for (auto* list : {&c->rafe_dalmor, &c->ilse_ventor}) {
    EXPECT_FALSE(list->empty());
    // A misspelt title in an artist's list would make Find return null.
    for (auto& title : *list) EXPECT_NE(c->Find(title), nullptr) << title;
  }
}

TEST(SongConfigTest, UnlockInTheMenuLastsUntilTheNextStart) {
  // Declared first so that it is in place before Save runs and remains until the test ends.
  test::ScopedSaveFolder save;
  const std::string text = R"({"songs": [{"data": "ABBA", "cost": 30}], "rafe_dalmor": [], "ilse_ventor": []})";
  auto first = SongConfig::Parse(text);
  // Unlocking changes only the object in memory. Parsing the same text after the save must give
  // the price of 30 again, so the saved state may not feed back into the cost.
  first->songs[0]->cost = 0;
  first->songs[0]->Init();
  // A song is selected before saving; on an empty catalogue, as the next test shows, Save throws.
  first->SetCurrent(first->songs[0]);
  first->Save();
  EXPECT_EQ(SongConfig::Parse(text)->songs[0]->cost, 30);
}

TEST(SongConfigTest, GetRandomIsUniformAndNeedsASong) {
  SongConfig empty;
  EXPECT_THROW(empty.GetRandom(), std::out_of_range);
  EXPECT_THROW(empty.Save(), std::logic_error);

  auto c = SongConfig::Parse(R"({"songs": [{"data": "A"}, {"data": "B"}, {"data": "C"}]})");
  // A fixed seed makes the draws repeatable, so the limits below cannot fail by chance from one
  // run to the next.
  Random::Seed(7);
  std::map<std::string, int> seen;
  for (int i = 0; i < 3000; ++i) ++seen[c->GetRandom()->data];
  // Comes before the loop because a title that was never drawn has no entry in the map, and the
  // loop would not notice it.
  ASSERT_EQ(seen.size(), 3u);
  for (auto& [title, n] : seen) {
    // Each title is expected 1000 times with a standard deviation of about 26, so limits 150 away
    // leave ample room for a uniform pick and still catch a skewed one.
    EXPECT_GT(n, 850) << title;
    EXPECT_LT(n, 1150) << title;
  }
}

}  // namespace
}  // namespace pf
