#include "platform/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <memory>
#include <mutex>

namespace pf {
namespace {

struct LogState {
  std::mutex mutex;  // the generator's analysis thread logs too
  std::deque<LogLine> lines;
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  bool quiet = false;
  int errors = 0;
  static constexpr size_t kKeep = 20000;

  LogState() {
    console = std::make_shared<spdlog::logger>(
        "pulsefield", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    console->set_pattern("%H:%M:%S.%e %^%l%$ %v");
  }
};

LogState& State() {
  static LogState* s = new LogState();  // outlives static destructors that may still log
  return *s;
}

void Write(bool error, std::string_view text) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.push_back({error, std::string(text)});
  if (s.lines.size() > LogState::kKeep) s.lines.pop_front();
  if (error) ++s.errors;
  auto level = error ? spdlog::level::err : spdlog::level::info;
  if (!s.quiet) s.console->log(level, "{}", text);
  if (s.file) {
    s.file->log(level, "{}", text);
    s.file->flush();
  }
}

}  // namespace

void Log::Info(std::string_view text) { Write(false, text); }
void Log::Error(std::string_view text) { Write(true, text); }

std::vector<LogLine> Log::Lines() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return {s.lines.begin(), s.lines.end()};
}

void Log::ClearLines() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
  s.errors = 0;
}

bool Log::Contains(std::string_view text, bool errorOnly) {
  for (const auto& l : Lines())
    if ((!errorOnly || l.error) && l.text.find(text) != std::string::npos) return true;
  return false;
}

int Log::ErrorCount() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.errors;
}

void Log::SetFile(const std::string& path) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.file.reset();
  if (path.empty()) return;
  try {
    s.file = std::make_shared<spdlog::logger>(
        "pulsefield-file", std::make_shared<spdlog::sinks::basic_file_sink_mt>(path));
    s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  } catch (const std::exception& e) {
    s.console->error("cannot open log file {}: {}", path, e.what());
  }
}

void Log::SetQuiet(bool quiet) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.quiet = quiet;
}

}  // namespace pf
