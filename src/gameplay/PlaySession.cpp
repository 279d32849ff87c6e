#include "gameplay/PlaySession.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "catalogue/SongConfig.h"
#include "content/Downloader.h"
#include "gameplay/Character.h"
#include "gameplay/GameManager.h"
#include "meta/ResultScreen.h"
#include "platform/Log.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace pf {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The shortest decimal form of a 32-bit float, as a double (0.9f prints as 0.9).
double Plain(float v) { return std::stod(fmt::format("{}", v)); }

}  // namespace

std::string PlaySession::Result::ToJson() const {
  nlohmann::ordered_json j;
  j["song"] = song;
  j["score"] = score;
  j["rank"] = rank;
  j["rankValue"] = Plain(rankValue);
  j["beats"] = beats;
  j["commands"] = commands;
  j["hits"] = hits;
  j["letters"] = letters;
  j["progress"] = Plain(progress);
  return j.dump();
}

void PlaySession::OnLoaded() {
  loaded = true;
  SongConfig& config = *SongConfig::instance;
  std::shared_ptr<Song> first = nullptr, second = nullptr;
  for (auto& song : config.songs) {
    if (!first && Lower(song->data) == Lower(test)) first = song;
    if (!mix.empty() && !second && Lower(song->data) == Lower(mix)) second = song;
  }
  found_ = first && (mix.empty() || second);
  if (!found_) return;
  config.SetCurrent(first);
  config.SetMix(second);
  config.SetIsMashup(second != nullptr);
}

void PlaySession::Fail(const std::string& why) {
  Log::Errorf("play session: {}", why);
  if (onFailure) onFailure(why);
}

Task<> PlaySession::OnFirstRun() {
  if (test.empty()) co_return;
  Ref<PlaySession> self(this);
  SongConfig::Load([self] {
    if (self) self->OnLoaded();
  });
  std::string error;
  try {
    co_await Downloader::Get().LoadDefault(kDefaultSong);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Without the packaged song the others can still come from their packages.
  if (!error.empty()) Log::Errorf("the packaged song \"{}\" did not load: {}", kDefaultSong, error);
  co_await WaitUntil{[this] { return loaded; }};
  if (!found_) {
    Fail("no song titled \"" + (mix.empty() || Lower(test) != Lower(mix) ? test : mix) + "\" in the catalogue");
    co_return;
  }
  Ref<GameManager> gm(GameManager::instance);
  if (!gm) {
    Fail("the scene has no gameplay controller");
    co_return;
  }
  co_await gm->Play();
  if (!gm) co_return;
  if (!gm->failure.empty()) {
    Fail(gm->failure);
    co_return;
  }
  co_await WaitUntil{[gm] { return !gm || (gm->resultScreen && gm->resultScreen->gameObject().activeInHierarchy()); }};
  if (gm && onResult) onResult(ReadResult(*gm));
}

PlaySession::Result PlaySession::ReadResult(const GameManager& gm) {
  Result r;
  if (const auto& config = SongConfig::instance) {
    if (config->Current()) r.song = config->Current()->data;
    if (config->IsMashup() && config->Mix()) r.song += " + " + config->Mix()->data;
  }
  if (const ResultScreen* screen = gm.resultScreen.get()) {
    if (screen->score) {
      GameObject& total = *screen->score->gameObject().GetChild(6)->GetChild(1);
      if (auto* text = total.GetComponent<Text>()) r.score = std::stoi(text->text());
    }
    if (screen->rankTxt) r.rank = screen->rankTxt->text();
    r.rankValue = screen->cachedRank;
    r.progress = screen->cachedProg;
  }
  r.beats = gm.mission.id;
  r.commands = gm.mission.commands ? static_cast<int32_t>(gm.mission.commands->size()) : 0;
  if (const Character* player = gm.player.get()) {
    r.hits = player->hits;
    r.letters = player->items;
  }
  return r;
}

}  // namespace pf
