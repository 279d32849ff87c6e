#include "platform/services/Analytics.h"

#include <cstdio>
#include <memory>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace pf {

std::string Analytics::Format(const std::string& name, const std::vector<Parameter>& parameters) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& p : parameters)
    std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
  nlohmann::ordered_json line;
  line["event"] = name;
  line["params"] = std::move(params);
  // Invalid UTF-8 in a text parameter is replaced rather than failing the whole event.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Analytics::FilePath() { return Paths::Combine(Paths::PersistentFolder(), kFileName); }

void Analytics::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
  std::string path;
  try {
    std::string line = Format(name, parameters) + "\n";
    path = FilePath();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "ab"), &std::fclose);
    // One write per line, so concurrent readers never see half an event.
    if (!f || std::fwrite(line.data(), 1, line.size(), f.get()) != line.size() || std::fflush(f.get()) != 0)
      Log::Errorf("analytics: cannot write event \"{}\" to {}", name, path);
  } catch (const std::exception& e) {
    Log::Errorf("analytics: event \"{}\" not logged: {}", name, e.what());
  }
}

}  // namespace pf
