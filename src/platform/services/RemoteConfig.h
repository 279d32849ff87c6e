#pragma once
// The remote-configuration client: string values by key, with defaults set by the game and
// values fetched from an HTTP endpoint (the setting "remote_config_url") that answers one JSON
// object of string values. Fetched values take effect when activated.
//
// Every asynchronous call returns an AsyncTask; its continuations run on the main thread, each
// in a later drain of the main-thread queue than the one that completed it. The client lives
// for the process; Reset() (tests) forgets every value and drops continuations still queued.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pf {

enum class TaskStatus { Running, Completed, Faulted, Canceled };

// The result of an asynchronous call: running, then completed with a value, faulted with an
// error text, or cancelled.
template <class T = std::monostate>
class AsyncTask {
  struct State {
    TaskStatus status = TaskStatus::Running;
    std::optional<T> result;
    std::string error;
    std::vector<std::function<void()>> continuations;
  };

 public:
  AsyncTask() : state_(std::make_shared<State>()) {}

  TaskStatus status() const { return state_->status; }
  bool IsCompleted() const { return state_->status != TaskStatus::Running; }
  bool IsFaulted() const { return state_->status == TaskStatus::Faulted; }
  bool IsCanceled() const { return state_->status == TaskStatus::Canceled; }
  bool IsCompletedSuccessfully() const { return state_->status == TaskStatus::Completed; }
  // The value of a completed task; throws for any other.
  const T& Result() const;
  const std::string& Error() const { return state_->error; }

  // Runs fn on the main thread once the task has finished (also when it already has).
  void ContinueWithOnMainThread(std::function<void(const AsyncTask&)> fn) const;

  // The producer's side.
  void Complete(T value) const { Finish(TaskStatus::Completed, std::move(value), ""); }
  void Fault(std::string error) const { Finish(TaskStatus::Faulted, std::nullopt, std::move(error)); }
  void Cancel() const { Finish(TaskStatus::Canceled, std::nullopt, "canceled"); }

 private:
  void Finish(TaskStatus status, std::optional<T> value, std::string error) const;
  std::shared_ptr<State> state_;
};

namespace detail {
// Continuations belong to the client generation they were attached in; Reset() starts a new one.
uint64_t ContinuationGeneration();
// Posts fn to the main thread; dropped when the client was reset after generation `gen`.
void PostContinuation(uint64_t gen, std::function<void()> fn);
}  // namespace detail

enum class DependencyStatus { Available, NotConfigured, InvalidEndpoint };
enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { None, Throttled, Error };

const char* ToString(DependencyStatus s);

struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Failure;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::None;
  // Until when the server refused further fetches (HTTP 429 with its Retry-After).
  std::chrono::system_clock::time_point throttledEndTime{};
  std::chrono::system_clock::time_point fetchTime{};  // of the last successful fetch
};

enum class ValueSource { Static, Default, Remote };

struct ConfigValue {
  std::string text;
  ValueSource source = ValueSource::Static;
  const std::string& StringValue() const { return text; }
};

class RemoteConfig {
 public:
  static RemoteConfig& Get();

  // Available when the endpoint setting is set to an http, https or file address.
  static AsyncTask<DependencyStatus> CheckAndFixDependenciesAsync();

  AsyncTask<> SetDefaultsAsync(std::map<std::string, std::string> defaults);
  // Fetches from the endpoint unless the last successful fetch is younger than cacheExpiration.
  // Fails at once while throttled.
  AsyncTask<> FetchAsync(std::chrono::seconds cacheExpiration);
  // Makes the last fetched values current; true when there were fetched values to activate.
  AsyncTask<bool> ActivateAsync();

  ConfigInfo info() const;
  // The active fetched value, else the default, else "".
  ConfigValue GetValue(const std::string& key) const;

  // The date and time in the form the log uses ("2024-05-01 13:45:07", local time).
  static std::string FormatTime(std::chrono::system_clock::time_point t);

  // Forgets every value and state and drops queued continuations (tests).
  static void Reset();

  struct Impl;

 private:
  RemoteConfig();
  std::shared_ptr<Impl> impl_;
};

// ---- AsyncTask ----

template <class T>
const T& AsyncTask<T>::Result() const {
  if (state_->status != TaskStatus::Completed || !state_->result)
    throw std::logic_error("AsyncTask::Result of a task that did not complete: " + state_->error);
  return *state_->result;
}

template <class T>
void AsyncTask<T>::ContinueWithOnMainThread(std::function<void(const AsyncTask&)> fn) const {
  AsyncTask self = *this;
  uint64_t gen = detail::ContinuationGeneration();
  auto run = [self, fn = std::move(fn)] { fn(self); };
  if (IsCompleted()) detail::PostContinuation(gen, run);
  else state_->continuations.push_back([gen, run] { detail::PostContinuation(gen, run); });
}

template <class T>
void AsyncTask<T>::Finish(TaskStatus status, std::optional<T> value, std::string error) const {
  if (state_->status != TaskStatus::Running) return;
  state_->status = status;
  state_->result = std::move(value);
  state_->error = std::move(error);
  auto continuations = std::move(state_->continuations);
  state_->continuations.clear();
  for (auto& c : continuations) c();
}

}  // namespace pf
