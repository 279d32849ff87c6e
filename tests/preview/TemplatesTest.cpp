// The preview shows the game's own obstacles: each of its pools holds the template, slots and lead
// time the play scene builds for that kind, with and without reduced motion.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "gameplay/PoolObject.h"
#include "gameplay/Tuning.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/Settings.h"
#include "preview/PreviewFixture.h"
#include "scenes/ObstacleTemplates.h"

namespace pf::test {
namespace {

std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
  return buf;
}

std::string Numbers(Vec3 v) { return Number(v.x) + "," + Number(v.y) + "," + Number(v.z); }

std::string TypeName(const Component& c) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string out = status == 0 ? name : typeid(c).name();
  std::free(name);
  return out;
}

// One line per object, depth first: its path, active flag, placement, components by type and the
// default clip of a clip player (name, length, tracks and events). The root's own active flag is
// left out: the pools switch their templates off.
void Outline(const GameObject& o, const std::string& path, std::string& out, bool root = true) {
  out += path + (root || o.activeSelf() ? "" : " (off)") + " @" + Numbers(o.transform().localPosition()) + " x" +
         Numbers(o.transform().localScale()) + " r" + Numbers(o.transform().localEulerAngles()) + " :";
  for (const auto& owned : o.components()) {
    const Component& c = *owned;
    out += " " + TypeName(c) + (c.enabled() ? "" : "(off)");
    if (const auto* clips = dynamic_cast<const ClipPlayer*>(&c)) {
      out += "{" + std::to_string(clips->clipCount()) + " " + clips->defaultClip();
      if (const Clip* clip = clips->GetClip(clips->defaultClip())) {
        out += " " + Number(clip->length) + (clip->loop ? " loop" : "");
        for (const auto& t : clip->tracks)
          out += " " + t.path + "/" + std::to_string(static_cast<int>(t.property)) + "#" + std::to_string(t.keys.size());
        for (const auto& e : clip->events) out += " " + e.method + "@" + Number(e.time);
      }
      out += "}";
    }
  }
  out += "\n";
  for (const auto& child : o.children()) Outline(*child, path + "/" + child->name(), out, false);
}

std::string Outline(const GameObject& o) {
  std::string out;
  Outline(o, o.name(), out);
  return out;
}

TEST(PreviewTemplates, EveryPoolHoldsTheGamesTemplateSlotsAndLeadTime) {
  for (const bool reducedMotion : {false, true}) {
    SCOPED_TRACE(reducedMotion ? "reduced motion" : "full motion");
    PreviewWorld world;
    if (reducedMotion) Settings::Set("reduced_motion", "1");
    GameObject* reference = nullptr;
    GameObject* referenceSlots = nullptr;
    PreviewOptions options;
    options.song = kCanon;
    world.Load([&](Scene& s) {
      BuildPreviewScene(s, options);
      // What the play scene builds for each kind, next to it and as inactive as its templates.
      reference = &s.CreateObject("Reference");
      reference->SetActive(false);
      referenceSlots = &s.CreateObject("Reference slots", reference);
      for (const char* kind : tuning::kKinds) {
        BuildTemplate(s, *reference, kind, !reducedMotion);
        Slots(s, *referenceSlots, kind, SlotsOf(kind));
      }
    });
    Settings::Clear("reduced_motion");

    const MissionPreview* preview = MissionPreview::instance;
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->patterns.size(), tuning::kKinds.size());
    for (size_t i = 0; i < tuning::kKinds.size(); ++i) {
      const std::string kind = tuning::kKinds[i];
      SCOPED_TRACE(kind);
      const Pattern& pool = preview->patterns[i];
      const GameObject* game = reference->Find(kind);
      ASSERT_NE(game, nullptr);
      ASSERT_TRUE(pool.prefab && pool.positions);
      EXPECT_EQ(Outline(pool.prefab->gameObject()), Outline(*game));
      EXPECT_EQ(Outline(*pool.positions), Outline(*referenceSlots->Find(kind)));
      EXPECT_FLOAT_EQ(pool.delay, DelayOf(kind));
    }
  }
}

}  // namespace
}  // namespace pf::test
