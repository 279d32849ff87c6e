#pragma once
// Scene building for the play scene's player side: the character with its children and the
// scene objects it looks up by name, the interface it shows on ("Canvas"), the letter item, the
// goal, the result screen and the screen shaker. The play scene's builder calls these.
#include "platform/Math.h"

namespace pf {

class Character;
class GameObject;
class Goal;
class Image;
class Item;
class ResultScreen;
class Scene;
class ScreenShaker;
class Text;

// The character "Player" at the start point: first child "Square" (the body, with the clips
// "dashSprite", "damage", "end", "resurrect", and "Square/mask" and "Square/eyes", which carries
// the run animation), second child "Shield" (its default clip is the protection after a hit), a
// box trigger collider that the intro switches on, and the clips "startMove" and "endMove". Also
// the scene objects "dash" (the dash effect, whose clip length is the dash's protection) and
// "damage" (the hit burst).
Character& BuildPlayer(Scene& scene);

// The interface root "Canvas": "Canvas/health" with five icons, the intro panel, the play-phase
// group with the score texts and the song bar, and the download bar.
struct Hud {
  GameObject* canvas = nullptr;
  GameObject* actionPhase = nullptr;  // score, last change, song bar
  GameObject* intro = nullptr;        // filled by the character's intro
  Text* scoreTxt = nullptr;           // its object has a clip player (default: a pop)
  Text* subScoreTxt = nullptr;
  Image* progress = nullptr;          // the song bar
  Image* downloadProgress = nullptr;  // the download bar
};
Hud BuildHud(Scene& scene);

// The letter item "Item" with its countdown: hidden at first, it shows after the countdown.
// Its clips call Idle and switch its collider on while shown and off while hidden.
Item& BuildItem(Scene& scene);

// The goal "Goal" with two seals. Its appearing clip (the default) calls Idle, which switches
// the collider on; its "finish" clip calls Finish at its end.
Goal& BuildGoal(Scene& scene);

// The result screen "result" on `canvas` (the Hud's), hidden until its Load.
ResultScreen& BuildResultScreen(Scene& scene, GameObject& canvas);

// The screen shaker on the controller's object, at rest until a shake is asked for.
ScreenShaker& AddShaker(GameObject& controller);

}  // namespace pf
