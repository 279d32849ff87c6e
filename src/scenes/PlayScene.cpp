#include "scenes/PlayScene.h"

#include <string>
#include <vector>

#include "gameplay/ActPattern.h"
#include "gameplay/Bullet.h"
#include "gameplay/Firework.h"
#include "gameplay/GameManager.h"
#include "gameplay/PoolObject.h"
#include "gameplay/Tuning.h"
#include "meta/ResultScreen.h"
#include "platform/AudioSource.h"
#include "platform/ClipPlayer.h"
#include "platform/Collider2D.h"
#include "platform/Scene.h"
#include "platform/draw/Sprite.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/PlayDriver.h"
#include "scenes/PlayerRig.h"

namespace pf {
namespace {

using namespace tuning;

constexpr int kObstacleOrder = 10;
constexpr Color kSteel{0.78f, 0.8f, 0.86f, 1};
constexpr Color kDanger{1, 0.32f, 0.36f, 1};
constexpr Color kWarning{1, 0.75f, 0.3f, 0.45f};
constexpr Color kPetal{1, 0.5f, 0.75f, 1};
constexpr Color kWorm{0.55f, 0.95f, 0.45f, 1};
constexpr Color kSpark{1, 0.9f, 0.4f, 1};

Sprite& Draw(GameObject& o, ShapeKind kind, Vec2 size, Color color, int order = kObstacleOrder) {
  auto& s = o.AddComponent<Sprite>(kind, size, color);
  s.sortingOrder = order;
  return s;
}

// An inactive template named `kind` under `parent`, with its PoolObject.
GameObject& Template(Scene& scene, GameObject& parent, const char* kind) {
  GameObject& t = scene.CreateObject(kind, &parent);
  t.AddComponent<PoolObject>();
  return t;
}

ActPattern& Act(GameObject& t, int type, Vec3 speed = {}, Vec3 rotation = {}) {
  auto& a = t.AddComponent<ActPattern>();
  a.type = type;
  a.speed = speed;
  a.rotation = rotation;
  return a;
}

CircleCollider2D& Circle(GameObject& o, float radius) {
  auto& c = o.AddComponent<CircleCollider2D>(radius);
  c.isTrigger = true;
  return c;
}

BoxCollider2D& Box(GameObject& o, Vec2 size) {
  auto& c = o.AddComponent<BoxCollider2D>(size);
  c.isTrigger = true;
  return c;
}

// A clip that shows the warning from 0, switches `hit`'s collider on for `active` seconds from
// `warning` on, and fades out.
Clip WarnThenStrike(const char* name, const std::string& hit, float warning, float active) {
  constexpr float kFade = 0.15f;
  Clip c(name, warning + active + kFade);
  c.ColliderEnabled(hit, {{0, false}, {warning, true}, {warning + active, false}});
  c.Alpha(hit, {{0, 0.0f}, {warning - 0.01f, 0.0f}, {warning, 1.0f}, {warning + active, 1.0f},
                {warning + active + kFade, 0.0f}});
  return c;
}

void Saw(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "saw");
  Act(t, ActPattern::kSaw, kSawSpeed, kSawSpin);
  GameObject& blade = scene.CreateObject("blade", &t);
  Draw(blade, ShapeKind::Star, {2 * kSawRadius * 1.25f, 2 * kSawRadius * 1.25f}, kSteel).shape.points = 8;
  Circle(blade, kSawRadius);
}

void SawChain(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "sawchain");
  Act(t, ActPattern::kSawChain, kChainSpeed, kChainSpin);
  const float span = kChainSpacing * static_cast<float>(kChainLinks - 1);
  Draw(t, ShapeKind::Rectangle, {span, 0.012f}, Color{0.5f, 0.5f, 0.55f, 1}, kObstacleOrder - 1);
  for (int i = 0; i < kChainLinks; ++i) {
    GameObject& link = scene.CreateObject("link" + std::to_string(i), &t);
    link.transform().SetLocalPosition({-span / 2 + kChainSpacing * static_cast<float>(i), 0});
    auto& pulse = link.AddComponent<ClipPlayer>();
    pulse.AddClip(Clip("pulse", kChainPulse).Scale("", {{0, Vec3::one()}, {kChainPulse / 3, Vec3{1.25f, 1.25f, 1}}, {kChainPulse, Vec3::one()}}));
    Draw(link, ShapeKind::Star, {2 * kSawRadius * 1.25f, 2 * kSawRadius * 1.25f}, kSteel).shape.points = 8;
    Circle(link, kSawRadius);
  }
}

