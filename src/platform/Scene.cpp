#include "platform/Scene.h"

#include <algorithm>

namespace pf {

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
  if (parent) return parent->CreateChild(std::move(name));
  auto obj = std::make_unique<GameObject>(std::move(name), this);
  GameObject& ref = *obj;
  roots_.push_back(std::move(obj));
  return ref;
}

GameObject* Scene::FindRoot(std::string_view name) const {
  for (auto& r : roots_)
    if (r->name() == name) return r.get();
  return nullptr;
}

std::unique_ptr<GameObject> Scene::Detach(GameObject* root) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == root; });
  if (it == roots_.end()) return nullptr;
  auto out = std::move(*it);
  roots_.erase(it);
  return out;
}

void Scene::Adopt(std::unique_ptr<GameObject> root) {
  root->parent_ = nullptr;
  root->SetScene(this);
  roots_.push_back(std::move(root));
}

}  // namespace pf
