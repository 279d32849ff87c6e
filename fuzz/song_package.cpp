// The song package reader: a zip archive from bytes, as downloaded or read from the cache. Any
// bytes are either refused with PackageError or open as a package whose listed entries each read
// or are refused as damaged; a package that passes the check reads its level text.
#include <string>

#include "FuzzTarget.h"
#include "platform/SongPackage.h"

PF_FUZZ_TARGET(song_package) {
  using namespace pf;
  const std::string bytes = fuzz::Text(data, size);
  const std::string problem = SongPackage::Check(bytes, "song");

  std::shared_ptr<SongPackage> package;
  try {
    package = SongPackage::FromBytes(bytes);
  } catch (const PackageError&) {
    PF_FUZZ_CHECK(!problem.empty(), "bytes that passed the check do not open");
    return 0;
  }
  PF_FUZZ_CHECK(package->size() == size, "the package holds other bytes than it was given");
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
