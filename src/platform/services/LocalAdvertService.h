#pragma once
// The offline advert service: a full-screen test advert with a countdown, a skip button after a
// few seconds and a close button at its end. Settings (see Settings.h for where they come from):
//   ads_mode        "play" (default) or "fail": every advert fails (no fill), for tests and for
//                   players who want no adverts
//   ads_seconds     length of the test advert (default 6)
//   ads_skip_after  seconds before it can be skipped (default 3)
//   ads_auto        with no window: "watch" (default) closes at the end, "skip" skips at once
//                   when allowed, "none" waits for Skip()/Close() calls
#include <functional>
#include <memory>
#include <string>

#include "platform/services/AdvertService.h"
#include "platform/Ref.h"

namespace pf {

class TestAdvert;

class LocalAdvertService : public AdvertService {
 public:
  ~LocalAdvertService() override;
  void Initialize(const std::string& gameId, bool testMode) override;
  bool isInitialized() const override { return initialized_; }
  void SetBannerPosition(BannerPosition position) override { banner_ = position; }
  void ShowBanner(const std::string& placement) override { bannerVisible_ = true; }
  void HideBanner() override { bannerVisible_ = false; }
  bool bannerVisible() const override { return bannerVisible_; }
  BannerPosition bannerPosition() const { return banner_; }
  bool IsReady(const std::string& placement) const override;
  void Show(const std::string& placement) override;

  const std::string& gameId() const { return gameId_; }
  // The advert on screen, or null.
  TestAdvert* showing() const { return showing_.get(); }

 private:
  friend class TestAdvert;
  void Finished(const std::string& placement, AdvertResult result);

  bool initialized_ = false;
  std::string gameId_;
  BannerPosition banner_ = BannerPosition::BottomCenter;
  bool bannerVisible_ = false;
  Ref<TestAdvert> showing_;
  // Callbacks posted to the main thread are dropped if this service is gone by then.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  void Post(std::function<void()> fn);
};

}  // namespace pf
