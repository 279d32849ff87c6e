#include "support/XSession.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cmath>
#include <cstring>

#include "support/TestSupport.h"

namespace pf::test {

namespace {

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

constexpr unsigned long kReturnKeysym = 0xff0d;

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    why_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    why_ = "no pipe for Xvfb's display number";
    return;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // Xvfb keeps only the end it writes to
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
  ::close(fds[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not start";
    Stop();
    return;
  }
  display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

FakeInput::FakeInput(const std::string& display) {
  x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  xtst_ = x11_ ? ::dlopen("libXtst.so.6", RTLD_NOW) : nullptr;
  if (!xtst_) {
    why_ = "libX11 or libXtst cannot be loaded";
    return;
  }
  auto open = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11_, "XOpenDisplay"));
  motion_ = reinterpret_cast<decltype(motion_)>(::dlsym(xtst_, "XTestFakeMotionEvent"));
  button_ = reinterpret_cast<decltype(button_)>(::dlsym(xtst_, "XTestFakeButtonEvent"));
  key_ = reinterpret_cast<decltype(key_)>(::dlsym(xtst_, "XTestFakeKeyEvent"));
  keycode_ = reinterpret_cast<decltype(keycode_)>(::dlsym(x11_, "XKeysymToKeycode"));
  sync_ = reinterpret_cast<decltype(sync_)>(::dlsym(x11_, "XSync"));
  close_ = reinterpret_cast<decltype(close_)>(::dlsym(x11_, "XCloseDisplay"));
  if (!open || !motion_ || !button_ || !key_ || !keycode_ || !sync_ || !close_) {
    why_ = "the X test extension's functions are missing";
    return;
  }
  display_ = open(display.c_str());
  if (!display_) why_ = "cannot connect to " + display;
}

FakeInput::~FakeInput() {
  if (display_) close_(display_);
  // The libraries stay loaded: Xlib keeps callbacks registered for the life of the process.
}

void FakeInput::Flush() { sync_(display_, 0); }

void FakeInput::MoveTo(int x, int y) {
  motion_(display_, -1, x, y, 0);
  Flush();
}

void FakeInput::Button(bool down) {
  button_(display_, 1, down ? 1 : 0, 0);
  Flush();
}

void FakeInput::PressReturn() {
  unsigned int code = keycode_(display_, kReturnKeysym);
  key_(display_, code, 1, 0);
  Flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  key_(display_, code, 0, 0);
  Flush();
}

void FakeInput::Drag(Vec2 from, Vec2 to, double seconds, int steps) {
  MoveTo(static_cast<int>(from.x), static_cast<int>(from.y));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  Button(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  for (int i = 1; i <= steps; ++i) {
    Vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
    MoveTo(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / steps));
  }
  // Held still a moment, so that the character catches up before the finger lifts.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Button(false);
}

LiveProcess::LiveProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = Spawn(argv, {out[1], err[1], "", env});
  ::close(out[1]);
  ::close(err[1]);
  outReader_ = std::thread([this, fd = out[0]] { Read(fd, true); });
  errReader_ = std::thread([this, fd = err[0]] { Read(fd, false); });
}

LiveProcess::~LiveProcess() {
  if (pid_ > 0 && Wait(std::chrono::milliseconds(0)) == -1) {
    Terminate();
    Wait(std::chrono::seconds(10));
  }
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

void LiveProcess::Read(int fd, bool isOut) {
  std::string partial;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mutex_);
    for (ssize_t i = 0; i < n; ++i) {
      if (isOut) out_ += buf[i];
      all_ += buf[i];
      if (buf[i] == '\n') {
        lines_.push_back(partial);
        partial.clear();
      } else {
        partial += buf[i];
      }
    }
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!partial.empty()) lines_.push_back(partial);
  --openStreams_;
  changed_.notify_all();
}

bool LiveProcess::WaitForLine(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t checked = 0;
  bool found = false;
  changed_.wait_for(lock, timeout, [&] {
    for (; checked < lines_.size(); ++checked)
      if (lines_[checked].find(text) != std::string::npos) return found = true;
    return openStreams_ == 0;
  });
  return found;
}

void LiveProcess::Terminate() {
  if (pid_ > 0 && !exited_) ::kill(pid_, SIGTERM);
}

int LiveProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (exited_) return status_;
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (timeout.count() > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    status_ = -1;
  }
  return -1;
}

std::string LiveProcess::out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string LiveProcess::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return all_;
}

}  // namespace pf::test
