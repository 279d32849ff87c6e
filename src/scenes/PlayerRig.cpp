#include "scenes/PlayerRig.h"

#include <memory>
#include <string>

#include "gameplay/Character.h"
#include "gameplay/Countdown.h"
#include "gameplay/Goal.h"
#include "gameplay/Item.h"
#include "gameplay/Movement.h"
#include "gameplay/ScreenShaker.h"
#include "gameplay/Tuning.h"
#include "meta/ResultScreen.h"
#include "platform/Animator.h"
#include "platform/ClipPlayer.h"
#include "platform/Collider2D.h"
#include "platform/Scene.h"
#include "platform/draw/ParticleSystem.h"
#include "platform/draw/Sprite.h"
#include "platform/draw/TextMesh.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/LocaleText.h"

namespace pf {
namespace {

// Drawing order of the play field.
constexpr int kPlayerOrder = 20;
constexpr int kItemOrder = 15;
constexpr int kGoalOrder = 14;

// How long the protections last: the dash's and the shield's clips.
constexpr float kDashProtection = 0.3f;
constexpr float kShieldProtection = 1.5f;

constexpr Color kBody{0.3f, 0.9f, 1.0f, 1};
constexpr Color kHealthy{0, 0.9f, 0.6f, 1};

ClipPlayer& Clips(GameObject& o, bool automatic) {
  auto& clips = o.AddComponent<ClipPlayer>();
  clips.playAutomatically = automatic;
  return clips;
}

Text& AddText(GameObject& o, std::string text, float size, TextAnchor alignment, Color color = Color::White()) {
  auto& t = o.AddComponent<Text>(std::move(text), size, color);
  t.alignment = alignment;
  t.raycastTarget = false;
  return t;
}

// A label named by its localisation key, which shows the key's text whenever it is shown.
Text& AddLabel(Scene& scene, GameObject& parent, const char* key, float size, TextAnchor alignment,
               Color color = Color::White()) {
  GameObject& o = scene.CreateObject(key, &parent);
  Text& t = AddText(o, key, size, alignment, color);
  o.AddComponent<LocaleText>();
  return t;
}

// The body's run animation: idle, or a run whose motion follows the direction code.
std::shared_ptr<const AnimatorController> RunController() {
  auto c = std::make_shared<AnimatorController>();
  c->bools = {{"Run", false}};
  c->floats = {{"Blend", 0}};
  AnimatorState idle{"idle", "idle", "", {}};
  AnimatorState run{"run", "", "Blend",
                    {{0, "run_up"}, {1.0f / 3, "run_down"}, {2.0f / 3, "run_right"}, {1, "run_left"}}};
  c->states = {idle, run};
  c->transitions = {{"idle", "run", {{"Run", AnimatorCondition::Op::IsTrue, 0}}, false},
                    {"run", "idle", {{"Run", AnimatorCondition::Op::IsFalse, 0}}, false}};
  return c;
}

Clip Bob(const char* name, Vec3 dir) {
  Clip c(name, 0.24f, true);
  c.Position("", {{0, Vec3{0, 0.01f, 0}}, {0.12f, Vec3{0, 0.01f, 0} + dir * 0.012f}, {0.24f, Vec3{0, 0.01f, 0}}});
  return c;
}

}  // namespace

Character& BuildPlayer(Scene& scene) {
  const float half = tuning::kPlayerHalfSize;
  GameObject& player = scene.CreateObject("Player");
  player.transform().SetPosition(tuning::kPlayerStart);

  // Child 0: the body.
  GameObject& body = scene.CreateObject("Square", &player);
  auto& bodySprite = body.AddComponent<Sprite>(ShapeKind::RoundedRectangle, Vec2{2 * half, 2 * half}, kBody);
  bodySprite.shape.cornerRadius = half * 0.4f;
  bodySprite.sortingOrder = kPlayerOrder;
  auto& bodyClips = Clips(body, false);
  bodyClips.AddClip(Clip("dashSprite", kDashProtection)
                        .Scale("", {{0, Vec3{1.3f, 0.7f, 1}}, {kDashProtection, Vec3::one()}})
                        .Alpha("", {{0, 0.5f}, {kDashProtection, 1}}));
  bodyClips.AddClip(Clip("damage", 0.4f).Tint("", {{0, Color{1, 0.25f, 0.25f, 1}}, {0.2f, kBody}, {0.3f, Color{1, 0.25f, 0.25f, 1}}, {0.4f, kBody}}));
  bodyClips.AddClip(Clip("end", 0.8f)
                        .Scale("", {{0, Vec3::one()}, {0.8f, Vec3{0, 0, 1}}})
                        .RotationZ("", {{0, 0.0f}, {0.8f, 360.0f}}));
  bodyClips.AddClip(Clip("resurrect", 1.0f)
                        .Scale("", {{0, Vec3{0, 0, 1}}, {0.7f, Vec3{1.2f, 1.2f, 1}}, {1.0f, Vec3::one()}})
                        .RotationZ("", {{0, 0.0f}, {1.0f, 0.0f}}));
  GameObject& mask = scene.CreateObject("mask", &body);
  auto& maskSprite = mask.AddComponent<Sprite>(ShapeKind::RoundedRectangle, Vec2{2 * half, 2 * half}, Color{0.05f, 0.05f, 0.12f, 0.85f});
  maskSprite.shape.cornerRadius = half * 0.4f;
  maskSprite.sortingOrder = kPlayerOrder + 1;
  GameObject& eyes = scene.CreateObject("eyes", &body);
  eyes.transform().SetLocalPosition({0, 0.01f, 0});
  auto& eyeSprite = eyes.AddComponent<Sprite>(ShapeKind::RoundedRectangle, Vec2{half * 1.3f, half * 0.35f}, Color{0.05f, 0.05f, 0.12f, 1});
  eyeSprite.sortingOrder = kPlayerOrder + 2;
  auto& eyeClips = Clips(eyes, true);
  eyeClips.AddClip(Clip("idle", 1.0f, true).Position("", {{0, Vec3{0, 0.01f, 0}}}), true);
  eyeClips.AddClip(Bob("run_up", {0, 1, 0}));
  eyeClips.AddClip(Bob("run_down", {0, -1, 0}));
  eyeClips.AddClip(Bob("run_right", {1, 0, 0}));
  eyeClips.AddClip(Bob("run_left", {-1, 0, 0}));
  eyes.AddComponent<Animator>(RunController());
  eyes.AddComponent<Movement>();

  // Child 1: the shield, seen only while it protects.
  GameObject& shieldObject = scene.CreateObject("Shield", &player);
  auto& shieldSprite = shieldObject.AddComponent<Sprite>(ShapeKind::Ring, Vec2{6 * half, 6 * half}, Color{0.6f, 0.9f, 1, 0});
  shieldSprite.shape.thickness = 0.12f;
  shieldSprite.sortingOrder = kPlayerOrder + 3;
  auto& shieldClips = Clips(shieldObject, false);
  Clip shield("shield", kShieldProtection);
  shield.Alpha("", {{0, 0.9f}, {0.25f, 0.4f}, {0.5f, 0.9f}, {0.75f, 0.4f}, {1.0f, 0.9f}, {1.25f, 0.4f},
                    {kShieldProtection, 0}});
  shieldClips.AddClip(std::move(shield), true);

  auto& box = player.AddComponent<BoxCollider2D>(Vec2{2 * half, 2 * half});
  box.isTrigger = true;
  box.SetEnabled(false);  // the intro switches it on
  auto& own = Clips(player, false);
  own.AddClip(Clip("startMove", 0.12f).Scale("Square/eyes", {{0, Vec3{1.25f, 0.8f, 1}}, {0.12f, Vec3::one()}}));
  own.AddClip(Clip("endMove", 0.12f).Scale("Square/eyes", {{0, Vec3{0.85f, 1.15f, 1}}, {0.12f, Vec3::one()}}));

  auto& character = player.AddComponent<Character>();
  character.threshold = tuning::kPlayerThreshold;
  character.speed = tuning::kPlayerSpeed;

  // The dash effect: a flash left where the dash began.
  GameObject& dash = scene.CreateObject("dash");
  auto& dashSprite = dash.AddComponent<Sprite>(ShapeKind::Ring, Vec2{4 * half, 4 * half}, Color{0.8f, 1, 1, 0});
  dashSprite.shape.thickness = 0.3f;
  dashSprite.sortingOrder = kPlayerOrder - 1;
  auto& dashClips = Clips(dash, false);
  dashClips.AddClip(Clip("dash", kDashProtection)
                        .Scale("", {{0, Vec3::one()}, {kDashProtection, Vec3{2.5f, 2.5f, 1}}})
                        .Alpha("", {{0, 0.9f}, {kDashProtection, 0}}),
                    true);

  // The hit burst.
  GameObject& damage = scene.CreateObject("damage");
  auto& burst = damage.AddComponent<ParticleSystem>();
  burst.burst = 18;
  burst.lifetime = {0.3f, 0.6f};
  burst.speed = {0.6f, 1.4f};
  burst.startSize = {0.02f, 0.045f};
  burst.startColor = Color{1, 0.3f, 0.3f, 1};
  burst.endColor = Color{1, 0.6f, 0.2f, 0};
  burst.damping = 2;
  burst.sortingOrder = kPlayerOrder + 4;
  return character;
}

Hud BuildHud(Scene& scene) {
  Hud hud;
  GameObject& canvasObject = scene.CreateObject("Canvas");
  canvasObject.AddComponent<Canvas>();
  hud.canvas = &canvasObject;

  GameObject& health = scene.CreateObject("health", &canvasObject);
  health.AddComponent<RectTransform>().Place({0, 1}, {40, -40}, {340, 60}, {0, 1});
  for (int i = 0; i < Character::kMaxHealth; ++i) {
    GameObject& icon = scene.CreateObject(std::to_string(i + 1), &health);
    icon.AddComponent<RectTransform>().Place({0, 0.5f}, {30.0f + 64.0f * static_cast<float>(i), 0}, {48, 48});
    auto& image = icon.AddComponent<Image>(kHealthy);
    image.shape = Shape::Of(ShapeKind::Circle);
    image.raycastTarget = false;
  }

  GameObject& action = scene.CreateObject("actionPhase", &canvasObject);
  action.AddComponent<RectTransform>().Stretch();
  hud.actionPhase = &action;
  GameObject& score = scene.CreateObject("score", &action);
  score.AddComponent<RectTransform>().Place({1, 1}, {-40, -30}, {400, 80}, {1, 1});
  hud.scoreTxt = &AddText(score, "0", 64, TextAnchor::UpperRight);
  hud.scoreTxt->bold = true;
  Clips(score, false).AddClip(Clip("score_pop", 0.2f).Scale("", {{0, Vec3{1.25f, 1.25f, 1}}, {0.2f, Vec3::one()}}), true);
  GameObject& sub = scene.CreateObject("subScore", &action);
  sub.AddComponent<RectTransform>().Place({1, 1}, {-40, -110}, {400, 60}, {1, 1});
  hud.subScoreTxt = &AddText(sub, "", 40, TextAnchor::UpperRight);
  GameObject& bar = scene.CreateObject("songBar", &action);
  bar.AddComponent<RectTransform>().Place({0.5f, 1}, {0, -30}, {720, 14}, {0.5f, 1});
  hud.progress = &bar.AddComponent<Image>(Color{1, 1, 1, 0.8f});
  hud.progress->Filled(Image::FillMethod::Horizontal, 0, 1);
  hud.progress->raycastTarget = false;

  GameObject& intro = scene.CreateObject("intro", &canvasObject);
  intro.AddComponent<RectTransform>().Place({0.5f, 0.5f}, {0, 160}, {1400, 200});
  auto& introGroup = intro.AddComponent<CanvasGroup>();
  introGroup.blocksRaycasts = false;
  Clips(intro, true).AddClip(Clip("intro_show", 0.4f).Alpha("", {{0, 0.0f}, {0.4f, 1.0f}}), true);
  GameObject& introLabel = scene.CreateObject("label", &intro);
  introLabel.AddComponent<RectTransform>().Stretch();
  AddText(introLabel, "", 72, TextAnchor::MiddleCenter).bold = true;
  hud.intro = &intro;

  GameObject& download = scene.CreateObject("download", &canvasObject);
  download.AddComponent<RectTransform>().Place({0.5f, 0}, {0, 40}, {900, 16}, {0.5f, 0});
  hud.downloadProgress = &download.AddComponent<Image>(Color{0.3f, 0.9f, 1, 0.9f});
  hud.downloadProgress->Filled(Image::FillMethod::Horizontal, 0, 0);
  hud.downloadProgress->raycastTarget = false;
  return hud;
}

Item& BuildItem(Scene& scene) {
  GameObject& object = scene.CreateObject("Item");
  auto& picture = object.AddComponent<Sprite>(ShapeKind::Circle, Vec2{0.2f, 0.2f}, Color{1, 0.85f, 0.2f, 1});
  picture.sortingOrder = kItemOrder;
  GameObject& glyph = scene.CreateObject("glyph", &object);
  glyph.AddComponent<TextMesh>("?", 0.14f, Color{0.1f, 0.1f, 0.2f, 1}).bold = true;
  auto& collider = object.AddComponent<CircleCollider2D>(0.1f);
  collider.isTrigger = true;
  collider.SetEnabled(false);  // hidden at first
  auto& clips = Clips(object, false);
  clips.AddClip(Clip(Item::kAppearClip, 0.3f)
                    .Scale("", {{0, Vec3{0, 0, 1}}, {0.3f, Vec3::one()}})
                    .ColliderEnabled("", {{0, true}})
                    .Event(0.3f, "Idle"));
  clips.AddClip(Clip(Item::kIdleClip, 1.0f, true).Scale("", {{0, Vec3::one()}, {0.5f, Vec3{1.1f, 1.1f, 1}}, {1.0f, Vec3::one()}}));
  clips.AddClip(Clip(Item::kCollectClip, 0.3f)
                    .ColliderEnabled("", {{0, false}})
                    .Scale("", {{0, Vec3{1.3f, 1.3f, 1}}, {0.3f, Vec3{0, 0, 1}}}));
  object.transform().SetLocalScale({0, 0, 1});
  auto& item = object.AddComponent<Item>();
  item.bound = tuning::kItemBound;
  // The first letter shows once the countdown has run.
  object.AddComponent<Countdown>();
  return item;
}

Goal& BuildGoal(Scene& scene) {
  GameObject& object = scene.CreateObject("Goal");
  object.transform().SetPosition(tuning::kGoalPosition);
  auto& core = object.AddComponent<Sprite>(ShapeKind::Circle, Vec2{0.22f, 0.22f}, Color{1, 0.9f, 0.4f, 1});
  core.sortingOrder = kGoalOrder;
  auto& goal = object.AddComponent<Goal>();
  goal.rotSpeed = tuning::kGoalSpin;
  for (int i = 0; i < 2; ++i) {
    GameObject& seal = scene.CreateObject("seal" + std::to_string(i + 1), &object);
    auto& s = seal.AddComponent<Sprite>(ShapeKind::Star, Vec2{0.42f - 0.1f * static_cast<float>(i), 0.42f - 0.1f * static_cast<float>(i)},
                                        Color{1, 0.95f - 0.25f * static_cast<float>(i), 0.5f, 0.7f});
    s.shape.points = 6 + 2 * i;
    s.sortingOrder = kGoalOrder - 1 - i;
    goal.seals.emplace_back(&seal);
  }
  auto& collider = object.AddComponent<CircleCollider2D>(0.15f);
  collider.isTrigger = true;
  collider.SetEnabled(false);  // Idle switches it on
  auto& clips = Clips(object, true);
  clips.AddClip(Clip("goal_appear", 0.5f).Scale("", {{0, Vec3{0, 0, 1}}, {0.5f, Vec3::one()}}).Event(0.5f, "Idle"), true);
  clips.AddClip(Clip(Goal::kIdleClip, 1.2f, true).Scale("", {{0, Vec3::one()}, {0.6f, Vec3{1.12f, 1.12f, 1}}, {1.2f, Vec3::one()}}));
  clips.AddClip(Clip(Goal::kFinishClip, 0.5f)
                    .ColliderEnabled("", {{0, false}})
                    .Scale("", {{0, Vec3::one()}, {0.5f, Vec3{2.5f, 2.5f, 1}}})
                    .Event(0.5f, "Finish"));
  return goal;
}

ResultScreen& BuildResultScreen(Scene& scene, GameObject& canvas) {
  GameObject& panel = scene.CreateObject("result", &canvas);
  panel.AddComponent<RectTransform>().Place({0.5f, 0.5f}, {0, 0}, {1200, 900});
  auto& background = panel.AddComponent<Image>(Color{0.06f, 0.07f, 0.14f, 0.94f});
  background.shape = Shape::Of(ShapeKind::RoundedRectangle);
  background.shape.cornerRadius = 40;
  panel.AddComponent<CanvasGroup>();
  auto& clips = Clips(panel, true);
  clips.AddClip(Clip("result_show", 0.3f).Alpha("", {{0, 0.0f}, {0.3f, 1.0f}}), true);
  clips.AddClip(Clip(ResultScreen::kFadeOutClip, 0.5f).Alpha("", {{0, 1.0f}, {0.5f, 0.0f}}));
  auto& screen = panel.AddComponent<ResultScreen>();

  Text& title = AddLabel(scene, panel, "RESULT", 56, TextAnchor::MiddleCenter);
  title.gameObject().AddComponent<RectTransform>().Place({0.5f, 1}, {0, -40}, {1100, 80}, {0.5f, 1});
  title.bold = true;

  GameObject& name = scene.CreateObject("name", &panel);
  name.AddComponent<RectTransform>().Place({0.5f, 1}, {0, -130}, {1100, 150}, {0.5f, 1});
  // Hidden characters are drawn in the label's own colour, which hides them on the panel.
  screen.nameText.reset(&AddText(name, "", 48, TextAnchor::MiddleCenter, Color{0.06f, 0.07f, 0.14f, 1}));

  GameObject& rank = scene.CreateObject("rank", &panel);
  rank.AddComponent<RectTransform>().Place({1, 1}, {-60, -300}, {300, 140}, {1, 1});
  screen.rankTxt.reset(&AddText(rank, "", 120, TextAnchor::MiddleCenter));
  screen.rankTxt->bold = true;

  GameObject& star = scene.CreateObject("star", &panel);
  screen.star.reset(&star.AddComponent<RectTransform>().Place({0, 1}, {80, -320}, {0, 60}, {0, 1}));
  auto& starImage = star.AddComponent<Image>(Color{1, 0.85f, 0.2f, 1});
  starImage.raycastTarget = false;

  GameObject& bar = scene.CreateObject("progress", &panel);
  bar.AddComponent<RectTransform>().Place({0.5f, 1}, {0, -410}, {1040, 20}, {0.5f, 1});
  screen.progress.reset(&bar.AddComponent<Image>(Color{0.3f, 0.9f, 1, 1}));
  screen.progress->Filled(Image::FillMethod::Horizontal, 0, 0);
  screen.progress->raycastTarget = false;

  GameObject& table = scene.CreateObject("score", &panel);
  screen.score.reset(&table.AddComponent<RectTransform>().Place({0.5f, 1}, {0, -450}, {1040, 7 * 46.0f}, {0.5f, 1}));
  const char* labels[ResultScreen::kRows] = {"BEATS", "LETTERS", "HITS", "SONG_COMPLETE", "TITLE_FOUND", "", "SCORE"};
  for (int i = 0; i < ResultScreen::kRows; ++i) {
    GameObject& row = scene.CreateObject("row" + std::to_string(i), &table);
    row.AddComponent<RectTransform>().Place({0.5f, 1}, {0, -46.0f * static_cast<float>(i)}, {1040, 46}, {0.5f, 1});
    GameObject& label = labels[i][0] ? AddLabel(scene, row, labels[i], 36, TextAnchor::MiddleLeft).gameObject()
                                     : scene.CreateObject("label", &row);
    label.AddComponent<RectTransform>().Place({0, 0.5f}, {0, 0}, {700, 46}, {0, 0.5f});
    GameObject& value = scene.CreateObject("value", &row);
    value.AddComponent<RectTransform>().Place({1, 0.5f}, {0, 0}, {320, 46}, {1, 0.5f});
    AddText(value, "0", 36, TextAnchor::MiddleRight).bold = i == 6;
    if (i == 5) row.SetActive(false);  // a spare row the screen leaves alone
  }

  GameObject& close = scene.CreateObject("close", &panel);
  close.AddComponent<RectTransform>().Place({0.5f, 0}, {0, 40}, {360, 90}, {0.5f, 0});
  auto& closeImage = close.AddComponent<Image>(Color{0.3f, 0.9f, 1, 1});
  closeImage.shape = Shape::Of(ShapeKind::RoundedRectangle);
  closeImage.shape.cornerRadius = 30;
  close.AddComponent<Button>().AddCall(panel, "OnCloseBtnClick");
  Text& closeLabel = AddLabel(scene, close, "CLOSE", 44, TextAnchor::MiddleCenter, Color{0.06f, 0.07f, 0.14f, 1});
  closeLabel.gameObject().AddComponent<RectTransform>().Stretch();
  closeLabel.bold = true;

  panel.SetActive(false);
  return screen;
}

ScreenShaker& AddShaker(GameObject& controller) {
  auto& shaker = controller.AddComponent<ScreenShaker>();
  shaker.duration = tuning::kShakeDuration;
  shaker.amount = tuning::kShakeAmount;
  shaker.SetEnabled(false);
  return shaker;
}

}  // namespace pf
