// The game: the play scene first, then the menu.
#include <CLI/CLI.hpp>

#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"
#include "scenes/GameScenes.h"

int main(int argc, char** argv) {
  CLI::App app{"Pulsefield: obstacles arrive on the beat; drag to dodge them."};
  bool headless = false;
  int64_t frames = -1;
  std::string dataDir;
  pf::WindowOptions window;
  app.add_flag("--headless", headless, "run without a window or sound, with fixed 10 ms frames");
  app.add_option("--frames", frames, "stop after this many frames (headless default: 300)");
  app.add_option("--data-dir", dataDir, "folder for saved progress (default: $PULSEFIELD_DATA_DIR or ~/.local/share/pulsefield)");
  app.add_flag("--fullscreen", window.fullscreen, "open full screen");
  app.add_option("--width", window.width, "window width in pixels")->check(CLI::Range(320, 7680));
  app.add_option("--height", window.height, "window height in pixels")->check(CLI::Range(240, 4320));
  CLI11_PARSE(app, argc, argv);

  if (!dataDir.empty()) pf::Paths::SetPersistentFolder(dataDir);
  try {
    std::unique_ptr<pf::Backend> backend;
    if (headless) {
      backend = std::make_unique<pf::HeadlessBackend>();
      if (frames < 0) frames = 300;
    } else {
      backend = std::make_unique<pf::SdlBackend>(window);
    }
    pf::Engine engine(std::move(backend));
    pf::RegisterGameScenes(engine);
    engine.LoadSceneNow("SampleScene");
    return engine.Run(frames);
  } catch (const std::exception& e) {
    pf::Log::Errorf("pulsefield: {}", e.what());
    return 1;
  }
}
