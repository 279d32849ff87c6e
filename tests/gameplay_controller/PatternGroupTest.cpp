// Beat groups: replaying stopped members, leaving, and members that went with their scene.
#include <gtest/gtest.h>

#include "World.h"
#include "platform/anim/ClipPlayer.h"

namespace pf {
namespace {

class PatternGroupTest : public ::testing::Test {
 protected:
  // An object with a one-second clip player that does not start by itself.
  GameObject& Member(const std::string& name, GameObject* parent = nullptr) {
    GameObject& o = world.engine->CreateObject(name, parent);
    auto& clips = o.AddComponent<ClipPlayer>();
    clips.playAutomatically = false;
    clips.AddClip(Clip("pulse", 1));
    return o;
  }
  static ClipPlayer& Clips(GameObject& o) { return *o.GetComponent<ClipPlayer>(); }

  test::World world;
};

TEST_F(PatternGroupTest, ANewWormReplaysEveryMemberWhoseClipHasStoppedAndThenJoins) {
  world.Load([](Scene&) {});
  GameObject& a = Member("a");
  GameObject& b = Member("b");
  GameObject& c = Member("c");
  for (GameObject* o : {&a, &b, &c}) PatternGroup::worms.emplace_back(o);
  Clips(b).Play();
  world.Frames(50);  // b is half way through its clip
  const float bAt = Clips(b).time();
  GameObject& d = Member("d");
  PatternGroup::AddWorm(d);
  EXPECT_TRUE(Clips(a).IsPlaying());
  EXPECT_TRUE(Clips(c).IsPlaying());
  EXPECT_EQ(Clips(b).time(), bAt) << "a playing clip is left alone";
  EXPECT_FALSE(Clips(d).IsPlaying()) << "the newcomer is not replayed by its own arrival";
  EXPECT_EQ(PatternGroup::worms.size(), 4u);
  EXPECT_EQ(PatternGroup::worms.back().get(), &d);

  // Leaving: the first occurrence only; a stranger changes nothing.
  GameObject& stranger = Member("x");
  PatternGroup::RemoveWorm(stranger);
  EXPECT_EQ(PatternGroup::worms.size(), 4u);
  PatternGroup::RemoveWorm(b);
  ASSERT_EQ(PatternGroup::worms.size(), 3u);
  EXPECT_EQ(PatternGroup::worms[1].get(), &c);
}

TEST_F(PatternGroupTest, ANewSawChainReplaysEveryClipOfEachChainAndItsActiveLinks) {
  world.Load([](Scene&) {});
  GameObject& chain = Member("chain");
  GameObject& link1 = Member("link", &chain);
  GameObject& link2 = Member("link", &chain);
  GameObject& hidden = Member("link", &chain);
  hidden.SetActive(false);
  PatternGroup::sawChains.emplace_back(&chain);
  Clips(link1).Play();
  world.Frames(10);
  const float at = Clips(link1).time();
  PatternGroup::AddSawChain(Member("next"));
  EXPECT_TRUE(Clips(chain).IsPlaying());
  EXPECT_TRUE(Clips(link2).IsPlaying());
  EXPECT_EQ(Clips(link1).time(), at);
  EXPECT_FALSE(Clips(hidden).IsPlaying());
  // Worms are replayed only on their own object.
  Clips(chain).Stop();
  Clips(link2).Stop();
  PatternGroup::worms.emplace_back(&chain);
  PatternGroup::OnBeat(PatternGroup::worms);
  EXPECT_TRUE(Clips(chain).IsPlaying());
  EXPECT_FALSE(Clips(link2).IsPlaying());
}

TEST_F(PatternGroupTest, MembersThatWentWithTheirSceneAreDroppedNotReplayed) {
  world.Load([](Scene&) {});
  PatternGroup::AddWorm(Member("old worm"));
  PatternGroup::AddSawChain(Member("old chain"));
  // The play scene is left while their acts run: the objects are destroyed with it.
  world.Load([](Scene&) {}, "Next");
  world.Frames(1);
  GameObject& fresh = Member("new");
  Clips(fresh).Stop();
  PatternGroup::AddWorm(fresh);
  PatternGroup::AddSawChain(Member("new chain"));
  ASSERT_EQ(PatternGroup::worms.size(), 1u);
  EXPECT_EQ(PatternGroup::worms[0].get(), &fresh);
  ASSERT_EQ(PatternGroup::sawChains.size(), 1u);
}

}  // namespace
}  // namespace pf
