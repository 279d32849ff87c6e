#include "beatmap/ExistingLevel.h"

#include "platform/Paths.h"

namespace pf {

Task<std::optional<std::string>> ExistingLevel::Get(std::string folder, std::string name) {
  const std::string path = Paths::Combine(folder, name + ".json");
  if (!Paths::Exists(path)) co_return std::nullopt;
  co_return Paths::ReadText(path);
}

}  // namespace pf
