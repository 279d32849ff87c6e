#pragma once
// The letter item: shows "?" at a random place inside an ellipse, stays `duration` seconds and,
// when the player touches it, turns into a random capital letter that counts towards uncovering
// the song's hidden title. While the component is disabled the item is hidden and its Countdown
// (on the same object) runs until it shows again.
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace pf {

class TextMesh;

class Item : public Behaviour<Item> {
 public:
  static constexpr const char* kAppearClip = "item_appear";
  static constexpr const char* kIdleClip = "item_idle";
  static constexpr const char* kCollectClip = "item_collect";

  Vec2 bound{1.4f, 0.7f};  // half-width and half-height of the placement ellipse
  std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string cached;      // every letter collected in this run, in order
  float timer = 0;         // seconds since the item last appeared
  float duration = 13;     // seconds before an uncollected item expires
  Ref<TextMesh> text;      // the glyph

  // Taken by the player: shows a random letter, keeps it in `cached` and hides the item.
  void Collect();
  // Called by the item's clips.
  void Idle();

  bool CallMethod(std::string_view method) override;

 protected:
  void OnCreate() override;
  Task<> OnFirstRun() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
};

}  // namespace pf
