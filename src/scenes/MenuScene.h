#pragma once
// The menu scene "MainMenu" as data: the song list in a scroll view, the mode switch with the two
// mashup slots and the mashup button, the wallet displays, the quests, the offer popup, the
// toast and the reward animation, and the fade that leads to a play. See docs/menu.md.
namespace pf {

class Scene;

void BuildMenuScene(Scene& scene);

}  // namespace pf
