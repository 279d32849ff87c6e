#pragma once
// An animation state machine: bool and float parameters choose the state, and each state plays a
// clip on the object's ClipPlayer.
//
// The controller is plain data, shared by copies. Each late step (after the per-frame steps, so
// parameters set in OnFrame act in the same frame) the transitions are tried in their order and
// the first one whose conditions all hold is taken, at most one per frame. A transition from ""
// leaves any state (but never re-enters the state it leads to); one with afterClipEnds waits
// until the state's clip has stopped. A state may blend on a float parameter: it plays the
// motion whose threshold lies nearest the parameter, switching at the same point of the clip
// when the nearest one changes. Becoming active enters the default state (the first unless set).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"

namespace pf {

class ClipPlayer;

struct AnimatorCondition {
  enum class Op { IsTrue, IsFalse, Greater, Less };
  std::string parameter;
  Op op = Op::IsTrue;
  float threshold = 0;
};

struct AnimatorTransition {
  std::string from;  // "" = any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool afterClipEnds = false;
};

struct AnimatorMotion {
  float threshold = 0;
  std::string clip;
};

struct AnimatorState {
  std::string name;
  std::string clip;            // played on entry ("" plays nothing)
  std::string blendParameter;  // with motions: the float that picks one of them
  std::vector<AnimatorMotion> motions;
};

struct AnimatorController {
  std::vector<std::pair<std::string, bool>> bools;    // declared parameters with their start values
  std::vector<std::pair<std::string, float>> floats;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;  // "" = the first state
};

class Animator : public Behaviour<Animator> {
 public:
  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> c) { SetController(std::move(c)); }
  Animator(const Animator& o) : Behaviour<Animator>(o), controller_(o.controller_), params_(o.params_) {}
  Animator& operator=(const Animator&) = delete;

  // Parameters take the controller's start values.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return controller_.get(); }

  // Setting or reading a parameter the controller does not declare logs an error.
  void SetBool(std::string_view name, bool value);
  void SetFloat(std::string_view name, float value);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;

  const std::string& state() const { return state_; }
  bool IsInState(std::string_view name) const { return state_ == name; }
  // The clip the state plays now ("" when none).
  const std::string& clip() const { return clip_; }

  // Tries the transitions once; the late step calls it.
  void Evaluate();

 protected:
  void OnEnable() override;
  void OnLateFrame() override { Evaluate(); }

 private:
  struct Param {
    std::string name;
    bool isFloat;
    float value;
  };
  const Param* Find(std::string_view name) const;
  Param* Find(std::string_view name);
  bool Holds(const AnimatorCondition& c) const;
  const AnimatorState* FindState(std::string_view name) const;
  void Enter(const AnimatorState& s);
  void UpdateBlend(const AnimatorState& s);
  std::string PickMotion(const AnimatorState& s) const;
  ClipPlayer* player() const;

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<Param> params_;
  std::string state_;
  std::string clip_;
};

}  // namespace pf
