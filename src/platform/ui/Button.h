#pragma once
// A pressable UI element: a tap on its object (or on an element below it that catches the
// pointer) runs its listeners, unless the button or a canvas group above it is not interactable.
// It tints the graphic on its own object while pressed or unpressable.
//
// Two kinds of listener:
//  - AddListener(fn): code of the running component that wired it; a copy of the button (a
//    template row copied per song) starts without these, since they belong to the original;
//  - AddCall(target, "Method"): calls a component method by name (CallMethod) on an object
//    found relative to the button, so a copy calls the matching object in its own copy.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Graphic;

class Button : public Behaviour<Button> {
 public:
  Button() = default;
  Button(const Button& o);

  bool interactable = true;
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }
  // `target` must be in the same scene; `method` is dispatched through SendMessage.
  void AddCall(GameObject& target, std::string method);
  int listenerCount() const { return static_cast<int>(listeners_.size() + calls_.size()); }

  // Own flag, canvas groups above, and the component enabled on an active object.
  bool IsInteractable() const;
  // Runs the listeners as a tap would; false (nothing run) when not interactable.
  bool Press();
  bool isPressed() const;

 protected:
  void OnFrame() override;
  void OnDisable() override;

 private:
  struct Call {
    int up = 0;               // steps from the button's object to the common ancestor
    std::string root;         // root object's name when there is no common ancestor
    // From there down to the target: each child's name and index (the name decides when
    // siblings came or went since).
    std::vector<std::pair<std::string, int>> down;
    std::string method;
  };
  GameObject* Resolve(const Call& c) const;
  Graphic* targetGraphic() const;

  std::vector<std::function<void()>> listeners_;
  std::vector<Call> calls_;
};

}  // namespace pf
