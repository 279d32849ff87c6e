#pragma once
// Analytics events: a named event with named integer, real or text parameters. Offline, each
// event is appended as one JSON line to "analytics.jsonl" in the persistent data folder, e.g.
//   {"event":"complete","params":{"hit":0,"item":2,"progress":1.0,"rank":1.06}}
// Parameters keep their order. A failed write is logged and otherwise ignored: analytics never
// stops the game.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pf {

class Analytics {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";

  using Value = std::variant<int64_t, double, std::string>;
  struct Parameter {
    std::string name;
    Value value;
  };

  static void LogEvent(const std::string& name, const std::vector<Parameter>& parameters = {});
  // The event as it is written (without the line end).
  static std::string Format(const std::string& name, const std::vector<Parameter>& parameters);
  // The file events go to now.
  static std::string FilePath();
};

}  // namespace pf
