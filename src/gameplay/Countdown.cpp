#include "gameplay/Countdown.h"

#include "catalogue/SongConfig.h"
#include "gameplay/Item.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace pf {

Task<> Countdown::OnFirstRun() {
  if (SongConfig::instance)
    duration = SongConfig::instance->itemCountdown;
  else
    Log::Error("letter item countdown: no catalogue, keeping its default duration");
  co_return;
}

void Countdown::OnEnable() { timer = 0; }

void Countdown::OnFrame() {
  timer += Engine::Get().deltaTime();
  if (timer > duration) {
    SetEnabled(false);
    if (auto* item = GetComponent<Item>()) item->SetEnabled(true);
  }
}

}  // namespace pf
