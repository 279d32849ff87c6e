#pragma once
// The wallet: energy and coins, the pending reward, the rank scale, and the set-up of the process
// that its construction does (localisation, single touch, frame rate).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Signal.h"
#include "platform/Device.h"
#include "platform/Math.h"
#include "ui/Language.h"

namespace pf {

struct Command;
class Mission;

class Utility {
 public:
  // Key of the coin balance in the key-value store, and the balance of a first start.
  static constexpr const char* kCoinKey = "coin";
  static constexpr int32_t kStartCoins = 50;
  static constexpr int32_t maxEnergy = 10;

  // The singleton, created by the first Get(). Reset() drops it so the next Get() builds a fresh
  // one, as a new start of the application would (tests).
  static Utility& Get();
  static void Reset();
  static std::unique_ptr<Utility> instance;

  // Obstacle-set numbers that the gameplay reads section by section.
  const std::array<int32_t, 9> patternModels;
  int32_t energy = 0;
  int32_t coin = 0;
  int32_t pendingReward = 0;
  // Told the new value after every change and on Refresh; keep the token to stay subscribed.
  Signal<int32_t> onEnergy;
  Signal<int32_t> onCoin;

  // Tells both lists the current values.
  void Refresh();
  // Return the value that would remain; a negative result means refused with nothing changed.
  // A negative v gives energy or coins back.
  int32_t SpendEnergy(int32_t v);
  int32_t SpendCoin(int32_t v);
  // Adds floor(rate * 10) points, capped at 10; tells onEnergy even when nothing changed.
  void FillEnergy(float rate);
  void AddPendingReward(int32_t count);
  // Hands out the pending reward and empties it.
  int32_t GetPendingReward();

  static std::string Rank2String(float rank);
  static Color Rank2Color(float rank);
  static Language DetermineLanguage(const DeviceLanguage& lang);

  // Level statistics: per time bucket of `step` seconds, the number of weak, medium and strong
  // commands (x, y, z). Throws std::out_of_range for a level without commands, times out of
  // order or negative, or a rate outside [0, 1).
  static std::vector<Vec3> MissionProcess(const Mission& mission, float step);
  // floor(time / step): the command's bucket.
  static int32_t CommandInt(const Command& command, float step);
  // floor(rate * step): with step 3, the strength class 0, 1 or 2.
  static int32_t CommandInt2(const Command& command, float step);

  Utility(const Utility&) = delete;
  Utility& operator=(const Utility&) = delete;
  ~Utility();

 private:
  Utility();
};

}  // namespace pf
