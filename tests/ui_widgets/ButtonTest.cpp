// Buttons clicked through the pointer in the headless runtime: hit-testing, interactable,
// canvas groups, elements on top, drags that do not click, and listeners on template copies.
#include "UiFixture.h"

#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"

namespace pf::test {
namespace {

class Counter : public Behaviour<Counter> {
 public:
  int hits = 0;
  bool CallMethod(std::string_view m) override {
    if (m != "Hit") return false;
    ++hits;
    return true;
  }
};

class ButtonTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    GameObject& o = Panel("button", *canvasObject, {0.5f, 0.5f}, {0, 0}, {300, 100});
    button = &o.AddComponent<Button>();
    button->AddListener([this] { ++clicks; });
    GameObject& label = Element("label", o, {0.5f, 0.5f}, {0, 0}, {280, 80});
    label.AddComponent<Text>("Play");
    engine->Step();
  }
  Vec2 Center() { return button->GetComponent<RectTransform>()->ScreenPoint(); }

  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(ButtonTest, ATapOnTheButtonOrItsLabelClicksOnce) {
  Tap(Center());
  EXPECT_EQ(clicks, 1);
  Tap(Center() + Vec2{140, 0});  // on the button, beside the label
  EXPECT_EQ(clicks, 2);
  Tap(Center() + Vec2{160, 0});  // just outside
  EXPECT_EQ(clicks, 2);
  // Down and up within one frame is a tap as well.
  backend->PointerDown(Center());
  backend->PointerUp();
  engine->Step();
  EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, APressIsAClickOnlyWhenItEndsOverTheSameButton) {
  backend->PointerDown(Center());
  engine->Step();
  EXPECT_TRUE(button->isPressed());
  EXPECT_EQ(button->GetComponent<Image>()->stateTint, button->pressedColor);
  backend->PointerMove(Center() + Vec2{400, 0});
  engine->Step();
  backend->PointerUp();
  engine->Step();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->isPressed());
  EXPECT_EQ(button->GetComponent<Image>()->stateTint, button->normalColor);
  // Pressed elsewhere and released over the button: no click either.
  backend->PointerDown({10, 10});
  engine->Step();
  backend->PointerMove(Center());
  engine->Step();
  backend->PointerUp();
  engine->Step();
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, UnpressableButtonsIgnoreTapsAndLookDimmed) {
  button->interactable = false;
  Tap(Center());
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(button->GetComponent<Image>()->stateTint, button->disabledColor);
  button->interactable = true;
  Tap(Center());
  EXPECT_EQ(clicks, 1);
  // A canvas group above that is not interactable switches the whole subtree off.
  auto& group = canvasObject->AddComponent<CanvasGroup>();
  group.interactable = false;
  Tap(Center());
  EXPECT_EQ(clicks, 1);
  group.interactable = true;
  Tap(Center());
  EXPECT_EQ(clicks, 2);
  // A disabled component or an inactive object cannot be clicked.
  button->SetEnabled(false);
  Tap(Center());
  button->SetEnabled(true);
  button->gameObject().SetActive(false);
  Tap(Center());
  button->gameObject().SetActive(true);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, ElementsDrawnOnTopCatchTheTapUnlessTheyLetItThrough) {
  GameObject& popup = Panel("popup", *canvasObject, {0.5f, 0.5f}, {0, 0}, {600, 400});
  Tap(Center());
  EXPECT_EQ(clicks, 0);
  popup.GetComponent<Image>()->raycastTarget = false;
  Tap(Center());
  EXPECT_EQ(clicks, 1);
  popup.GetComponent<Image>()->raycastTarget = true;
  popup.AddComponent<CanvasGroup>().blocksRaycasts = false;
  Tap(Center());
  EXPECT_EQ(clicks, 2);
  // A second canvas sorted above the first covers it; sorted below, it does not.
  popup.SetActive(false);
  GameObject& overlayObj = engine->CreateObject("Overlay");
  auto& overlay = overlayObj.AddComponent<Canvas>();
  Panel("shade", overlayObj, {0.5f, 0.5f}, {0, 0}, {2000, 2000});
  overlay.sortingOrder = 1;
  Tap(Center());
  EXPECT_EQ(clicks, 2);
  overlay.sortingOrder = -1;
  Tap(Center());
  EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, CopiesOfATemplateCallTheirOwnRowsAndDropTheOriginalsListeners) {
  // A row template: Row (Counter) / Button; the button calls "Hit" on its row.
  GameObject& list = Element("list", *canvasObject, {0.5f, 0.5f}, {0, 0}, {600, 600});
  GameObject& row = Element("row", list, {0.5f, 1}, {0, -50}, {600, 100});
  row.AddComponent<Counter>();
  GameObject& rowButton = Panel("button", row, {0.5f, 0.5f}, {0, 0}, {200, 80});
  auto& b = rowButton.AddComponent<Button>();
  b.AddCall(row, "Hit");
  int originalListener = 0;
  b.AddListener([&] { ++originalListener; });
  GameObject& copy = engine->Instantiate(row, &list);
  copy.transform().SetLocalPosition({0, -200, 0});
  engine->Step();
  auto* copyButton = copy.GetChild(0)->GetComponent<Button>();
  EXPECT_EQ(copyButton->listenerCount(), 1);
  Tap(copyButton->GetComponent<RectTransform>()->ScreenPoint());
  EXPECT_EQ(copy.GetComponent<Counter>()->hits, 1);
  EXPECT_EQ(row.GetComponent<Counter>()->hits, 0);
  EXPECT_EQ(originalListener, 0);
  Tap(b.GetComponent<RectTransform>()->ScreenPoint());
  EXPECT_EQ(row.GetComponent<Counter>()->hits, 1);
  EXPECT_EQ(originalListener, 1);
  // A target in another branch is still found after siblings before it went away.
  GameObject& spacer = engine->CreateObject("spacer", canvasObject);
  GameObject& side = engine->CreateObject("side", canvasObject);
  side.AddComponent<Counter>();
  b.AddCall(side, "Hit");
  engine->Destroy(&spacer);
  engine->Step();
  Tap(b.GetComponent<RectTransform>()->ScreenPoint());
  EXPECT_EQ(side.GetComponent<Counter>()->hits, 1);
  EXPECT_EQ(row.GetComponent<Counter>()->hits, 2);
  // A call whose target answers nothing is logged, not silently lost.
  Log::ClearLines();
  b.AddCall(list, "Missing");
  Tap(b.GetComponent<RectTransform>()->ScreenPoint());
  EXPECT_TRUE(Log::Contains("nothing answers Missing", true));
}

}  // namespace
}  // namespace pf::test
