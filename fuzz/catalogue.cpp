// The catalogue reader (the remote-configuration value "songConfig" or the packaged songList).
// Any text either reads or raises JsonError; a catalogue that reads holds only songs with a
// title, and its lookups work on every song in it.
#include <cmath>
#include <string>

#include "FuzzTarget.h"
#include "catalogue/SongConfig.h"
#include "platform/Json.h"

PF_FUZZ_TARGET(catalogue) {
  using namespace pf;
  std::shared_ptr<SongConfig> config;
  try {
    config = SongConfig::Parse(fuzz::Text(data, size));
  } catch (const JsonError&) {
    return 0;
  }
  PF_FUZZ_CHECK(config != nullptr, "Parse returned no catalogue");
  for (const auto& song : config->songs) {
    PF_FUZZ_CHECK(song && !song->data.empty(), "a song without a title");
    PF_FUZZ_CHECK(config->Find(song->data) != nullptr, "a song its own title does not find");
    PF_FUZZ_CHECK(!song->name.has_value(), "saved progress read before Init");
  }
  for (float v : {config->songName, config->complete, config->itemDuration, config->itemCountdown, config->energy})
    PF_FUZZ_CHECK(std::isfinite(v), "a setting that is not a finite number");
  if (!config->songs.empty()) {
    auto pick = config->GetRandom();
    PF_FUZZ_CHECK(pick != nullptr, "GetRandom gave no song");
  }
  return 0;
}
