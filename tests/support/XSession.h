#pragma once
// A virtual X display of our own (Xvfb), a pointer and keyboard driven through its test extension
// as a person's would be, and the game started on it as a user starts it, its log read live.
// Built only into the window tests (test_sdl_*); X itself is loaded at run time, not linked.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Math.h"

namespace pf::test {

// Xvfb on a display number it picks itself, 1280x720 by default, stopped with the object.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 720);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

 private:
  void Stop();
  pid_t pid_ = -1;
  std::string display_;
  std::string why_;
};

// Input through the X test extension (libX11 and libXtst, loaded at run time): the events reach
// the game exactly as a real mouse's and keyboard's do. Positions are screen pixels, y down.
class FakeInput {
 public:
  explicit FakeInput(const std::string& display);
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  bool ok() const { return display_ != nullptr; }
  const std::string& why() const { return why_; }

  void MoveTo(int x, int y);
  void Button(bool down);
  void PressReturn();
  // A drag with the left button from `from` to `to`, in steps over `seconds`.
  void Drag(Vec2 from, Vec2 to, double seconds, int steps = 30);

 private:
  void Flush();
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  std::string why_;
  // The few entry points used, looked up by name.
  int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
  int (*button_)(void*, unsigned int, int, unsigned long) = nullptr;
  int (*key_)(void*, unsigned int, int, unsigned long) = nullptr;
  unsigned char (*keycode_)(void*, unsigned long) = nullptr;
  int (*sync_)(void*, int) = nullptr;
  int (*close_)(void*) = nullptr;
};

// A program run as a child with its output read line by line as it comes.
class LiveProcess {
 public:
  LiveProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  // Waits until a line (stdout or stderr) contains `text`; false on time-out or exit first.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout);
  // Asks the program to quit (SIGTERM) unless it has ended already.
  void Terminate();
  // Waits for the end; the exit status, or -1 after the time-out (the program is then killed).
  int Wait(std::chrono::milliseconds timeout);
  std::string out() const;  // stdout so far
  std::string all() const;  // both streams so far, in arrival order

 private:
  void Read(int fd, bool isOut);
  pid_t pid_ = -1;
  std::thread outReader_, errReader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string out_, all_;
  int openStreams_ = 2;
  int status_ = -1;
  bool exited_ = false;
};

}  // namespace pf::test
