#pragma once
// Interleaved 32-bit float samples that arrive from one producer thread (a decoder) while one or
// more consumers read the part that has arrived. A consumer takes a View: a shared hold on the
// storage and the count of values in it that are complete, which stay valid and unchanged while
// the view is held even if the producer moves on to larger storage.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

class SampleStream {
 public:
  struct View {
    std::shared_ptr<const std::vector<float>> storage;
    size_t count = 0;    // complete values
    bool done = false;   // no more will come
    std::string error;   // why the stream ended early; empty when it ended normally
    const float* data() const { return storage ? storage->data() : nullptr; }
  };

  // A finished stream over values already in memory.
  static std::shared_ptr<SampleStream> FromSamples(int channels, int frequency, std::vector<float> values);

  // Producer side. SetFormat comes first; expectedInstants sizes the storage (-1: unknown).
  void SetFormat(int channels, int frequency, int64_t expectedInstants);
  // Room for at least `minValues` more values; write there, then Commit how many were written.
  float* WriteArea(size_t minValues);
  void Commit(size_t values);
  void Finish(std::string error = {});

  // Consumer side. Blocks until more than `have` values are complete or the stream has ended.
  View Wait(size_t have) const;
  View Snapshot() const;
  // Blocks until the format is known or the stream has ended.
  bool WaitFormat() const;

  bool formatKnown() const;
  bool done() const;
  int channels() const;
  int frequency() const;
  int64_t expectedInstants() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::shared_ptr<std::vector<float>> storage_;
  size_t count_ = 0;
  bool formatKnown_ = false;
  bool done_ = false;
  std::string error_;
  int channels_ = 0;
  int frequency_ = 0;
  int64_t expected_ = -1;
};

}  // namespace pf
