#pragma once
// The preview's parts without the generator: a preview on an object with two audio players and
// pools named as the test asks, whose level the test sets itself.
#include <memory>
#include <string>
#include <vector>

#include "gameplay/ActPattern.h"
#include "gameplay/PoolObject.h"
#include "gameplay/ScreenShaker.h"
#include "platform/audio/AudioDecoder.h"
#include "preview/PreviewFixture.h"

namespace pf::test {

// The preview with its first run left out (there is no generator here) and every delayed
// "Shake" counted with the frame it came in.
class PartsPreview : public MissionPreview {
 public:
  std::vector<int64_t> shakeFrames;
  bool CallMethod(std::string_view method) override {
    if (method == "Shake") shakeFrames.push_back(Engine::Get().frameCount());
    return MissionPreview::CallMethod(method);
  }

 protected:
  Task<> OnFirstRun() override { co_return; }
};

struct Parts {
  PartsPreview* preview = nullptr;
  ScreenShaker* shaker = nullptr;
  std::vector<GameObject*> slots;  // per pool
};

// Pool i is named kinds[i], has lead time 0.1 * (i + 1) and `slotCount` slots in a row at y = 0.
// With `fall` above 0 the templates act: a saw falling at `fall` units per second.
inline Parts BuildParts(Scene& s, const std::vector<std::string>& kinds, int slotCount = 8, float fall = 0) {
  Parts parts;
  GameObject& o = s.CreateObject("MissionPreview");
  o.AddComponent<AudioSource>();
  o.AddComponent<AudioSource>();
  auto& p = o.AddComponent<PartsPreview>();
  p.patternConfig = {1.5f, 3, 3};
  p.rateThreshold = {0.4f, 0.3f, 0.7f};
  GameObject& field = s.CreateObject("Field");
  parts.shaker = &field.AddComponent<ScreenShaker>();
  parts.shaker->SetEnabled(false);
  p.screenShaker.reset(parts.shaker);
  GameObject& templates = s.CreateObject("Obstacles");
  templates.SetActive(false);
  for (size_t i = 0; i < kinds.size(); ++i) {
    GameObject& t = s.CreateObject(kinds[i], &templates);
    t.AddComponent<PoolObject>();
    if (fall > 0) {
      auto& act = t.AddComponent<ActPattern>();
      act.type = ActPattern::kSaw;
      act.speed = {0, -fall, 0};
    }
    t.SetActive(false);
    GameObject& slots = s.CreateObject(kinds[i] + " slots");
    for (int k = 0; k < slotCount; ++k)
      s.CreateObject(std::to_string(k), &slots).transform().SetPosition({0.1f * static_cast<float>(k), 0, 0});
    Pattern pool;
    pool.prefab.reset(t.GetComponent<PoolObject>());
    pool.positions.reset(&slots);
    pool.delay = 0.1f * static_cast<float>(i + 1);
    p.patterns.push_back(std::move(pool));
    parts.slots.push_back(&slots);
  }
  p.SetEnabled(false);
  parts.preview = &p;
  return parts;
}

// Commands at times 1, 2, 3, ... with the given rates.
inline Mission Level(const std::vector<float>& rates, std::vector<int32_t> jumps) {
  std::vector<Command> cmds;
  for (size_t i = 0; i < rates.size(); ++i) cmds.push_back({static_cast<float>(i + 1), rates[i], std::nullopt});
  return Mission(std::move(jumps), std::move(cmds));
}

// A real song's audio, decoded once.
inline AudioClipPtr SongClip() {
  static AudioClipPtr clip =
      AudioDecoder::DecodeFile(std::string(PF_SOURCE_DIR) + "/assets/songs/" + kCanon + ".mp3", kCanon);
  return clip;
}

}  // namespace pf::test
