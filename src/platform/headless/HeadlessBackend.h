#pragma once
// No window, no sound device: fixed frame steps, a settable screen size and a scripted pointer.
#include <vector>

#include "platform/Backend.h"
#include "platform/Input.h"

namespace pf {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(float step = 0.01f, int width = 1280, int height = 720)
      : step_(step), width_(width), height_(height) {}

  bool headless() const override { return true; }
  bool PollInput(InputState& input) override;
  float FrameStep() override { return step_; }
  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }

  void SetStep(float step) { step_ = step; }
  void SetScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  // Scripted pointer, applied at the next frame's input phase.
  void PointerDown(Vec2 pixels);
  void PointerMove(Vec2 pixels);
  void PointerUp();
  void PressKey(Key key) { keys_.push_back(key); }
  void Scroll(float steps) { wheel_ += steps; }
  bool pointerHeld() const { return held_; }
  Vec2 pointerPosition() const { return position_; }
  void RequestQuit() { quit_ = true; }

 private:
  float step_;
  int width_, height_;
  bool held_ = false;
  bool down_ = false, up_ = false;
  Vec2 position_, lastPosition_;
  std::vector<Key> keys_;
  float wheel_ = 0;
  bool quit_ = false;
};

}  // namespace pf
