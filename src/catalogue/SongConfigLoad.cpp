// Loading the catalogue from the remote configuration: one chain of client calls per process,
// each step a continuation on the main thread (dependency check, defaults, fetch, activation,
// parse). When the chain stops early, or the fetched text cannot be read, the packaged
// "songList" becomes the catalogue, so that every waiting screen is called exactly once.
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "catalogue/SongConfig.h"
#include "platform/Log.h"
#include "platform/services/RemoteConfig.h"

namespace pf {
namespace {

constexpr const char* kConfigKey = "songConfig";

// Runs every waiting callback once, in the order of their Load calls. A callback that throws
// is logged and does not keep the others from running.
void RunWaiting() {
  auto waiting = std::move(SongConfig::OnLoaded);
  SongConfig::OnLoaded.clear();
  for (auto& callback : waiting) {
    try {
      if (callback) callback();
    } catch (const std::exception& e) {
      Log::Errorf("A catalogue callback failed: {}", e.what());
    }
  }
}

void Publish(std::shared_ptr<SongConfig> config) {
  SongConfig::instance = std::move(config);
  RunWaiting();
}

// The chain stopped before a catalogue was read: fall back to the packaged text.
void UsePackaged(const std::string& why) {
  if (SongConfig::instance) return RunWaiting();
  try {
    auto config = SongConfig::Parse(SongConfig::PackagedText());
    Log::Infof("Catalogue loaded from the packaged songList: {}.", why);
    Publish(std::move(config));
  } catch (const std::exception& e) {
    Log::Errorf("No catalogue: the packaged songList cannot be used either: {}", e.what());
  }
}

void Finish(const AsyncTask<bool>& task) {
  if (SongConfig::instance) {
    Log::Info("Catalogue already loaded; the fetched value is not used.");
    RunWaiting();
    return;
  }
  ConfigValue value = RemoteConfig::Get().GetValue(kConfigKey);
  std::shared_ptr<SongConfig> config;
  try {
    config = SongConfig::Parse(value.StringValue());
  } catch (const std::exception& e) {
    Log::Errorf("The fetched catalogue cannot be read: {}", e.what());
    UsePackaged("the fetched catalogue cannot be read");
    return;
  }
  if (value.source == ValueSource::Remote)
    Log::Info("Catalogue loaded from the remote configuration.");
  else
    Log::Info("Catalogue loaded from the packaged songList: the remote configuration holds no "
              "\"songConfig\".");
  Publish(std::move(config));
}

std::optional<AsyncTask<bool>> FetchComplete(const AsyncTask<>& task) {
  if (task.IsCanceled()) Log::Info("Fetch canceled.");
  else if (task.IsFaulted()) Log::Info("Fetch encountered an error.");
  else if (task.IsCompleted()) Log::Info("Fetch completed successfully!");

  ConfigInfo info = RemoteConfig::Get().info();
  switch (info.lastFetchStatus) {
    case LastFetchStatus::Success: {
      auto activate = RemoteConfig::Get().ActivateAsync();
      activate.ContinueWithOnMainThread(Finish);
      return activate;
    }
    case LastFetchStatus::Failure:
      switch (info.lastFetchFailureReason) {
        case FetchFailureReason::Throttled:
          Log::Info("Fetch throttled until " + RemoteConfig::FormatTime(info.throttledEndTime));
          break;
        case FetchFailureReason::Error:
          Log::Info("Fetch failed for unknown reason");
          break;
        case FetchFailureReason::None:
          break;
      }
      UsePackaged("the fetch failed");
      return std::nullopt;
    case LastFetchStatus::Pending:
      Log::Info("Latest Fetch call still pending.");
      UsePackaged("the fetch is still pending");
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<AsyncTask<>> FetchDataAsync(const AsyncTask<>& task) {
  Log::Info("Fetching data...");
  // A cache expiration of zero: always ask the server.
  auto fetch = RemoteConfig::Get().FetchAsync(std::chrono::seconds(0));
  fetch.ContinueWithOnMainThread([](const AsyncTask<>& t) { FetchComplete(t); });
  return fetch;
}

std::optional<AsyncTask<>> CheckComplete(const AsyncTask<DependencyStatus>& task) {
  DependencyStatus status = task.IsCompletedSuccessfully() ? task.Result()
                                                           : DependencyStatus::NotConfigured;
  if (status != DependencyStatus::Available) {
    Log::Errorf("Could not resolve all cloud client dependencies: {}", ToString(status));
    UsePackaged("the remote configuration is not available");
    return std::nullopt;
  }
  Log::Info("Crash reporting is initialised.");
  std::map<std::string, std::string> defaults;
  try {
    defaults[kConfigKey] = SongConfig::PackagedText();
  } catch (const std::exception& e) {
    Log::Errorf("The packaged songList cannot be read: {}", e.what());
  }
  auto set = RemoteConfig::Get().SetDefaultsAsync(std::move(defaults));
  set.ContinueWithOnMainThread([](const AsyncTask<>& t) { FetchDataAsync(t); });
  return set;
}

}  // namespace

void SongConfig::Load(std::function<void()> callback) {
  if (instance) {
    if (callback) callback();
    OnLoaded.clear();
    return;
  }
  if (!OnLoaded.empty()) {
    OnLoaded.push_back(std::move(callback));
    return;
  }
  RemoteConfig::CheckAndFixDependenciesAsync().ContinueWithOnMainThread(
      [](const AsyncTask<DependencyStatus>& t) { CheckComplete(t); });
  OnLoaded.push_back(std::move(callback));
}

}  // namespace pf