void Spear(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "spear");
  // The clip comes first: the act waits for it from its first frame on.
  auto& clips = t.AddComponent<ClipPlayer>();
  Clip warn("aim", kSpearWarning);
  warn.ColliderEnabled("shaft", {{0, false}, {kSpearWarning, true}});
  warn.Alpha("shaft", {{0, 0.2f}, {kSpearWarning * 0.25f, 1.0f}, {kSpearWarning * 0.5f, 0.2f},
                       {kSpearWarning * 0.75f, 1.0f}, {kSpearWarning, 1.0f}});
  clips.AddClip(std::move(warn));
  Act(t, ActPattern::kSpear, kSpearSpeed).offset = kSpearOffset;
  GameObject& shaft = scene.CreateObject("shaft", &t);
  Draw(shaft, ShapeKind::RoundedRectangle, {2 * kSpearHalfWidth, 2 * kSpearHalfLength}, kDanger).shape.cornerRadius = kSpearHalfWidth;
  Box(shaft, {2 * kSpearHalfWidth, 2 * kSpearHalfLength}).SetEnabled(false);
}

void Flower(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "flower");
  Draw(t, ShapeKind::Star, {0.16f, 0.16f}, Color{1, 0.8f, 0.9f, 0.8f}, kObstacleOrder - 1).shape.points = kFlowerPetals;
  Act(t, ActPattern::kFlower, kFlowerSpeed, kFlowerFan);
  for (int i = 0; i < kFlowerPetals; ++i) {
    GameObject& petal = scene.CreateObject("petal" + std::to_string(i), &t);
    Draw(petal, ShapeKind::Circle, {2 * kPetalRadius, 2 * kPetalRadius}, kPetal);
    Circle(petal, kPetalRadius);
  }
}

void Worm(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "worm");
  // The wiggle is the beat group's clip: every worm on screen restarts it when a new one comes.
  auto& clips = t.AddComponent<ClipPlayer>();
  Clip wiggle("wiggle", kWormPulse);
  for (int i = 0; i < kWormSegments; ++i) {
    const float x = kWormSegmentSpacing * (static_cast<float>(i) - (kWormSegments - 1) / 2.0f);
    const float lift = (i % 2 == 0 ? 1.0f : -1.0f) * 0.025f;
    wiggle.Position("segment" + std::to_string(i),
                    {{0, Vec3{x, 0}}, {kWormPulse / 2, Vec3{x, lift}}, {kWormPulse, Vec3{x, 0}}});
    GameObject& seg = scene.CreateObject("segment" + std::to_string(i), &t);
    seg.transform().SetLocalPosition({x, 0});
    Draw(seg, ShapeKind::Circle, {2 * kWormSegmentRadius, 2 * kWormSegmentRadius}, kWorm);
    Circle(seg, kWormSegmentRadius);
  }
  clips.AddClip(std::move(wiggle));
  Act(t, ActPattern::kWorm, kWormSpeed);
}

void Beam(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "beam");
  auto& clips = t.AddComponent<ClipPlayer>();
  Clip fire = WarnThenStrike("fire", "ray", kBeamWarning, kBeamActive);
  fire.Alpha("guide", {{0, 0.0f}, {kBeamWarning * 0.2f, 0.6f}, {kBeamWarning * 0.6f, 0.25f}, {kBeamWarning, 0.6f},
                       {kBeamWarning + 0.01f, 0.0f}});
  clips.AddClip(std::move(fire));
  Act(t, ActPattern::kBox).scale = {1, 1, 0};
  const Vec3 centre{-kBeamEdgeX, 0};  // the slot is on the left edge; the ray crosses the field
  GameObject& guide = scene.CreateObject("guide", &t);
  guide.transform().SetLocalPosition(centre);
  Draw(guide, ShapeKind::Rectangle, {2 * kBeamHalfLength, 0.01f}, kWarning, kObstacleOrder - 1);
  GameObject& ray = scene.CreateObject("ray", &t);
  ray.transform().SetLocalPosition(centre);
  Draw(ray, ShapeKind::Rectangle, {2 * kBeamHalfLength, 2 * kBeamHalfWidth}, kDanger);
  Box(ray, {2 * kBeamHalfLength, 2 * kBeamHalfWidth}).SetEnabled(false);
}

