#pragma once
// The audio request of one song: its MP3 file is decoded on a thread of its own into a
// SampleStream, so that the analysis can start on the first frames while the rest is decoded.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "beatmap/SampleStream.h"

namespace pf {

class DecodeRequest {
 public:
  // Starts decoding at once; `window` values of the stream are kept before it slides.
  explicit DecodeRequest(std::string path, size_t window = SampleStream::kWindow);
  ~DecodeRequest();  // stops the decoder and waits for it
  DecodeRequest(const DecodeRequest&) = delete;
  DecodeRequest& operator=(const DecodeRequest&) = delete;

  const std::shared_ptr<SampleStream>& stream() const { return stream_; }
  // The stream is open: format known, or the request has failed.
  bool isOpen() const { return stream_->formatKnown() || stream_->done(); }
  bool isDone() const { return stream_->done(); }
  // The decoder's error text once the request has failed; empty otherwise.
  std::string error() const { return stream_->Snapshot().error; }

 private:
  void Run();

  std::string path_;
  std::shared_ptr<SampleStream> stream_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace pf
