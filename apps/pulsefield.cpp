// The game: the play scene first, then the menu.
//
// For checks from a command line, `--headless --song "<title>" --autoplay stand|dodge` plays that
// song as a level with a scripted player and prints the result screen's figures as one line of
// JSON: {"song","score","rank","rankValue","beats","commands","hits","letters","progress"}.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

#include "gameplay/PlaySession.h"
#include "gameplay/ScriptedPlayer.h"
#include "platform/AudioSource.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlBackend.h"
#include "scenes/GameScenes.h"

int main(int argc, char** argv) {
  CLI::App app{"Pulsefield: obstacles arrive on the beat; drag to dodge them."};
  bool headless = false;
  int64_t frames = -1;
  std::string dataDir;
  std::string song;
  std::string mix;
  std::string autoplay;
  pf::WindowOptions window;
  app.add_flag("--headless", headless, "run without a window or sound, with fixed 10 ms frames");
  app.add_option("--frames", frames,
                 "stop after this many frames (headless default: 300; with --song: 30 minutes of play)");
  app.add_option("--data-dir", dataDir, "folder for saved progress (default: $PULSEFIELD_DATA_DIR or ~/.local/share/pulsefield)");
  app.add_flag("--fullscreen", window.fullscreen, "open full screen");
  app.add_option("--width", window.width, "window width in pixels")->check(CLI::Range(320, 7680));
  app.add_option("--height", window.height, "window height in pixels")->check(CLI::Range(240, 4320));
  auto* songOption = app.add_option("--song", song,
                                    "play this catalogue song as a level in place of the tutorial, then print its "
                                    "results as one JSON line and exit");
  app.add_option("--mix", mix, "with --song: the second song of a mashup")->needs(songOption);
  app.add_option("--autoplay", autoplay, "with --headless --song: a scripted player that plays by itself")
      ->check(CLI::IsMember({"stand", "dodge"}))
      ->needs(songOption);
  CLI11_PARSE(app, argc, argv);
  if (!autoplay.empty() && !headless) {
    std::cerr << "--autoplay needs --headless\n";
    return 2;
  }

  if (!dataDir.empty()) pf::Paths::SetPersistentFolder(dataDir);
  try {
    std::unique_ptr<pf::Backend> backend;
    pf::HeadlessBackend* scripted = nullptr;
    if (headless) {
      auto b = std::make_unique<pf::HeadlessBackend>();
      scripted = b.get();
      backend = std::move(b);
      if (frames < 0) frames = song.empty() ? 300 : 30 * 60 * 100;
    } else {
      backend = std::make_unique<pf::SdlBackend>(window);
      pf::Device::SetLanguageProvider(pf::SdlPreferredLanguage);
    }
    // A window plays sound; without a device the audio players keep time on the frame clock.
    pf::SdlAudio audio;
    pf::Engine engine(std::move(backend));
    if (!headless && audio.Open()) pf::AudioSource::UseMixer(audio.mixer());
    pf::RegisterGameScenes(engine);

    bool reported = false;
    std::unique_ptr<pf::ScriptedPlayer> player;
    if (!song.empty()) {
      pf::PlaySession::test = song;
      pf::PlaySession::mix = mix;
      pf::PlaySession::onResult = [&](const pf::PlaySession::Result& r) {
        std::cout << r.ToJson() << std::endl;
        reported = true;
        engine.Quit(0);
      };
      pf::PlaySession::onFailure = [&](const std::string& why) {
        std::cerr << "pulsefield: " << why << "\n";
        reported = true;
        engine.Quit(1);
      };
      if (scripted && !autoplay.empty()) {
        player = std::make_unique<pf::ScriptedPlayer>(*scripted, *pf::ScriptedPlayer::ParseMode(autoplay));
        player->Attach(engine);
      }
    }
    engine.LoadSceneNow("SampleScene");
    int code = engine.Run(frames);
    if (!song.empty() && !reported) {
      std::cerr << "pulsefield: \"" << song << "\" did not reach its results within " << frames << " frames\n";
      return 1;
    }
    return code;
  } catch (const std::exception& e) {
    pf::Log::Errorf("pulsefield: {}", e.what());
    return 1;
  }
}
