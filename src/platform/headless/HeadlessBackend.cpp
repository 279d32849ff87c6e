/*
 * Latches scripted pointer and key calls until PollInput copies them into one frame's input and
 * clears them, while the held state and position carry over.
 */
#include "platform/headless/HeadlessBackend.h"

namespace pf {

void HeadlessBackend::PointerDown(Vec2 pixels) {
  position_ = pixels;
  // Matching both positions keeps the jump to the press point out of the frame's delta.
  lastPosition_ = pixels;
  held_ = true;
  down_ = true;
}

void HeadlessBackend::PointerMove(Vec2 pixels) { position_ = pixels; }

void HeadlessBackend::PointerUp() {
  held_ = false;
  up_ = true;
}

bool HeadlessBackend::PollInput(InputState& input) {
  input.pointerDown = down_;
  input.pointerUp = up_;
  input.pointerHeld = held_;
  input.pointerDelta = position_ - lastPosition_;
  input.pointerPosition = position_;
  input.keysDown = std::move(keys_);
  input.wheel = wheel_;
  keys_.clear();
  wheel_ = 0;
  down_ = up_ = false;
  lastPosition_ = position_;
  return !quit_;
}

}  // namespace pf
