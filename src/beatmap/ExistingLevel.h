#pragma once
// Where the generator finds a song's current level, to learn its jump points: for now the loose
// file <folder>/<name>.json (folder "data_json" under the working directory by default). A
// routine, like the content loader's song-data request it stands in for.
#include <optional>
#include <string>

#include "platform/Task.h"

namespace pf {

class ExistingLevel {
 public:
  // The level text, or nothing when the song has no level yet. Throws std::runtime_error when a
  // level exists but cannot be read.
  static Task<std::optional<std::string>> Get(std::string folder, std::string name);
};

}  // namespace pf
