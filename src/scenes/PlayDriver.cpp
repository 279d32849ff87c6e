#include "scenes/PlayDriver.h"

#include "gameplay/GameManager.h"
#include "gameplay/PlaySession.h"
#include "platform/Scene.h"
#include "scenes/PlayerRig.h"

namespace pf {
namespace {

// Stands in for the revive offer until it gets its panel and advert: it declines at once, so a
// first loss goes on to the results.
class Revive : public Behaviour<Revive> {
 protected:
  Task<> OnFirstRun() override {
    if (GameManager::instance) GameManager::instance->GameOver();
    co_return;
  }
};

}  // namespace

void BuildPlayDriver(Scene& scene, const Hud& hud, GameManager& gm) {
  GameObject& revive = scene.CreateObject("revive", hud.canvas);
  revive.AddComponent<Revive>();
  revive.SetActive(false);
  gm.revivePopup.reset(&revive);

  scene.CreateObject("PlaySession").AddComponent<PlaySession>();
}

}  // namespace pf
