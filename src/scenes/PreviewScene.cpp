#include "scenes/PreviewScene.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "beatmap/MissionPreview.h"
#include "beatmap/PreviewTimeline.h"
#include "beatmap/SongController.h"
#include "gameplay/ActPattern.h"
#include "gameplay/Bullet.h"
#include "gameplay/Firework.h"
#include "gameplay/PoolObject.h"
#include "gameplay/ScreenShaker.h"
#include "gameplay/Tuning.h"
#include "platform/AudioSource.h"
#include "platform/ClipPlayer.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/draw/Sprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace pf {
namespace {

using namespace tuning;

// The preview's own obstacle pictures: plain shapes that act as the game's obstacles do (the same
// acts, lead times and slots), without colliders, since nobody is there to be hit.
constexpr int kOrder = 10;
constexpr Color kMetal{0.8f, 0.82f, 0.88f, 1};
constexpr Color kHot{1, 0.34f, 0.38f, 1};
constexpr Color kHint{1, 0.78f, 0.35f, 0.5f};
constexpr Color kLeaf{0.6f, 0.95f, 0.5f, 1};
constexpr Color kBloom{1, 0.55f, 0.8f, 1};
constexpr Color kGlow{1, 0.9f, 0.45f, 1};

Sprite& Picture(GameObject& o, ShapeKind kind, Vec2 size, Color c, int order = kOrder) {
  auto& s = o.AddComponent<Sprite>(kind, size, c);
  s.sortingOrder = order;
  return s;
}

GameObject& Template(Scene& scene, GameObject& root, const char* kind) {
  GameObject& t = scene.CreateObject(kind, &root);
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

// A clip that times an act: `part` is faint until `warning`, then solid until the end.
Clip Strike(const char* name, const std::string& part, float warning, float length) {
  Clip c(name, length);
  c.Alpha(part, {{0, 0.2f}, {warning - 0.01f, 0.35f}, {warning, 1.0f}, {length, 0.7f}});
  return c;
}

GameObject& Child(Scene& scene, GameObject& parent, const std::string& name, Vec3 at = {}) {
  GameObject& c = scene.CreateObject(name, &parent);
  c.transform().SetLocalPosition(at);
  return c;
}

void BuildKind(Scene& scene, GameObject& root, const std::string& kind) {
  const Vec2 blade{2.4f * kSawRadius, 2.4f * kSawRadius};
  if (kind == "saw") {
    GameObject& t = Template(scene, root, "saw");
    Act(t, ActPattern::kSaw, kSawSpeed, kSawSpin);
    Picture(t, ShapeKind::Star, blade, kMetal).shape.points = 8;
  } else if (kind == "sawchain") {
    GameObject& t = Template(scene, root, "sawchain");
    Act(t, ActPattern::kSawChain, kChainSpeed, kChainSpin);
    const float span = kChainSpacing * static_cast<float>(kChainLinks - 1);
    for (int i = 0; i < kChainLinks; ++i)
      Picture(Child(scene, t, "link" + std::to_string(i), {-span / 2 + kChainSpacing * static_cast<float>(i), 0}),
              ShapeKind::Star, blade, kMetal)
          .shape.points = 6;
  } else if (kind == "spear") {
    GameObject& t = Template(scene, root, "spear");
    // The act waits for this clip, so it comes before the act.
    t.AddComponent<ClipPlayer>().AddClip(Strike("aim", "shaft", kSpearWarning, kSpearWarning));
    Act(t, ActPattern::kSpear, kSpearSpeed).offset = kSpearOffset;
    Picture(Child(scene, t, "shaft"), ShapeKind::Triangle, {4 * kSpearHalfWidth, 2 * kSpearHalfLength}, kHot);
  } else if (kind == "flower") {
    GameObject& t = Template(scene, root, "flower");
    Picture(t, ShapeKind::Star, {0.15f, 0.15f}, Color{1, 0.85f, 0.92f, 0.8f}, kOrder - 1).shape.points = kFlowerPetals;
    Act(t, ActPattern::kFlower, kFlowerSpeed, kFlowerFan);
    for (int i = 0; i < kFlowerPetals; ++i)
      Picture(Child(scene, t, "petal" + std::to_string(i)), ShapeKind::Circle, {2 * kPetalRadius, 2 * kPetalRadius}, kBloom);
  } else if (kind == "worm") {
    GameObject& t = Template(scene, root, "worm");
    Act(t, ActPattern::kWorm, kWormSpeed);
    for (int i = 0; i < kWormSegments; ++i)
      Picture(Child(scene, t, "segment" + std::to_string(i),
                    {kWormSegmentSpacing * (static_cast<float>(i) - (kWormSegments - 1) / 2.0f), 0}),
              ShapeKind::Circle, {2 * kWormSegmentRadius, 2 * kWormSegmentRadius}, kLeaf);
  } else if (kind == "beam") {
    GameObject& t = Template(scene, root, "beam");
    t.AddComponent<ClipPlayer>().AddClip(Strike("fire", "ray", kBeamWarning, kBeamWarning + kBeamActive));
    Act(t, ActPattern::kBox).scale = {1, 1, 0};
    // The slot is on the left edge; the ray reaches across the field.
    Picture(Child(scene, t, "ray", {-kBeamEdgeX, 0}), ShapeKind::Rectangle,
            {2 * kBeamHalfLength, 2 * kBeamHalfWidth}, kHot);
  } else if (kind == "box") {
    GameObject& t = Template(scene, root, "box");
    Clip strike = Strike("strike", "body", kBoxWarning, kBoxWarning + kBoxActive);
    strike.Scale("body", {{0, Vec3{1.5f, 1.5f, 1}}, {kBoxWarning, Vec3::one()}});
    t.AddComponent<ClipPlayer>().AddClip(std::move(strike));
    Act(t, ActPattern::kBox).scale = {kBoxScale.x, kBoxScale.y, 0};
    Picture(Child(scene, t, "body"), ShapeKind::RoundedRectangle, {2 * kBoxHalfSize, 2 * kBoxHalfSize}, kHot)
        .shape.cornerRadius = 0.02f;
  } else if (kind == "explosion") {
    GameObject& t = Template(scene, root, "explosion");
    Clip blast = Strike("blast", "core", kExplosionWarning, kExplosionWarning + kExplosionActive);
    blast.Scale("ring", {{0, Vec3{0.2f, 0.2f, 1}}, {kExplosionWarning, Vec3::one()}});
    t.AddComponent<ClipPlayer>().AddClip(std::move(blast));
    Act(t, ActPattern::kBox).scale = {1, 1, 0};
    const float d = 2 * kExplosionRadius;
    Picture(Child(scene, t, "ring"), ShapeKind::Ring, {d, d}, kHint, kOrder - 1).shape.thickness = 0.1f;
    Picture(Child(scene, t, "core"), ShapeKind::Circle, {d * 0.6f, d * 0.6f}, Color{1, 0.6f, 0.25f, 1});
  } else if (kind == "firework") {
    GameObject& t = Template(scene, root, "firework");
    Picture(t, ShapeKind::Circle, {0.06f, 0.06f}, kGlow);
    t.AddComponent<Bullet>().durarion = kShellFlight;
    auto& burst = t.AddComponent<Firework>();
    burst.count = kSparks;
    burst.max = kBurstRadius;
    burst.SetEnabled(false);  // the shell sets it off when it lands
    GameObject& spark = Child(scene, t, "spark");
    Picture(spark, ShapeKind::Star, {2.5f * kSparkRadius, 2.5f * kSparkRadius}, kGlow);
    spark.SetActive(false);
  }
}

std::vector<Vec3> Row(float y, float halfWidth, int count) {
  std::vector<Vec3> out;
  for (int i = 0; i < count; ++i)
    out.push_back({-halfWidth + 2 * halfWidth * static_cast<float>(i) / static_cast<float>(count - 1), y});
  return out;
}

std::vector<Vec3> Rows(const std::vector<float>& ys, float halfWidth, int count) {
  std::vector<Vec3> out;
  for (float y : ys)
    for (Vec3 p : Row(y, halfWidth, count)) out.push_back(p);
  return out;
}

std::vector<Vec3> Grid(float halfWidth, float halfHeight, int columns, int rows) {
  std::vector<float> ys;
  for (int r = 0; r < rows; ++r) ys.push_back(-halfHeight + 2 * halfHeight * static_cast<float>(r) / static_cast<float>(rows - 1));
  return Rows(ys, halfWidth, columns);
}

struct Layout {
  std::vector<Vec3> slots;
  float delay = 0;
};

Layout LayoutOf(const std::string& kind) {
  if (kind == "saw") return {Row(kTopRowY, kTopRowHalfWidth, kTopRowSlots), kSawDelay};
  if (kind == "sawchain") return {Row(kTopRowY, kTopRowHalfWidth, kTopRowSlots), kChainDelay};
  if (kind == "spear") return {Row(kSpearRowY, kTopRowHalfWidth, kTopRowSlots), kSpearDelay};
  if (kind == "flower") return {Rows({kFlowerRows.begin(), kFlowerRows.end()}, kFlowerHalfWidth, kFlowerColumns), kFlowerDelay};
  if (kind == "worm") {
    Layout l{{}, kWormDelay};
    for (Vec2 lane : kWormLanes) l.slots.push_back(lane);
    return l;
  }
  if (kind == "beam") {
    Layout l{{}, kBeamDelay};
    for (float y : kBeamLanes) l.slots.push_back({kBeamEdgeX, y});
    return l;
  }
  if (kind == "box") return {Grid(kFieldHalfWidth, kFieldHalfHeight, kFieldColumns, kFieldRows), kBoxDelay};
  if (kind == "explosion") {
    const float dx = kFieldHalfWidth / static_cast<float>(kFieldColumns - 1);
    const float dy = kFieldHalfHeight / static_cast<float>(kFieldRows - 1);
    return {Grid(kFieldHalfWidth - dx, kFieldHalfHeight - dy, kFieldColumns - 1, kFieldRows - 1), kExplosionDelay};
  }
  if (kind == "firework")
    return {Rows({kFireworkRows.begin(), kFireworkRows.end()}, kFireworkHalfWidth, kFireworkColumns), kFireworkDelay};
  return {};
}

// The field: the game's 16:9 play area and the spawn point, on the object the shaker moves.
ScreenShaker& BuildField(Scene& scene) {
  GameObject& field = scene.CreateObject("Field");
  auto& frame = Picture(field, ShapeKind::Line, {1, 1}, Color{1, 1, 1, 0.12f}, 0);
  frame.shape.vertices = {{-1.78f, -1}, {1.78f, -1}, {1.78f, 1}, {-1.78f, 1}};
  frame.shape.closed = true;
  frame.shape.thickness = 0.006f;
  Picture(Child(scene, field, "origin x"), ShapeKind::Rectangle, {0.1f, 0.006f}, Color{1, 1, 1, 0.35f}, 0);
  Picture(Child(scene, field, "origin y"), ShapeKind::Rectangle, {0.006f, 0.1f}, Color{1, 1, 1, 0.35f}, 0);
  auto& shaker = field.AddComponent<ScreenShaker>();
  shaker.duration = kShakeDuration;
  shaker.amount = kShakeAmount;
  shaker.SetEnabled(false);
  return shaker;
}

Text& Label(Scene& scene, GameObject& parent, const char* name, std::string text, float size, TextAnchor alignment) {
  GameObject& o = scene.CreateObject(name, &parent);
  auto& t = o.AddComponent<Text>(std::move(text), size, Color{1, 1, 1, 0.85f});
  t.alignment = alignment;
  t.wrap = false;
  t.raycastTarget = false;
  return t;
}

}  // namespace

void BuildPreviewScene(Scene& scene, const PreviewOptions& options) {
  scene.CreateObject("Main Camera");

  auto& generator = scene.CreateObject("Generator").AddComponent<SongController>();
  generator.threshold = options.threshold;
  generator.size = options.size;
  generator.spectrumSampleSize = options.spectrumSampleSize;

  GameObject& previewObject = scene.CreateObject("MissionPreview");
  previewObject.AddComponent<AudioSource>();  // the first song
  previewObject.AddComponent<AudioSource>();  // a mashup's second song
  auto& preview = previewObject.AddComponent<MissionPreview>();
  preview.firstName = options.song;
  preview.secondName = options.mix;
  preview.startRate = options.start;
  preview.patternConfig = kPatternConfig;  // z = 3: each section takes the next three kinds
  preview.rateThreshold = kRateThreshold;
  preview.screenShaker.reset(&BuildField(scene));

  // Templates wait under an inactive root; the pools copy them to the scene root.
  GameObject& templates = scene.CreateObject("Obstacles");
  templates.SetActive(false);
  GameObject& slotRoot = scene.CreateObject("Slots");
  for (const char* kindName : kKinds) {
    const std::string kind = kindName;
    BuildKind(scene, templates, kind);
    GameObject* tmpl = templates.Find(kind);
    tmpl->SetActive(false);  // so that copies start inactive and act only once placed
    Layout layout = LayoutOf(kind);
    GameObject& slots = scene.CreateObject(kind, &slotRoot);
    for (size_t i = 0; i < layout.slots.size(); ++i)
      scene.CreateObject(std::to_string(i), &slots).transform().SetPosition(layout.slots[i]);
    Pattern pool;
    pool.prefab.reset(tmpl->GetComponent<PoolObject>());
    pool.positions.reset(&slots);
    pool.delay = layout.delay;
    preview.patterns.push_back(std::move(pool));
  }

  GameObject& canvas = scene.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  std::string title = options.mix.empty() ? options.song : options.song + "  +  " + options.mix;
  Text& titleText = Label(scene, canvas, "title",
                          fmt::format("{}\nregenerated level, from {:.0f} %", title, options.start * 100), 30,
                          TextAnchor::UpperLeft);
  titleText.gameObject().AddComponent<RectTransform>().Place({0, 1}, {30, -24}, {1000, 90}, {0, 1});
  titleText.bold = true;
  Text& help = Label(scene, canvas, "help", "Left/Right: seek 5 s    Space/P: pause    R: restart    Esc: quit", 22,
                     TextAnchor::UpperRight);
  help.gameObject().AddComponent<RectTransform>().Place({1, 1}, {-30, -28}, {1000, 40}, {1, 1});

  GameObject& bar = scene.CreateObject("songBar", &canvas);
  bar.AddComponent<RectTransform>().Place({0.5f, 0}, {0, 112}, {1600, 10}, {0.5f, 0});
  auto& fill = bar.AddComponent<Image>(Color{1, 1, 1, 0.8f});
  // Filled from the right: the bar's left end stays over the timeline's playhead.
  fill.Filled(Image::FillMethod::Horizontal, 1, 1);
  fill.raycastTarget = false;
  preview.progress.reset(&fill);

  GameObject& strip = scene.CreateObject("timeline", &canvas);
  strip.AddComponent<RectTransform>().Place({0.5f, 0}, {0, 24}, {1600, 80}, {0.5f, 0});
  auto& backdrop = strip.AddComponent<Image>(Color{0.04f, 0.05f, 0.1f, 0.8f});
  backdrop.raycastTarget = false;
  strip.AddComponent<PreviewTimeline>().preview.reset(&preview);

  scene.CreateObject("Controls").AddComponent<PreviewControls>().preview.reset(&preview);
}

void RegisterPreviewScene(Engine& engine, PreviewOptions options) {
  engine.RegisterScene(kPreviewScene, [options](Scene& scene) { BuildPreviewScene(scene, options); });
}

void PreviewControls::OnFrame() {
  if (Input::GetKeyDown(Key::Escape)) Engine::Get().Quit(0);
  MissionPreview* p = preview.get();
  if (!p) return;
  if (Input::GetKeyDown(Key::Left)) p->SeekBy(-kSeekSeconds);
  if (Input::GetKeyDown(Key::Right)) p->SeekBy(kSeekSeconds);
  if (Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::P)) p->SetPaused(!p->paused());
  if (Input::GetKeyDown(Key::R)) p->Restart();
}

}  // namespace pf
