#pragma once
// What the analysis thread of one song starts with.
#include <string>
#include <vector>

namespace pf {

struct MissionData {
  std::string name;         // the audio file's name without folder and extension
  std::vector<float> data;  // times of the jump points of the song's existing level
  // A song without a level yet: its jump points are seeded at a third and two thirds of its
  // length once that is known, instead of `data`.
  bool seedThirds = false;
};

}  // namespace pf
