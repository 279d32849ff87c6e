#pragma once
// The game's scenes: "SampleScene" (play, first at every start) and "MainMenu".
namespace pf {
class Engine;
void RegisterGameScenes(Engine& engine);
}  // namespace pf
