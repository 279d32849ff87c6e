#include "meta/Popup.h"

#include "catalogue/SongConfig.h"
#include "catalogue/Utility.h"
#include "platform/anim/ClipPlayer.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ui/Text.h"
#include "ui/Localization.h"

namespace pf {

Ref<Popup> Popup::instance;

namespace {

// The advert rewards come from the catalogue; before it has loaded, its defaults.
const SongConfig& Catalogue() {
  static const SongConfig defaults;
  return SongConfig::instance ? *SongConfig::instance : defaults;
}

void SetLabel(const Ref<Text>& label, std::string_view key) {
  if (label) label->SetText(Localization::Get(key));
}

}  // namespace

void Popup::OnCreate() {
  AdvertService::Get().AddListener(this);
  listening_ = true;
  gameObject().SetActive(false);
  instance.reset(this);
}

void Popup::OnDestroyed() {
  if (listening_) AdvertService::Get().RemoveListener(this);
  listening_ = false;
  if (instance == this) instance.reset();
}

bool Popup::shown() const { return gameObject().activeSelf(); }

void Popup::SetAction(std::function<void()> next) {
  action = std::move(next);
  unlockPending_ = false;
}

void Popup::Load(std::function<void()> callback, std::string_view contentTxt, std::string_view confirm,
                 std::string_view refuse) {
  SetAction(std::move(callback));
  SetLabel(content, contentTxt);
  SetLabel(confirmTxt, confirm);
  SetLabel(refuseTxt, refuse);
  const bool wasShown = shown();
  gameObject().SetActive(true);
  // Shown again while still closing: the closing clip must not hide the new offer at its end.
  if (auto* clips = GetComponent<ClipPlayer>(); clips && wasShown) {
    if (clips->HasClip(kOpenClip))
      clips->Play(kOpenClip);
    else
      clips->Stop();
  }
}

void Popup::RequestFillEnergy() {
  if (coinIcon) coinIcon->SetActive(true);
  Load([this] { RefillEnergy(); }, "REFILL", "1", "NO");
}

void Popup::RefillEnergy() {
  Close();
  Utility& wallet = Utility::Get();
  if (wallet.SpendCoin(1) < 0) {
    Invoke("RequestCoin", 0.5f);
    return;
  }
  wallet.FillEnergy(1);
}

void Popup::RequestCoin() {
  if (coinIcon) coinIcon->SetActive(false);
  Load([this] { GetCoin(); }, "NEED_COIN", "WATCH_AD", "NO");
}

void Popup::GetCoin() {
  Close();
  SetAction([this] { AddAdReward(); });
  ShowAdvert(kRewarded);
}

void Popup::RequestUnlock(std::function<void()> callback) {
  // One advert at a time: a second unlock would take over the first one's advert, and the
  // refusal of its own advert would then cancel the first unlock.
  if (advertPending_) {
    Log::Info("popup: an advert is still showing; unlock request ignored");
    return;
  }
  action = std::move(callback);
  unlockPending_ = true;
  ShowAdvert(kRewarded);
}

void Popup::RequestInterstitial() {
  SetAction([this] { AddStaticReward(); });
  ShowAdvert(kInterstitial);
}

void Popup::ShowAdvert(const char* placement) {
  advertPending_ = true;
  AdvertService::Get().Show(placement);
}

void Popup::AddAdReward() { Utility::Get().AddPendingReward(Catalogue().adCoin); }
void Popup::AddStaticReward() { Utility::Get().AddPendingReward(Catalogue().staticCoin); }

void Popup::OnConfirm() {
  auto taken = std::move(action);
  action = nullptr;
  if (taken) taken();
}

void Popup::Close() {
  // Without its clip (or already hidden) it closes at once.
  if (auto* clips = GetComponent<ClipPlayer>(); !clips || !clips->Play(kCloseClip)) OnClose();
}

void Popup::OnClose() { gameObject().SetActive(false); }

void Popup::OnAdvertError(const std::string& message) {
  // The failed result follows; an advert that errs never finishes.
  advertPending_ = false;
}

void Popup::OnAdvertFinish(const std::string& placement, AdvertResult result) {
  advertPending_ = false;
  if (result == AdvertResult::Failed) {
    if (unlockPending_) {
      // The unlock belonged to that one advert; the song stays locked.
      unlockPending_ = false;
      action = nullptr;
      Log::Info("popup: the unlock advert failed; the song stays locked");
    }
    return;
  }
  if (unlockPending_ && result == AdvertResult::Finished && placement == kRewarded) {
    // Watched for the song: the pending action is the row's unlock, and no coins are paid.
    unlockPending_ = false;
    OnConfirm();
    return;
  }
  if (result == AdvertResult::Skipped)
    SetAction([this] { AddStaticReward(); });
  else
    SetAction([this] { AddAdReward(); });
  OnConfirm();
}

bool Popup::CallMethod(std::string_view m) {
  if (m == "OnConfirm") return OnConfirm(), true;
  if (m == "Close") return Close(), true;
  if (m == "OnClose") return OnClose(), true;
  if (m == "RequestCoin") return RequestCoin(), true;
  if (m == "RequestFillEnergy") return RequestFillEnergy(), true;
  if (m == "RequestInterstitial") return RequestInterstitial(), true;
  if (m == "RefillEnergy") return RefillEnergy(), true;
  if (m == "GetCoin") return GetCoin(), true;
  if (m == "AddAdReward") return AddAdReward(), true;
  if (m == "AddStaticReward") return AddStaticReward(), true;
  return false;
}

}  // namespace pf