void BoxKind(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "box");
  auto& clips = t.AddComponent<ClipPlayer>();
  Clip strike = WarnThenStrike("strike", "body", kBoxWarning, kBoxActive);
  strike.Scale("outline", {{0, Vec3{1.6f, 1.6f, 1}}, {kBoxWarning, Vec3::one()}});
  strike.Alpha("outline", {{0, 0.2f}, {kBoxWarning, 0.9f}, {kBoxWarning + 0.01f, 0.0f}});
  clips.AddClip(std::move(strike));
  Act(t, ActPattern::kBox).scale = {kBoxScale.x, kBoxScale.y, 0};
  GameObject& outline = scene.CreateObject("outline", &t);
  auto& frame = Draw(outline, ShapeKind::Line, {1, 1}, kWarning, kObstacleOrder - 1);
  const float h = kBoxHalfSize;
  frame.shape.vertices = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  frame.shape.closed = true;
  frame.shape.thickness = 0.012f;
  GameObject& body = scene.CreateObject("body", &t);
  Draw(body, ShapeKind::RoundedRectangle, {2 * h, 2 * h}, kDanger).shape.cornerRadius = 0.02f;
  Box(body, {2 * h, 2 * h}).SetEnabled(false);
}

void Explosion(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "explosion");
  auto& clips = t.AddComponent<ClipPlayer>();
  Clip blast = WarnThenStrike("blast", "core", kExplosionWarning, kExplosionActive);
  blast.Scale("ring", {{0, Vec3{0.2f, 0.2f, 1}}, {kExplosionWarning, Vec3::one()}});
  blast.Alpha("ring", {{0, 0.3f}, {kExplosionWarning, 0.9f}, {kExplosionWarning + 0.01f, 0.0f}});
  clips.AddClip(std::move(blast));
  Act(t, ActPattern::kBox).scale = {1, 1, 0};
  const float d = 2 * kExplosionRadius;
  GameObject& ring = scene.CreateObject("ring", &t);
  Draw(ring, ShapeKind::Ring, {d, d}, kWarning, kObstacleOrder - 1).shape.thickness = 0.08f;
  GameObject& core = scene.CreateObject("core", &t);
  Draw(core, ShapeKind::Circle, {d, d}, Color{1, 0.55f, 0.2f, 1});
  Circle(core, kExplosionRadius).SetEnabled(false);
}

void FireworkKind(Scene& scene, GameObject& parent) {
  GameObject& t = Template(scene, parent, "firework");
  Draw(t, ShapeKind::Circle, {0.06f, 0.06f}, kSpark);
  t.AddComponent<Bullet>().durarion = kShellFlight;
  auto& burst = t.AddComponent<Firework>();
  burst.count = kSparks;
  burst.max = kBurstRadius;
  burst.SetEnabled(false);  // the shell switches it on when it lands
  // The spark template stays hidden; the burst's copies of it are the ring.
  GameObject& spark = scene.CreateObject("spark", &t);
  Draw(spark, ShapeKind::Star, {2.5f * kSparkRadius, 2.5f * kSparkRadius}, kSpark);
  Circle(spark, kSparkRadius);
  spark.SetActive(false);
}

// Slot layouts.
std::vector<Vec3> Row(float y, float halfWidth, int count) {
  std::vector<Vec3> out;
  for (int i = 0; i < count; ++i)
    out.push_back({-halfWidth + 2 * halfWidth * static_cast<float>(i) / static_cast<float>(count - 1), y});
  return out;
}

std::vector<Vec3> Grid(float halfWidth, float halfHeight, int columns, int rows) {
  std::vector<Vec3> out;
  for (int r = 0; r < rows; ++r) {
    float y = -halfHeight + 2 * halfHeight * static_cast<float>(r) / static_cast<float>(rows - 1);
    for (Vec3 p : Row(y, halfWidth, columns)) out.push_back(p);
  }
  return out;
}

GameObject& Slots(Scene& scene, GameObject& parent, const char* kind, const std::vector<Vec3>& at) {
  GameObject& slots = scene.CreateObject(kind, &parent);
  for (size_t i = 0; i < at.size(); ++i) scene.CreateObject(std::to_string(i), &slots).transform().SetPosition(at[i]);
  return slots;
}

