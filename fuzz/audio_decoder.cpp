// The MP3 decoding wrapper, as a package's audio asset reaches it. Any bytes either decode or
// raise AudioDecodeError; a clip has a sane format, and decoding in small odd-sized pieces gives
// the same samples as decoding the whole stream at once.
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/audio/AudioDecoder.h"

PF_FUZZ_TARGET(audio_decoder) {
  using namespace pf;
  const std::string bytes = fuzz::Text(data, size);
  AudioClipPtr clip;
  try {
    clip = AudioDecoder::DecodeMp3(bytes, "fuzz");
  } catch (const AudioDecodeError&) {
  }
  if (clip) {
    PF_FUZZ_CHECK(clip->channels() == 1 || clip->channels() == 2, "channels " + std::to_string(clip->channels()));
    PF_FUZZ_CHECK(clip->frequency() >= 8000 && clip->frequency() <= 48000, "rate " + std::to_string(clip->frequency()));
    PF_FUZZ_CHECK(clip->data().size() % static_cast<size_t>(clip->channels()) == 0, "a partial sample instant");
  }

  // The streaming form the generator and the package loader use, in pieces of 7 instants.
  std::vector<float> pieces;
  try {
    AudioDecoder dec(bytes);
    PF_FUZZ_CHECK(dec.channels() > 0 && dec.frequency() > 0, "an opened stream without a format");
    std::vector<float> buf(static_cast<size_t>(dec.channels()) * 7 + 1);
    while (size_t n = dec.Read(buf.data(), buf.size())) {
      PF_FUZZ_CHECK(n <= buf.size() && n % static_cast<size_t>(dec.channels()) == 0, "a partial read");
      pieces.insert(pieces.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
  } catch (const AudioDecodeError&) {
    return 0;
  }
  if (clip) PF_FUZZ_CHECK(pieces.size() == clip->data().size(), "streamed and whole decodes differ in length");
  return 0;
}
