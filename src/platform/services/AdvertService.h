#pragma once
// The video-advert service: placements ("rewardedVideo", "interstitial"), a bottom banner, and
// listeners told on the main thread when an advert is ready, fails, starts and finishes.
#include <memory>
#include <string>
#include <vector>

namespace pf {

enum class AdvertResult { Failed, Skipped, Finished };
enum class BannerPosition { BottomCenter, TopCenter };

const char* ToString(AdvertResult r);

class AdvertListener {
 public:
  virtual ~AdvertListener();
  virtual void OnAdvertReady(const std::string& placement) {}
  virtual void OnAdvertError(const std::string& message) {}
  virtual void OnAdvertStart(const std::string& placement) {}
  virtual void OnAdvertFinish(const std::string& placement, AdvertResult result) {}
};

class AdvertService {
 public:
  virtual ~AdvertService() = default;

  // The process's service: the local advert player unless another one was installed.
  static AdvertService& Get();
  // Replaces the process's service (tests install fakes; nullptr restores the local player).
  static void Install(std::unique_ptr<AdvertService> service);

  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isInitialized() const = 0;
  virtual void SetBannerPosition(BannerPosition position) = 0;
  virtual void ShowBanner(const std::string& placement) = 0;
  virtual void HideBanner() = 0;
  virtual bool bannerVisible() const = 0;
  virtual bool IsReady(const std::string& placement) const = 0;
  // Shows the placement's advert; the outcome reaches the listeners.
  virtual void Show(const std::string& placement) = 0;

  // Listeners are called in the order they were added; a listener removes itself before it is
  // destroyed (AdvertListener's destructor does it for every service).
  void AddListener(AdvertListener* listener);
  void RemoveListener(AdvertListener* listener);
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

 protected:
  void NotifyReady(const std::string& placement);
  void NotifyError(const std::string& message);
  void NotifyStart(const std::string& placement);
  void NotifyFinish(const std::string& placement, AdvertResult result);

 private:
  std::vector<AdvertListener*> Snapshot() const { return listeners_; }
  bool Has(AdvertListener* l) const;
  std::vector<AdvertListener*> listeners_;
};

}  // namespace pf
