#pragma once
// The songs of one run, shared by the controllers that process them side by side (--jobs).
// Main thread only.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beatmap/SongReport.h"

namespace pf {

class SongQueue {
 public:
  explicit SongQueue(std::vector<std::string> files, int workers)
      : files_(files.begin(), files.end()), workers_(workers) {}

  std::optional<std::string> Next() {
    if (files_.empty()) return std::nullopt;
    std::string f = std::move(files_.front());
    files_.pop_front();
    return f;
  }
  // A controller has no more songs; true for the last one.
  bool WorkerDone() { return --workers_ == 0; }
  bool finished() const { return workers_ <= 0; }

  // One report per song started, in starting order.
  SongReport& NewReport() { return *reports_.emplace_back(std::make_unique<SongReport>()); }
  const std::vector<std::unique_ptr<SongReport>>& reports() const { return reports_; }

 private:
  std::deque<std::string> files_;
  int workers_;
  std::vector<std::unique_ptr<SongReport>> reports_;
};

}  // namespace pf
