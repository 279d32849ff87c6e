#pragma once
// The play scene "SampleScene" as data: the controller with its nine obstacle pools, the
// obstacle templates and their slots, the player rig, the letter item, the goal, the interface,
// the result screen, the revive offer and the driver that starts a named song.
namespace pf {

class Scene;

void BuildPlayScene(Scene& scene);

}  // namespace pf
