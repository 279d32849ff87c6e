#pragma once
// The energy refill clock that an energy display runs: one point comes back every `interval`
// seconds while energy is below the cap. The remaining time is one value for the whole process,
// so the count pauses in scenes without a display and goes on from there in the next one.
//
// A display tells the clock every energy value it is told (OnEnergy) and calls Step with the
// frame's duration while counting() holds.
namespace pf {

class EnergyRefillClock {
 public:
  // Seconds left until the next point; 0 at start, kept across scene changes.
  static float timer;

  // interval: seconds per point (the catalogue's energy setting).
  explicit EnergyRefillClock(float interval) : interval(interval) {}

  // Starts the countdown when energy is below the cap and no countdown is running; returns
  // counting().
  bool OnEnergy(int energy);
  // One frame: counts the timer down and, when it passes 0, fills one point through the wallet
  // (which tells OnEnergy the new value) and starts a whole interval again.
  void Step(float deltaSeconds);
  // True while the last energy told was below the cap.
  bool counting() const { return counting_; }
  // How much of the interval is left, 0 to 1: the fill of the clock image.
  float fill() const { return interval > 0 ? timer / interval : 0.0f; }

  float interval;

 private:
  bool counting_ = false;
};

}  // namespace pf
