#pragma once
// A headless engine with a canvas, and helpers to tap and drag at UI elements.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace pf::test {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(1920, 1080); }
  void TearDown() override { engine.reset(); }

  void Start(int w, int h) {
    engine.reset();
    auto b = std::make_unique<HeadlessBackend>(0.01f, w, h);
    backend = b.get();
    engine = std::make_unique<Engine>(std::move(b));
    canvasObject = &engine->CreateObject("Canvas");
    canvas = &canvasObject->AddComponent<Canvas>();
  }

  // A child element pinned at a point of its parent.
  GameObject& Element(const char* name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f}) {
    GameObject& o = engine->CreateObject(name, &parent);
    o.AddComponent<RectTransform>().Place(anchor, pos, size, pivot);
    return o;
  }
  GameObject& Panel(const char* name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = Element(name, parent, anchor, pos, size);
    o.AddComponent<Image>();
    return o;
  }

  void Tap(Vec2 px) {
    backend->PointerDown(px);
    engine->Step();
    backend->PointerUp();
    engine->Step();
  }
  // Presses at `from`, moves to `to` in `steps` frames, releases there.
  void Drag(Vec2 from, Vec2 to, int steps) {
    backend->PointerDown(from);
    engine->Step();
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(steps);
      backend->PointerMove(from + (to - from) * t);
      engine->Step();
    }
    backend->PointerUp();
    engine->Step();
  }

  std::unique_ptr<Engine> engine;
  HeadlessBackend* backend = nullptr;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

inline void ExpectRect(const Rect2D& r, float xMin, float yMin, float xMax, float yMax, float tol = 1e-3f) {
  EXPECT_NEAR(r.xMin, xMin, tol);
  EXPECT_NEAR(r.yMin, yMin, tol);
  EXPECT_NEAR(r.xMax, xMax, tol);
  EXPECT_NEAR(r.yMax, yMax, tol);
}

}  // namespace pf::test
