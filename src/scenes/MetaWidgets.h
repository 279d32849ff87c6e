#pragma once
// Scene building for the widgets of the wallet, the quests and the offers: the energy and coin
// displays, the quest markers and the quest popup, the notification toast, the reward animation
// with its coin sprites, and the offer popup. Each builder puts its widget on `canvas` (an object
// with a Canvas; nullptr: a canvas of their own, "MetaCanvas", drawn over the scene's others)
// and returns its component.
//
// The canvas draws its children in order, so build the overlays last and in this order: the
// displays and markers, then the reward animation, the toast, the quest popup and the popup.
// BuildMetaWidgets does all of it.
//
// Default places (canvas units, 1080 high): the displays and markers sit in a 150-unit header
// row, right-aligned (quests, energy, coins); the toast hangs just below it in the middle; the
// coins of the reward fly from the right half of the screen into the coin display's icon. A
// scene that moves the coin display moves the reward's `end` with it (both are anchored to the
// canvas's top-right corner).
#include "platform/Math.h"

namespace pf {

class Coin;
class Energy;
class GameObject;
class Notification;
class Popup;
class QuestNotify;
class QuestPopup;
class Reward;
class Scene;

// The energy display: bolt, number, ten segments, refill clock with the time left, and the link
// button ("fb") shown at full energy, which opens the address of the link_url setting.
Energy& BuildEnergyDisplay(Scene& scene, GameObject* canvas);
// The coin display: a coin and the balance.
Coin& BuildCoinDisplay(Scene& scene, GameObject* canvas);
// Three quest markers (a star and a bar each) on a button that opens the quest popup.
QuestNotify& BuildQuestMarkers(Scene& scene, GameObject* canvas);
// The quest popup "QuestPopup": a dimmed screen and a card with three rows and a close button.
QuestPopup& BuildQuestPopup(Scene& scene, GameObject* canvas);
// The notification toast "Notification".
Notification& BuildNotification(Scene& scene, GameObject* canvas);
// The reward animation "Reward" with `coins` coin sprites, then "begin" and "end".
Reward& BuildRewardAnimation(Scene& scene, GameObject* canvas, int coins = 10);
// The offer popup "Popup": a dimmed screen and a card with the text, the confirm button (with a
// coin icon) and the refuse button.
Popup& BuildPopup(Scene& scene, GameObject* canvas);

struct MetaWidgets {
  Energy* energy = nullptr;
  Coin* coin = nullptr;
  QuestNotify* quests = nullptr;
  Reward* reward = nullptr;
  Notification* notification = nullptr;
  QuestPopup* questPopup = nullptr;
  Popup* popup = nullptr;
};
// All of the above, in drawing order.
MetaWidgets BuildMetaWidgets(Scene& scene, GameObject* canvas);

// Where the reward's coins land: the coin display's icon, from the canvas's top-right corner.
inline constexpr Vec2 kCoinIconFromTopRight{-250, -75};

}  // namespace pf
