#include "beatmap/SampleStream.h"

#include <algorithm>
#include <cstring>

namespace pf {

std::shared_ptr<SampleStream> SampleStream::FromSamples(int channels, int frequency, std::vector<float> values) {
  auto s = std::make_shared<SampleStream>();
  s->channels_ = channels;
  s->frequency_ = frequency;
  s->expected_ = channels > 0 ? static_cast<int64_t>(values.size()) / channels : 0;
  s->count_ = values.size();
  s->storage_ = std::make_shared<std::vector<float>>(std::move(values));
  s->formatKnown_ = true;
  s->done_ = true;
  return s;
}

void SampleStream::SetFormat(int channels, int frequency, int64_t expectedInstants) {
  std::lock_guard lock(mutex_);
  channels_ = channels;
  frequency_ = frequency;
  expected_ = expectedInstants;
  size_t capacity = expectedInstants > 0 ? static_cast<size_t>(expectedInstants) * static_cast<size_t>(channels) : 0;
  storage_ = std::make_shared<std::vector<float>>();
  // The storage never shrinks or moves while consumers read below count_, except by replacement.
  storage_->reserve(std::max<size_t>(capacity, 1 << 16));
  formatKnown_ = true;
  changed_.notify_all();
}

float* SampleStream::WriteArea(size_t minValues) {
  // Only the producer changes the storage, so reading its fields needs no lock here; values at
  // or beyond count_ belong to the producer.
  auto& s = *storage_;
  if (s.capacity() - count_ < minValues) {
    // Move to larger storage; consumers keep the old one alive through their views.
    auto bigger = std::make_shared<std::vector<float>>();
    bigger->reserve(std::max(s.capacity() * 3 / 2, count_ + minValues));
    bigger->assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(count_));
    std::lock_guard lock(mutex_);
    storage_ = std::move(bigger);
  }
  auto& t = *storage_;
  // The vector's size tracks what is written so the values are owned elements.
  t.resize(std::max(t.size(), count_ + minValues));
  return t.data() + count_;
}

void SampleStream::Commit(size_t values) {
  std::lock_guard lock(mutex_);
  count_ += values;
  changed_.notify_all();
}

void SampleStream::Finish(std::string error) {
  std::lock_guard lock(mutex_);
  done_ = true;
  formatKnown_ = formatKnown_ || !error.empty();
  error_ = std::move(error);
  changed_.notify_all();
}

SampleStream::View SampleStream::Snapshot() const {
  std::lock_guard lock(mutex_);
  return View{storage_, count_, done_, error_};
}

SampleStream::View SampleStream::Wait(size_t have) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return count_ > have || done_; });
  return View{storage_, count_, done_, error_};
}

bool SampleStream::WaitFormat() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return formatKnown_ || done_; });
  return formatKnown_ && error_.empty();
}

bool SampleStream::formatKnown() const {
  std::lock_guard lock(mutex_);
  return formatKnown_;
}
bool SampleStream::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}
int SampleStream::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}
int SampleStream::frequency() const {
  std::lock_guard lock(mutex_);
  return frequency_;
}
int64_t SampleStream::expectedInstants() const {
  std::lock_guard lock(mutex_);
  return expected_;
}

}  // namespace pf
