#include "meta/Coin.h"

#include <string>

#include "catalogue/Utility.h"
#include "platform/GameObject.h"
#include "platform/ui/Text.h"

namespace pf {

void Coin::OnCreate() {
  coin.reset(GetComponent<Text>());
  subscription_ = Utility::Get().onCoin.Subscribe([this](int32_t c) { updateCoin(c); });
}

void Coin::OnDestroyed() { subscription_.reset(); }

void Coin::updateCoin(int c) {
  if (coin) coin->SetText(std::to_string(c));
}

}  // namespace pf
