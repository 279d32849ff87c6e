#pragma once
// The outcome of one song, for the command's progress bars and summary. The analysis thread
// writes `progress` while it runs; everything else is written before it starts or by it before
// it ends, and read by the main thread only after that.
#include <atomic>
#include <string>

namespace pf {

struct SongReport {
  enum class State { Waiting, Decoding, Analysing, Written, Failed };

  std::string name;
  std::string file;
  std::atomic<float> progress{0};  // 0 .. 1 of the song's frames
  State state = State::Waiting;
  int beats = 0;
  int jumpPoints = 0;
  double seconds = 0;
  std::string outcome;  // the level's path, or why none was written
  bool finished = false;  // the song's routine has ended (main thread)
};

}  // namespace pf
