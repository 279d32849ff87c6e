// The whole loop in a real window on a virtual X display: the game walks it by itself
// (`--autoplay tour`), its pointer going through the window's mouse events, and captures each
// screen on the way. Set PULSEFIELD_SCREENSHOT_DIR to keep the pictures for a look.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace pf {
namespace {

// An Xvfb server of our own for the life of the object, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const std::string xvfb = Find("Xvfb");
    if (xvfb.empty()) {
      why_ = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      why_ = "no pipe for Xvfb's display number";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number once it takes connections.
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
  ~VirtualDisplay() { Stop(); }

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

 private:
  static std::string Find(const std::string& program) {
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
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
  std::string why_;
};

// A picture as it was captured: its size and how many different colours (in coarse steps) it
// holds, so that a blank or a one-colour screen stands out.
struct Picture {
  int width = 0, height = 0;
  size_t colours = 0;
};

Picture Look(const std::string& path) {
  Picture p;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return p;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) return p;
  p.width = rgb->w;
  p.height = rgb->h;
  std::set<int> seen;
  const auto* pixels = static_cast<const uint8_t*>(rgb->pixels);
  for (int y = 0; y < rgb->h; y += 4)
    for (int x = 0; x < rgb->w; x += 4) {
      const uint8_t* px = pixels + y * rgb->pitch + x * 3;
      seen.insert((px[0] / 32) * 64 + (px[1] / 32) * 8 + px[2] / 32);
    }
  p.colours = seen.size();
  SDL_FreeSurface(rgb);
  return p;
}

TEST(SdlLoopTest, TheLoopRunsInAWindowAndEveryScreenOnTheWayIsCaptured) {
  VirtualDisplay x;
  if (!x.ok()) GTEST_SKIP() << "no X server for the window: " << x.why();

  test::TempDir save, shots;
  const char* keep = std::getenv("PULSEFIELD_SCREENSHOT_DIR");
  const std::string folder = keep && *keep ? keep : shots.path();
  const std::vector<std::string> env = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                        "PULSEFIELD_ADS_SECONDS=3", "PULSEFIELD_ADS_SKIP_AFTER=1.5"};
  // It dodges for a while (its drags become the window's mouse motion), then stands still to lose.
  auto run = test::Run({test::Program("pulsefield"), "--autoplay", "tour", "--watch-offer", "--dodge-first", "8",
                        "--screenshots", folder, "--fixed-step", "0.01", "--width", "1280", "--height", "720",
                        "--data-dir", save.path()},
                       "", env);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string line = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
  line = line.substr(line.find_last_of('\n') == std::string::npos ? 0 : line.find_last_of('\n') + 1);
  const auto report = nlohmann::json::parse(line);
  EXPECT_TRUE(report["handShown"].get<bool>());
  EXPECT_TRUE(report["revived"].get<bool>());
  EXPECT_EQ(report["coins"], report["stored"]);

  // Every screen of the walk, in its order.
  std::vector<std::string> names;
  for (const auto& s : report["screenshots"]) names.push_back(s.get<std::string>());
  const std::vector<std::string> expected = {
      "01-tutorial.jpg", "02-menu.jpg",   "03-offer.jpg",         "04-advert-offer.jpg", "05-reward-offer.jpg",
      "06-play.jpg",     "07-revive.jpg", "08-advert-revive.jpg", "09-results.jpg"};
  ASSERT_GE(names.size(), expected.size()) << line;
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(expected.size())), expected);

  ASSERT_EQ(IMG_Init(IMG_INIT_JPG) & IMG_INIT_JPG, IMG_INIT_JPG);
  for (const auto& name : names) {
    const Picture p = Look(folder + "/" + name);
    EXPECT_EQ(p.width, 1280) << name;
    EXPECT_EQ(p.height, 720) << name;
    EXPECT_GT(p.colours, 12u) << name << " looks blank";
  }
  IMG_Quit();
}

}  // namespace
}  // namespace pf
