#pragma once
// One timed request for an obstacle: a beat of the song and its strength.
#include <optional>
#include <string>

namespace pf {

struct Command {
  float time = 0;  // seconds on the song's audio clock
  float rate = 0;  // strength relative to the song's strongest beat
  std::optional<std::string> type;  // obstacle kind; level files do not carry it

  // A command at exactly 0 s marks the end of a level.
  bool isNull() const { return time == 0; }
};

}  // namespace pf
