#pragma once
// Routes the pointer to the canvases once per frame, before the components' frame steps.
//
// A press goes to the topmost element that catches the pointer (last drawn first, canvases in
// reverse drawing order), and from it to the nearest button and scroll view at or above it.
// A button is clicked when the pointer goes up over the same button it went down on, unless
// the press became a drag of a scroll view first (the pointer moved dragThreshold pixels).
// Wheel steps go to the scroll view under the pointer.
#include "platform/Math.h"

namespace pf {

class Button;
class Graphic;
class GameObject;
class ScrollView;

class UiEvents {
 public:
  // Hooks the running engine once; canvases call it when they are enabled.
  static void Ensure();

  // The topmost element under a screen pixel (origin bottom-left), or nullptr.
  static Graphic* Pick(Vec2 pixels);

  // The press in progress, if it landed on a button.
  static Button* pressedButton();
  // The press has not turned into a drag and can still click.
  static bool pressCanClick();
  static bool ClickedThisFrame(const Button& b);
  // The scroll view that the press in progress drags, once it is a drag.
  static ScrollView* draggedScrollView();
  // The scroll view the press landed in (dragging or not).
  static ScrollView* pressedScrollView();
  static Vec2 pressPosition();
  // Wheel steps aimed at this scroll view this frame.
  static float WheelFor(const ScrollView& s);
  // Pixels the pointer must travel before a press becomes a drag (1% of the screen height).
  static float dragThreshold();
};

}  // namespace pf
