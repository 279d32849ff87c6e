#pragma once
// What the engine needs from a platform: frames, input, drawing, pacing. The SDL backend opens a
// window with sound; the headless one steps fixed frames for tests and scripted runs.
#include <string>

namespace pf {

class Engine;
struct InputState;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const = 0;
  // Fills this frame's input; returns false when the user asked to quit.
  virtual bool PollInput(InputState& input) = 0;
  // Length of the frame about to run, in seconds.
  virtual float FrameStep() = 0;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  virtual void Render(Engine& engine) {}
  // Called after a frame: waits as needed to hold the target frame rate.
  virtual void EndFrame(int targetFrameRate) {}
  // Captures the last drawn frame to a JPEG file `scale` times the screen's width and height;
  // false when there is nothing to capture.
  virtual bool CaptureScreen(const std::string& path, int scale) { return false; }
  virtual void OpenUrl(const std::string& url) {}
};

}  // namespace pf
