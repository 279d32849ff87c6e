// A scrolling list of rows: normalised position, wheel, drag with inertia and elastic edges,
// taps on rows versus drags, and rows outside the viewport that cannot be tapped.
#include "UiFixture.h"

#include <cmath>

#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/VerticalLayout.h"

namespace pf::test {
namespace {

class ScrollViewTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A 600x500 viewport in the middle of the screen holding 20 rows of 100: 1500 to scroll.
    GameObject& view = Panel("view", *canvasObject, {0.5f, 0.5f}, {0, 0}, {600, 500});
    scroll = &view.AddComponent<ScrollView>();
    GameObject& content = engine->CreateObject("content", &view);
    content.AddComponent<RectTransform>().Place({0.5f, 1}, {0, 0}, {600, 0}, {0.5f, 1});
    content.AddComponent<VerticalLayout>();
    for (int i = 0; i < 20; ++i) {
      GameObject& row = Panel("row", content, {0.5f, 0.5f}, {0, 0}, {600, 100});
      row.AddComponent<Button>().AddListener([this, i] { tapped.push_back(i); });
    }
    engine->Step();
  }
  Vec2 ViewPoint(float x, float y) { return scroll->GetComponent<RectTransform>()->ScreenPoint({x, y}); }

  ScrollView* scroll = nullptr;
  std::vector<int> tapped;
};

TEST_F(ScrollViewTest, NormalisedPositionRunsFromTopToBottom) {
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  EXPECT_NEAR(scroll->maxOffset(), 1500, 1e-3f);
  struct Case {
    float set, offset;
  } cases[] = {{0, 1500}, {0.5f, 750}, {1, 0}, {-2, 1500}, {7, 0}, {NAN, 0}};
  for (auto c : cases) {
    scroll->SetNormalizedPosition({0, c.set});
    EXPECT_NEAR(scroll->offset(), c.offset, 1e-2f) << c.set;
    EXPECT_NEAR(scroll->normalizedPosition().y, 1 - c.offset / 1500, 1e-5f) << c.set;
  }
  // The position holds over frames, and rows far down are where it says.
  scroll->SetNormalizedPosition({0, 0});
  engine->StepFrames(5);
  EXPECT_NEAR(scroll->offset(), 1500, 1e-2f);
}

TEST_F(ScrollViewTest, APositionSetRightAfterAddingRowsCountsThem) {
  GameObject& content = scroll->content()->gameObject();
  for (int i = 0; i < 10; ++i) Panel("more", content, {0.5f, 0.5f}, {0, 0}, {600, 100});
  scroll->SetVerticalNormalizedPosition(0.5f);  // same frame, before any layout pass
  EXPECT_NEAR(scroll->offset(), 1250, 1e-2f);
  engine->Step();
  EXPECT_NEAR(scroll->offset(), 1250, 1e-2f);
}

TEST_F(ScrollViewTest, WheelScrollsTheListUnderThePointerAndStopsAtTheEnds) {
  backend->PointerMove(ViewPoint(0.5f, 0.5f));
  backend->Scroll(-2);  // towards the user: down the list
  engine->Step();
  EXPECT_NEAR(scroll->offset(), 2 * scroll->scrollSensitivity, 1e-2f);
  backend->Scroll(5);
  engine->Step();
  EXPECT_NEAR(scroll->offset(), 0, 1e-2f);
  backend->PointerMove({5, 5});  // not over the list
  backend->Scroll(-3);
  engine->Step();
  EXPECT_NEAR(scroll->offset(), 0, 1e-2f);
}

TEST_F(ScrollViewTest, DraggingMovesTheContentAndDoesNotTapTheRow) {
  Drag(ViewPoint(0.5f, 0.2f), ViewPoint(0.5f, 0.2f) + Vec2{0, 300}, 10);
  EXPECT_TRUE(tapped.empty());
  // The content follows the pointer from where the press became a drag (30 px in).
  float afterRelease = scroll->offset();
  EXPECT_GT(afterRelease, 270);
  // Inertia carries it further, slower and slower, until it rests.
  engine->StepFrames(10);
  float later = scroll->offset();
  EXPECT_GT(later, afterRelease + 10);
  engine->StepFrames(400);
  EXPECT_EQ(scroll->velocity(), 0);
  float rest = scroll->offset();
  engine->StepFrames(5);
  EXPECT_EQ(scroll->offset(), rest);
  EXPECT_LE(rest, 1500);
  // A small wobble under the drag threshold is still a tap on the row under the pointer.
  scroll->SetNormalizedPosition({0, 1});
  Drag(ViewPoint(0.5f, 0.95f), ViewPoint(0.5f, 0.95f) + Vec2{0, 5}, 2);
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0], 0);
}

TEST_F(ScrollViewTest, PastTheTopTheListStretchesAndSpringsBack) {
  Vec2 start = ViewPoint(0.5f, 0.5f);
  backend->PointerDown(start);
  engine->Step();
  backend->PointerMove(start + Vec2{0, -20});  // the press becomes a drag
  engine->Step();
  backend->PointerMove(start + Vec2{0, -420});  // pull down 400 more at the top
  engine->Step();
  float stretched = scroll->offset();
  EXPECT_LT(stretched, -100);
  EXPECT_GT(stretched, -400);  // it resists: less than the pointer moved
  backend->PointerUp();
  engine->Step();
  engine->StepFrames(100);
  EXPECT_NEAR(scroll->offset(), 0, 1e-3f);
}

TEST_F(ScrollViewTest, RowsScrolledOutOfTheViewportCannotBeTapped) {
  // Row 5 lies below the viewport at the top position; the point just below the view hits it
  // only if clipping were ignored.
  Vec2 below = ViewPoint(0.5f, 0) - Vec2{0, 20};
  Tap(below);
  EXPECT_TRUE(tapped.empty());
  Tap(ViewPoint(0.5f, 0.02f));
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0], 4);
  scroll->SetNormalizedPosition({0, 0});
  engine->Step();
  Tap(ViewPoint(0.5f, 0.02f));
  EXPECT_EQ(tapped.back(), 19);
}

TEST_F(ScrollViewTest, ScrollingIsRepeatableFrameForFrame) {
  auto run = [&] {
    scroll->SetNormalizedPosition({0, 1});
    Drag(ViewPoint(0.5f, 0.2f), ViewPoint(0.5f, 0.2f) + Vec2{0, 420}, 7);
    std::vector<float> trace;
    for (int i = 0; i < 60; ++i) {
      engine->Step();
      trace.push_back(scroll->offset());
    }
    return trace;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace pf::test
