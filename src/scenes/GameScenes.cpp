#include "scenes/GameScenes.h"

#include "platform/Engine.h"

namespace pf {

void RegisterGameScenes(Engine& engine) {
  engine.RegisterScene("SampleScene", [](Scene& scene) { scene.CreateObject("Main Camera"); });
  engine.RegisterScene("MainMenu", [](Scene& scene) { scene.CreateObject("Main Camera"); });
}

}  // namespace pf
