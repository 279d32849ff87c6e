#pragma once
// The one debug log: information and error levels. Tests read the lines back.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct LogLine {
  bool error = false;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Error(std::string_view text);
  template <class... A>
  static void Infof(fmt::format_string<A...> f, A&&... a) {
    Info(fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  static void Errorf(fmt::format_string<A...> f, A&&... a) {
    Error(fmt::format(f, std::forward<A>(a)...));
  }

  // Lines kept in memory (the last few thousand), oldest first.
  static std::vector<LogLine> Lines();
  static void ClearLines();
  static bool Contains(std::string_view text, bool errorOnly = false);
  static int ErrorCount();
  // Also append every line to this file (empty: stop).
  static void SetFile(const std::string& path);
  // Silence the console (the memory copy stays).
  static void SetQuiet(bool quiet);
};

}  // namespace pf
