#pragma once
// A real SDL window, the engine running on it, and reading back what was drawn. The dummy video
// driver needs no display and always draws with the software renderer; SDL_VIDEODRIVER picks
// another from outside (offscreen draws through EGL where the system has it, x11 under Xvfb).
// The GL drivers behind offscreen keep some memory to the end, which the leak checker reports.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlPainter.h"

namespace pf::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int Distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

class Frame {
 public:
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ARGB, rows from the top
  Rgb At(int x, int y) const {
    uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
  }
  // Pixels in [x0, x1) x [y0, y1) (rows from the top) that differ from `from` by more than `tol`.
  int CountDifferent(int x0, int y0, int x1, int y1, Rgb from, int tol = 30) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        if (At(x, y).Distance(from) > tol) ++n;
    return n;
  }
  // Saves a PNG when PF_DRAW_SNAPSHOTS names a folder, so the scene can be looked at.
  void MaybeSave(const std::string& name) const {
    const char* dir = std::getenv("PF_DRAW_SNAPSHOTS");
    if (!dir || !*dir) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, (std::string(dir) + "/" + name + ".png").c_str());
    SDL_FreeSurface(s);
  }
};

class DrawFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(640, 360); }
  void TearDown() override { engine.reset(); }

  void Open(int w, int h) {
    engine.reset();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // One reference to the video subsystem for the whole program, so that each window's backend
    // does not reconnect to the display (under Xvfb a reconnection now and then fails).
    static bool videoHeld = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(videoHeld) << SDL_GetError();
    WindowOptions o;
    o.width = w;
    o.height = h;
    o.vsync = false;
    o.fixedStep = 0.01f;
    auto b = std::make_unique<SdlBackend>(o);
    backend = b.get();
    engine = std::make_unique<Engine>(std::move(b));
  }

  // Runs one frame (drawn and presented) and reads it back.
  Frame StepAndGrab() {
    engine->Step();
    return Grab();
  }
  Frame Grab() {
    Frame f;
    SDL_GetRendererOutputSize(backend->renderer(), &f.width, &f.height);
    f.pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    EXPECT_EQ(SDL_RenderReadPixels(backend->renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, f.pixels.data(), f.width * 4), 0)
        << SDL_GetError();
    return f;
  }
  // World point to pixel (rows from the top).
  SDL_Point WorldPixel(float x, float y) const {
    float w = static_cast<float>(backend->screenWidth()), h = static_cast<float>(backend->screenHeight());
    return {static_cast<int>(w * 0.5f + x * h * 0.5f), static_cast<int>(h * 0.5f - y * h * 0.5f)};
  }
  Rgb Background() const {
    Color c = backend->painter().background;
    return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f)};
  }

  std::unique_ptr<Engine> engine;
  SdlBackend* backend = nullptr;
};

}  // namespace pf::test
