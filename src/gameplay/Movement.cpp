#include "gameplay/Movement.h"

#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/Input.h"
#include "platform/draw/Sprite.h"

namespace pf {

Task<> Movement::OnFirstRun() {
  animator.reset(GetComponent<Animator>());
  sprite.reset(GetComponent<Sprite>());
  co_return;
}

void Movement::OnFrame() {
  if (Input::GetPointer())
    cache += Vec2{Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")};
  else
    cache = {};
  if (!animator) return;
  if (cache.sqrMagnitude() < 0.01f) {
    animator->SetBool("Run", false);
    return;
  }
  // Ties go to the vertical pair.
  int code;
  if (std::fabs(cache.x) > std::fabs(cache.y))
    code = cache.x > 0 ? 2 : 3;
  else
    code = cache.y > 0 ? 0 : 1;
  animator->SetFloat("Blend", static_cast<float>(code) / 3.0f);
  if (sprite) sprite->flipX = cache.x < 0;
  animator->SetBool("Run", true);
}

}  // namespace pf