std::vector<Vec3> SlotsOf(const std::string& kind) {
  if (kind == "saw" || kind == "sawchain") return Row(kTopRowY, kTopRowHalfWidth, kTopRowSlots);
  if (kind == "spear") return Row(kSpearRowY, kTopRowHalfWidth, kTopRowSlots);
  if (kind == "flower") {
    std::vector<Vec3> out;
    for (float y : kFlowerRows)
      for (Vec3 p : Row(y, kFlowerHalfWidth, kFlowerColumns)) out.push_back(p);
    return out;
  }
  if (kind == "worm") {
    std::vector<Vec3> out;
    for (Vec2 lane : kWormLanes) out.push_back(lane);
    return out;
  }
  if (kind == "beam") {
    std::vector<Vec3> out;
    for (float y : kBeamLanes) out.push_back({kBeamEdgeX, y});
    return out;
  }
  if (kind == "box") return Grid(kFieldHalfWidth, kFieldHalfHeight, kFieldColumns, kFieldRows);
  if (kind == "explosion") {
    // Between the boxes' points, so the two kinds never stack.
    const float dx = kFieldHalfWidth / static_cast<float>(kFieldColumns - 1);
    const float dy = kFieldHalfHeight / static_cast<float>(kFieldRows - 1);
    return Grid(kFieldHalfWidth - dx, kFieldHalfHeight - dy, kFieldColumns - 1, kFieldRows - 1);
  }
  if (kind == "firework") {
    std::vector<Vec3> out;
    for (float y : kFireworkRows)
      for (Vec3 p : Row(y, kFireworkHalfWidth, kFireworkColumns)) out.push_back(p);
    return out;
  }
  return {};
}

float DelayOf(const std::string& kind) {
  if (kind == "saw") return kSawDelay;
  if (kind == "sawchain") return kChainDelay;
  if (kind == "spear") return kSpearDelay;
  if (kind == "flower") return kFlowerDelay;
  if (kind == "worm") return kWormDelay;
  if (kind == "beam") return kBeamDelay;
  if (kind == "box") return kBoxDelay;
  if (kind == "explosion") return kExplosionDelay;
  if (kind == "firework") return kFireworkDelay;
  return 0;
}

void BuildTemplate(Scene& scene, GameObject& parent, const std::string& kind) {
  if (kind == "saw") Saw(scene, parent);
  else if (kind == "sawchain") SawChain(scene, parent);
  else if (kind == "spear") Spear(scene, parent);
  else if (kind == "flower") Flower(scene, parent);
  else if (kind == "worm") Worm(scene, parent);
  else if (kind == "beam") Beam(scene, parent);
  else if (kind == "box") BoxKind(scene, parent);
  else if (kind == "explosion") Explosion(scene, parent);
  else if (kind == "firework") FireworkKind(scene, parent);
}

}  // namespace

void BuildPlayScene(Scene& scene) {
  scene.CreateObject("Main Camera");

  // The controller first: its first run must come before the driver's.
  GameObject& controller = scene.CreateObject("GameManager");
  controller.AddComponent<AudioSource>();  // the song (the first one of a mashup)
  controller.AddComponent<AudioSource>();  // a mashup's second song
  auto& gm = controller.AddComponent<GameManager>();
  gm.patternConfig = kPatternConfig;
  gm.rateThreshold = kRateThreshold;
  AddShaker(controller);

  // Templates live under an inactive root: copies are made at the scene root and act there.
  GameObject& templates = scene.CreateObject("Obstacles");
  templates.SetActive(false);
  GameObject& slotRoot = scene.CreateObject("Slots");
  for (const char* kindName : kKinds) {
    const std::string kind = kindName;
    BuildTemplate(scene, templates, kind);
    GameObject* tmpl = templates.Find(kind);
    tmpl->SetActive(false);  // so that its copies start inactive and act only once placed
    Pattern pool;
    pool.prefab.reset(tmpl->GetComponent<PoolObject>());
    pool.positions.reset(&Slots(scene, slotRoot, kindName, SlotsOf(kind)));
    pool.delay = DelayOf(kind);
    gm.patterns.push_back(std::move(pool));
  }

  BuildPlayer(scene);
  Hud hud = BuildHud(scene);
  BuildItem(scene);
  BuildGoal(scene);
  ResultScreen& results = BuildResultScreen(scene, *hud.canvas);
  gm.progress.reset(hud.progress);
  gm.downloadProgress.reset(hud.downloadProgress);
  gm.resultScreen.reset(&results);
  gm.actionPhase.reset(hud.actionPhase);
  gm.intro.reset(hud.intro);
  gm.scoreTxt.reset(hud.scoreTxt);
  gm.subScoreTxt.reset(hud.subScoreTxt);

  BuildPlayDriver(scene, hud, gm);
}

}  // namespace pf
