#pragma once
// The revive offer: the panel the controller opens the first time a play is lost. The player
// declines (the results follow) or accepts and watches a rewarded advert; an advert watched to
// its end resumes the level through the controller's Revive. The component is also the advert
// service's listener for the one advert it asks for.
//
// An advert that never reports its end would keep the song paused for good, so the wait for it
// is bounded: an error notification before the advert has started, no start within
// `startTimeout` seconds, or no end within `playTimeout` seconds of its start all count as a
// decline. The settings "revive_ad_timeout" and "revive_ad_max_seconds" set the two limits.
//
// The panel's object carries a clip player (added before this component) with the clips
// "revive" and "cancelRevive"; its buttons call Accept and Decline.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/AdvertService.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace pf {

class Revive : public Behaviour<Revive>, public AdvertListener {
 public:
  static constexpr const char* kReviveClip = "revive";
  static constexpr const char* kCancelClip = "cancelRevive";
  static constexpr const char* kPlacement = "rewardedVideo";
  static constexpr const char* kStartTimeoutKey = "revive_ad_timeout";
  static constexpr const char* kPlayTimeoutKey = "revive_ad_max_seconds";

  // Scene data: two parts of the panel that turn in opposite directions.
  std::vector<Ref<GameObject>> seals;
  float rotSpeed = 60;  // degrees per second
  // -1 not known yet (and again while the advert runs), 1 yes, any other value no.
  int32_t revive = -1;
  // Limits of the wait for the advert, in seconds of game time (the settings override them).
  float startTimeout = 30;
  float playTimeout = 180;

  Revive() = default;
  Revive(const Revive& o) : Behaviour(o), AdvertListener(), seals(o.seals), rotSpeed(o.rotSpeed),
                            startTimeout(o.startTimeout), playTimeout(o.playTimeout) {}

  // The buttons: 1 accepts, 0 declines.
  void Play(int32_t res);

  // Where the offer is: for tests and for the scripted players.
  enum class Stage { Hidden, Asking, Closing, Advert, Reviving, Done };
  Stage stage() const { return stage_; }
  // Why the advert wait ended without a watched advert ("" while none did).
  const std::string& advertOutcome() const { return outcome_; }

  void OnAdvertError(const std::string& message) override;
  void OnAdvertStart(const std::string& placement) override;
  void OnAdvertFinish(const std::string& placement, AdvertResult result) override;

  bool CallMethod(std::string_view method) override;

 protected:
  Task<> OnFirstRun() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  Task<> WaitForAdvert();
  void StopListening();
  void EndAdvertWait(int32_t answer, std::string why);

  Stage stage_ = Stage::Hidden;
  bool listening_ = false;
  bool started_ = false;  // the advert has reported its start
  std::string outcome_;
};

}  // namespace pf
