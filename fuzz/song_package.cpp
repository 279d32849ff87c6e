// The song package reader: a zip archive from bytes, as downloaded or read from the cache. Any
// bytes are either refused with PackageError or open as a package whose listed entries each read
// or are refused as damaged; a package that passes the check reads its level text.
//
// The zip library is not instrumented, so random bytes rarely get past its first checks. An
// input that does not start like a zip archive therefore describes one instead: entries (name,
// content, compression follows the name as in Build) and then byte flips applied to the built
// archive, which reach the damaged-entry paths a download cut or a bad disk produces.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FuzzTarget.h"
#include "platform/services/SongPackage.h"

namespace {

// Reads the description: a count of entries (0..3), each a name (length byte, up to 31) and a
// content (two length bytes, up to 4095), then (offset, xor) triples that damage the archive.
std::string BuildDescribed(const uint8_t* data, size_t size) {
  size_t pos = 0;
  auto byte = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
  auto take = [&](size_t n) {
    n = std::min(n, size - pos);
    std::string s(reinterpret_cast<const char*>(data) + pos, n);
    pos += n;
    return s;
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (int n = byte() % 4; n > 0; --n) {
    std::string name = take(byte() % 32);
    size_t len = static_cast<size_t>(byte()) | (static_cast<size_t>(byte()) << 8);
    entries.emplace_back(std::move(name), take(len % 4096));
  }
  std::string zip;
  try {
    zip = pf::SongPackage::Build(entries);
  } catch (const pf::PackageError&) {
    return {};  // names the archive cannot hold
  }
  while (pos + 3 <= size && !zip.empty()) {
    size_t at = (static_cast<size_t>(data[pos]) | (static_cast<size_t>(data[pos + 1]) << 8)) % zip.size();
    zip[at] = static_cast<char>(zip[at] ^ static_cast<char>(data[pos + 2]));
    pos += 3;
  }
  return zip;
}

}  // namespace

PF_FUZZ_TARGET(song_package) {
  using namespace pf;
  const bool raw = size >= 2 && data[0] == 'P' && data[1] == 'K';
  const std::string bytes = raw ? fuzz::Text(data, size) : BuildDescribed(data, size);
  const std::string problem = SongPackage::Check(bytes, "song");

  std::shared_ptr<SongPackage> package;
  try {
    package = SongPackage::FromBytes(bytes);
  } catch (const PackageError&) {
    PF_FUZZ_CHECK(!problem.empty(), "bytes that passed the check do not open");
    return 0;
  }
  PF_FUZZ_CHECK(package->size() == bytes.size(), "the package holds other bytes than it was given");
  for (const auto& entry : package->entryNames()) {
    PF_FUZZ_CHECK(package->HasEntry(entry), "a listed entry is not there");
    try {
      package->ReadEntry(entry);
    } catch (const PackageError&) {
      PF_FUZZ_CHECK(!problem.empty(), "a damaged entry in a package that passed the check");
    }
  }
  if (problem.empty()) {
    PF_FUZZ_CHECK(package->HasEntry(SongPackage::TextEntry("song")), "a checked package without its level");
    package->ReadEntry(SongPackage::TextEntry("song"));  // must not throw
  }
  return 0;
}
