#pragma once
// The objects of one loaded scene. Scenes are built by registered builder functions.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameObject.h"

namespace pf {

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // A new root object, or a child of `parent`.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  GameObject* FindRoot(std::string_view name) const;

 private:
  friend class Engine;
  friend class GameObject;
  std::unique_ptr<GameObject> Detach(GameObject* root);
  void Adopt(std::unique_ptr<GameObject> root);

  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace pf
