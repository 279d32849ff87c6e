#include "gameplay/PoolObject.h"

#include "gameplay/GameManager.h"
#include "platform/GameObject.h"

namespace pf {

void PoolObject::Set(GameObject& trans) {
  transform().SetPosition(trans.transform().position());
  transform().SetRotation(trans.transform().rotation());
  holder.reset(&trans);
  gameObject().SetActive(true);
}

void PoolObject::Return() {
  gameObject().SetActive(false);
  if (GameManager::instance) GameManager::instance->ReturnObject(*this);
}

}  // namespace pf
