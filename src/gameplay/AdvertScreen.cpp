#include "gameplay/AdvertScreen.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/AdvertService.h"
#include "platform/Engine.h"
#include "platform/LocalAdvertService.h"
#include "platform/TestAdvert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/Localization.h"

namespace pf {
namespace {

constexpr Color kScreen{0.03f, 0.03f, 0.07f, 1};
constexpr Color kPanel{0.11f, 0.12f, 0.24f, 1};
constexpr Color kCyan{0.2f, 0.82f, 0.95f, 1};
constexpr Color kMagenta{0.93f, 0.28f, 0.62f, 1};
constexpr Color kGold{1.0f, 0.78f, 0.22f, 1};
constexpr Color kInk{0.93f, 0.95f, 1.0f, 1};
constexpr Color kMuted{0.6f, 0.64f, 0.82f, 1};

GameObject& Node(Engine& e, GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                 Vec2 pivot = {0.5f, 0.5f}) {
  GameObject& o = e.CreateObject(std::move(name), &parent);
  o.AddComponent<RectTransform>().Place(anchor, pos, size, pivot);
  return o;
}

Image& Paint(GameObject& o, Color c, ShapeKind kind = ShapeKind::Rectangle, float radius = 0, bool catches = false) {
  auto& image = o.AddComponent<Image>(c);
  image.shape = Shape::Of(kind);
  if (kind == ShapeKind::RoundedRectangle) image.shape.cornerRadius = radius;
  image.raycastTarget = catches;
  return image;
}

Text& Write(GameObject& o, std::string text, float size, TextAnchor alignment, Color c, bool bold = false) {
  auto& t = o.AddComponent<Text>(std::move(text), size, c);
  t.alignment = alignment;
  t.bold = bold;
  t.wrap = false;
  t.raycastTarget = false;
  return t;
}

std::string Formatted(const char* key, int n) {
  return Localization::FormatOrTemplate(Localization::Get(key), {std::to_string(n)});
}

}  // namespace

TestAdvert* AdvertScreen::Showing() {
  auto* local = dynamic_cast<LocalAdvertService*>(&AdvertService::Get());
  return local ? local->showing() : nullptr;
}

AdvertScreen& AdvertScreen::Ensure() {
  Engine& e = Engine::Get();
  if (auto* existing = e.FindObjectOfType<AdvertScreen>(true)) return *existing;

  // Built in the scene, then kept: the whole tree moves with its root.
  GameObject& root = e.CreateObject("AdvertScreen");
  root.AddComponent<Canvas>().sortingOrder = kSortingOrder;
  auto& screen = root.AddComponent<AdvertScreen>();

  GameObject& ad = e.CreateObject("advert", &root);
  ad.AddComponent<RectTransform>().Stretch();
  // Takes every tap: only its own buttons answer while the advert runs.
  Paint(ad, kScreen, ShapeKind::Rectangle, 0, true);
  screen.advert.reset(&ad);

  GameObject& tag = Node(e, ad, "AD_TITLE", {0, 1}, {48, -40}, {420, 64}, {0, 1});
  Paint(tag, kPanel, ShapeKind::RoundedRectangle, 31);
  GameObject& tagText = Node(e, tag, "label", {0.5f, 0.5f}, {0, 2}, {420, 64});
  Write(tagText, Localization::Get("AD_TITLE"), 34, TextAnchor::MiddleCenter, kMuted, true);

  GameObject& count = Node(e, ad, "countdown", {1, 1}, {-48, -40}, {620, 64}, {1, 1});
  screen.countdown.reset(&Write(count, "", 40, TextAnchor::MiddleRight, kGold, true));

  // The advert's picture: rings that pulse around the game's emblem.
  GameObject& picture = Node(e, ad, "picture", {0.5f, 0.5f}, {0, 110}, {440, 440});
  screen.pulse.reset(&picture);
  const Color ringColors[] = {kCyan, kMagenta, kGold};
  for (int i = 0; i < 3; ++i) {
    const float d = 440 - 110 * static_cast<float>(i);
    GameObject& ring = Node(e, picture, "ring" + std::to_string(i), {0.5f, 0.5f}, {0, 0}, {d, d});
    Paint(ring, {ringColors[i].r, ringColors[i].g, ringColors[i].b, 0.85f}, ShapeKind::Ring).shape.thickness = 0.1f;
  }
  GameObject& emblem = Node(e, picture, "emblem", {0.5f, 0.5f}, {0, 0}, {130, 130});
  Paint(emblem, kCyan, ShapeKind::RoundedRectangle, 30);
  GameObject& eyes = Node(e, emblem, "eyes", {0.5f, 0.5f}, {0, 9}, {84, 22});
  Paint(eyes, kScreen, ShapeKind::RoundedRectangle, 12);

  GameObject& caption = Node(e, ad, "AD_TEST", {0.5f, 0.5f}, {0, -190}, {1400, 90});
  Write(caption, Localization::Get("AD_TEST"), 64, TextAnchor::MiddleCenter, kInk, true);

  GameObject& track = Node(e, ad, "track", {0.5f, 0}, {0, 190}, {1400, 14}, {0.5f, 0});
  Paint(track, kPanel, ShapeKind::RoundedRectangle, 6.5f);
  GameObject& fill = Node(e, track, "bar", {0.5f, 0.5f}, {0, 0}, {1400, 14});
  screen.bar.reset(&Paint(fill, kCyan, ShapeKind::RoundedRectangle, 6.5f).Filled(Image::FillMethod::Horizontal, 0, 0));

  GameObject& skipButton = Node(e, ad, "skip", {1, 0}, {-48, 48}, {420, 110}, {1, 0});
  Paint(skipButton, kPanel, ShapeKind::RoundedRectangle, 54, true);
  screen.skip.reset(&skipButton.AddComponent<Button>());
  GameObject& skipText = Node(e, skipButton, "label", {0.5f, 0.5f}, {0, 2}, {420, 110});
  screen.skipLabel.reset(&Write(skipText, "", 40, TextAnchor::MiddleCenter, kInk, true));
  screen.skip->AddListener([] {
    if (TestAdvert* a = Showing()) a->Skip();
  });

  GameObject& closeButton = Node(e, ad, "close", {1, 0}, {-48, 48}, {420, 110}, {1, 0});
  Paint(closeButton, kCyan, ShapeKind::RoundedRectangle, 54, true);
  screen.close.reset(&closeButton.AddComponent<Button>());
  GameObject& closeText = Node(e, closeButton, "label", {0.5f, 0.5f}, {0, 2}, {420, 110});
  Write(closeText, Localization::Get("AD_CLOSE"), 42, TextAnchor::MiddleCenter, kScreen, true);
  screen.close->AddListener([] {
    if (TestAdvert* a = Showing()) a->Close();
  });
  ad.SetActive(false);

  GameObject& strip = Node(e, root, "banner", {0.5f, 0}, {0, 0}, {760, 96}, {0.5f, 0});
  Paint(strip, kPanel, ShapeKind::Rectangle);
  GameObject& stripTag = Node(e, strip, "tag", {0, 0.5f}, {16, 0}, {150, 44}, {0, 0.5f});
  Paint(stripTag, kGold, ShapeKind::RoundedRectangle, 21);
  GameObject& stripTagText = Node(e, stripTag, "label", {0.5f, 0.5f}, {0, 1}, {150, 44});
  Write(stripTagText, "AD", 28, TextAnchor::MiddleCenter, kScreen, true);
  GameObject& stripText = Node(e, strip, "label", {0, 0.5f}, {190, 0}, {550, 80}, {0, 0.5f});
  Write(stripText, Localization::Get("AD_TEST"), 34, TextAnchor::MiddleLeft, kInk, true);
  screen.banner.reset(&strip);
  strip.SetActive(false);

  e.DontDestroyOnLoad(&root);
  screen.Refresh();
  return screen;
}

void AdvertScreen::OnLateFrame() { Refresh(); }

void AdvertScreen::Refresh() {
  TestAdvert* ad = Showing();
  AdvertService& service = AdvertService::Get();
  if (banner) banner->SetActive(service.bannerVisible() && !ad);
  if (!advert) return;
  advert->SetActive(ad != nullptr);
  if (!ad) {
    shownSeconds_ = -1;
    return;
  }
  const bool ended = ad->ended();
  const bool skippable = ad->canSkip();
  const int left = ad->secondsLeft();
  if (countdown && left != shownSeconds_) countdown->SetText(ended ? "" : Formatted("AD_COUNTDOWN", left));
  shownSeconds_ = left;
  if (bar) bar->SetFillAmount(ad->length > 0 ? ad->elapsed / ad->length : 1);
  if (close) close->gameObject().SetActive(ended);
  if (skip) {
    skip->gameObject().SetActive(!ended);
    skip->interactable = skippable;
    if (skipLabel) {
      int wait = static_cast<int>(std::ceil(ad->skipAfter - ad->elapsed - 1e-4f));
      skipLabel->SetText(skippable ? Localization::Get("AD_SKIP") : Formatted("AD_SKIP_IN", wait < 0 ? 0 : wait));
    }
  }
  if (pulse) {
    const float s = 1 + 0.06f * std::sin(ad->elapsed * 6.0f);
    pulse->transform().SetLocalScale({s, s, 1});
    pulse->transform().SetLocalEulerAngles({0, 0, ad->elapsed * 20.0f});
  }
}

}  // namespace pf
