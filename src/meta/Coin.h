#pragma once
// The coin display: the coin balance on the label of its own object, told by the wallet.
#include <cstdint>

#include "catalogue/Signal.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace pf {

class Text;

class Coin : public Behaviour<Coin> {
 public:
  Ref<Text> coin;

  void updateCoin(int c);

 protected:
  void OnCreate() override;
  void OnDestroyed() override;

 private:
  Signal<int32_t>::Subscription subscription_;
};

}  // namespace pf
