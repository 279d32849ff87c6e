#pragma once
// The play scene's driver objects: the revive offer's panel and the object that decides what the
// scene does when it starts (the tutorial at start-up, the chosen level from the menu, or a
// named song from the command line).
namespace pf {

class Scene;
class GameManager;
struct Hud;

void BuildPlayDriver(Scene& scene, const Hud& hud, GameManager& gm);

}  // namespace pf
