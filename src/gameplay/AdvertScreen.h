#pragma once
// The screen of the offline advert player: while a local test advert runs it covers everything
// with the advert, its countdown to the reward, a progress bar, the skip button (counting down
// until the advert may be skipped) and, at its end, the close button; while the banner is shown
// it draws the banner strip at the bottom centre. It lives across scene changes on its own
// canvas, drawn over every other; the start-up work makes it once per engine.
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace pf {

class Button;
class Image;
class TestAdvert;
class Text;

class AdvertScreen : public Behaviour<AdvertScreen> {
 public:
  static constexpr int kSortingOrder = 1000;

  Ref<GameObject> advert;  // the full-screen advert
  Ref<GameObject> banner;  // the banner strip
  Ref<Text> countdown;
  Ref<Image> bar;
  Ref<Button> skip;
  Ref<Text> skipLabel;
  Ref<Button> close;
  Ref<GameObject> pulse;   // the advert's moving picture

  // The screen of the running engine, made (and kept across scenes) on the first call.
  static AdvertScreen& Ensure();

  // The local advert on screen, or null (another service, or none showing).
  static TestAdvert* Showing();

 protected:
  void OnLateFrame() override;

 private:
  void Refresh();
  int shownSeconds_ = -1;
};

}  // namespace pf
