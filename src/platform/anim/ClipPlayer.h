#pragma once
// Clip players: named, keyframed clips on one object.
//
// A clip has a length, loops or plays once, and holds tracks and events. A track animates one
// property of the player's object or of a descendant given by a relative path ("" is the object
// itself): local position, local scale, rotation (about z, or full Euler angles), tint or alpha
// of every Tintable component there, the enabled flag of every Collider2D there, or the active
// flag of that object. Values between keys are interpolated linearly; flags hold the value of
// the last key passed. An event calls a method by name on the player's object
// (GameObject::SendMessage) when the clip's time reaches it, once per pass.
//
// Timing: Play() shows the clip's first pose at once; the clip then advances by the frame's time
// step (scaled game time) at the start of every later frame, before contacts, so a clip played in
// frame N with a fixed step dt has advanced k*dt at frame N+k. A clip that plays once stops in
// the frame its time reaches its length (final pose and events at the length included), so with
// a step of 0.01 a 0.5 s clip played in frame N reports IsPlaying() up to frame N+49 and not in
// frame N+50, just like a WaitSeconds{0.5f} started at frame N. Headless runs are exact.
//
// A player plays only while it is enabled on an active object; becoming inactive stops the clip,
// and with playAutomatically the default clip starts whenever it becomes active. Routines that
// check IsPlaying() during their own activation need the clip player added before them on the
// object (components are enabled in the order they were added).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace pf {

enum class ClipProperty { LocalPosition, LocalScale, RotationZ, LocalEuler, Tint, Alpha, ColliderEnabled, Active };

struct ClipKey {
  float time = 0;
  float value[4] = {0, 0, 0, 0};
};

struct ClipTrack {
  std::string path;  // relative to the player's object; "" is the object itself
  ClipProperty property = ClipProperty::LocalPosition;
  std::vector<ClipKey> keys;  // ascending time
};

struct ClipEvent {
  float time = 0;
  std::string method;
};

struct Clip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<ClipTrack> tracks;
  std::vector<ClipEvent> events;  // kept sorted by time

  Clip() = default;
  Clip(std::string name_, float length_, bool loop_ = false)
      : name(std::move(name_)), length(length_), loop(loop_) {}

  // Builders; keys are (time, value) pairs.
  Clip& Position(std::string path, const std::vector<std::pair<float, Vec3>>& keys);
  Clip& Scale(std::string path, const std::vector<std::pair<float, Vec3>>& keys);
  // Sets the local rotation to (0, 0, angle) degrees.
  Clip& RotationZ(std::string path, const std::vector<std::pair<float, float>>& keys);
  Clip& Rotation(std::string path, const std::vector<std::pair<float, Vec3>>& keys);
  Clip& Tint(std::string path, const std::vector<std::pair<float, Color>>& keys);
  // Alpha only; the colour's other channels stay.
  Clip& Alpha(std::string path, const std::vector<std::pair<float, float>>& keys);
  Clip& ColliderEnabled(std::string path, const std::vector<std::pair<float, bool>>& keys);
  Clip& Active(std::string path, const std::vector<std::pair<float, bool>>& keys);
  Clip& Event(float time, std::string method);

  // Value of a track at time t (flags: 0 or 1).
  static void Sample(const ClipTrack& track, float t, float out[4]);
};

using ClipPtr = std::shared_ptr<const Clip>;

class ClipPlayer : public Behaviour<ClipPlayer> {
 public:
  // Plays the default clip whenever the player becomes active.
  bool playAutomatically = true;
  // Multiplies the frame step.
  float speed = 1;

  ClipPlayer() = default;
  ClipPlayer(const ClipPlayer& o);
  ClipPlayer& operator=(const ClipPlayer&) = delete;
  ~ClipPlayer() override;

  // Adds (or replaces, by name) a clip; the first clip added is the default one. Clips are
  // shared with copies of the object.
  void AddClip(Clip clip, bool makeDefault = false);
  void AddClip(ClipPtr clip, bool makeDefault = false);
  const Clip* GetClip(std::string_view name) const;
  bool HasClip(std::string_view name) const { return GetClip(name) != nullptr; }
  // Length of the named clip in seconds; throws std::out_of_range when there is none.
  float ClipLength(std::string_view name) const;
  const std::string& defaultClip() const { return default_; }
  void SetDefaultClip(std::string name) { default_ = std::move(name); }
  int clipCount() const { return static_cast<int>(clips_.size()); }

  // Starts the clip from its beginning (a clip that is playing starts over). False when the
  // player is not active, or (logged) when there is no such clip.
  bool Play();
  bool Play(std::string_view name);
  bool IsPlaying() const { return playing_; }
  bool IsPlaying(std::string_view name) const { return playing_ && current_->name == name; }
  // Stops where it is; the pose stays.
  void Stop();
  // Name of the clip playing ("" when none).
  std::string_view currentClip() const { return playing_ ? std::string_view(current_->name) : std::string_view(); }
  // Time within the clip playing; setting it shows that pose (events in between do not fire).
  float time() const { return static_cast<float>(time_); }
  void SetTime(float t);

  // Advances by dt; the engine's clip phase calls it every frame.
  void Advance(float dt);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ClipSystem;
  void Apply(double t);
  void Resolve();

  std::vector<ClipPtr> clips_;
  std::string default_;
  ClipPtr current_;
  bool playing_ = false;
  double time_ = 0;
  double eventCursor_ = -1;  // events at or before it have fired in this pass
  int64_t startFrame_ = -1;
  uint64_t generation_ = 0;  // changes whenever a clip starts or stops
  std::vector<Ref<GameObject>> targets_;  // per track of the clip playing
  int systemIndex_ = -1;
};

}  // namespace pf
