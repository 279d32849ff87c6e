#pragma once
// Beat groups: the worms and saw chains on screen pulse together. Whenever a new one arrives,
// every member whose clip has stopped plays it again.
//
// The lists are process-wide but hold Refs: members whose objects went with their scene read as
// null and are dropped, never replayed.
#include <vector>

#include "platform/Ref.h"

namespace pf {

class GameObject;

class PatternGroup {
 public:
  using List = std::vector<Ref<GameObject>>;
  static List worms;
  static List sawChains;

  static void AddWorm(GameObject& go);
  static void AddSawChain(GameObject& go);
  static void RemoveWorm(GameObject& go);
  static void RemoveSawChain(GameObject& go);
  // Replays every member of `list`; recursive for the saw chains (each link has its own clip).
  static void OnBeat(List& list);
  // Plays the default clip of `target`'s clip player (recursive: of every clip player on it and
  // its active descendants) unless it is already playing.
  static void Play(GameObject& target, bool recursive);

 private:
  static void Remove(List& list, GameObject& go);
};

}  // namespace pf
