#pragma once
// Song packages: zip archives holding a song's level as the text asset "<name>.json" and its
// audio as "<name>.mp3", both named after the package.
//
// PackageRequest fetches one, by address with a version (kept in an on-disk cache in the
// persistent data folder, keyed by name and version) or by local path. Every package is checked
// before use: a readable zip archive whose entries pass their checksums and that holds the
// song's text asset. A damaged cached file is deleted and fetched again.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pf {

class WebRequest;

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One asset loaded from a package: a text, an audio clip, or nothing (missing or unreadable).
struct PackageAsset {
  enum class Kind { None, Text, Audio };
  Kind kind = Kind::None;
  std::string name;
  std::string text;        // Text
  AudioClipPtr audio;      // Audio
  std::string error;       // why it is None

  bool isText() const { return kind == Kind::Text; }
  bool isAudio() const { return kind == Kind::Audio; }
};

// An asynchronous asset load: the entry is read (and audio decoded) on a worker thread; the
// result appears on the main thread. Destroying the request waits for the worker.
class AssetRequest {
 public:
  ~AssetRequest();
  AssetRequest(const AssetRequest&) = delete;
  AssetRequest& operator=(const AssetRequest&) = delete;
  bool isDone() const;
  // Valid once done.
  const PackageAsset& asset() const;

  struct Shared;

 private:
  friend class SongPackage;
  AssetRequest();
  static std::unique_ptr<AssetRequest> Start(
      std::function<PackageAsset(const std::atomic<bool>&)> work);
  std::shared_ptr<Shared> shared_;
};

class SongPackage {
 public:
  static std::string TextEntry(const std::string& name) { return name + ".json"; }
  static std::string AudioEntry(const std::string& name) { return name + ".mp3"; }

  // Opens a package held in memory. Throws PackageError when the bytes are not a zip archive.
  static std::shared_ptr<SongPackage> FromBytes(std::string bytes);
  // Why `bytes` cannot serve as the package of `name` (not a zip archive, an entry that fails
  // its checksum, no text asset "<name>.json"); empty when it can.
  static std::string Check(const std::string& bytes, const std::string& name);

  // A zip archive of the given entries (name, content); audio is stored, text compressed. The
  // same input always gives the same bytes.
  static std::string Build(const std::vector<std::pair<std::string, std::string>>& entries);
  // The package of song `name`: its level text and its MP3 bytes.
  static std::string BuildSong(const std::string& name, const std::string& mp3,
                               const std::string& levelText);

  std::vector<std::string> entryNames() const;
  bool HasEntry(const std::string& entry) const;
  // The entry's bytes; throws PackageError when absent or damaged.
  std::string ReadEntry(const std::string& entry) const;
  size_t size() const { return bytes_->size(); }

  // Loads the text asset `name` ("<name>.json") or the audio asset `name` ("<name>.mp3",
  // decoded). A missing or unreadable entry gives an asset of kind None.
  std::unique_ptr<AssetRequest> LoadTextAsync(const std::string& name) const;
  std::unique_ptr<AssetRequest> LoadAudioAsync(const std::string& name) const;
  // Decodes MP3 bytes on a worker thread into an audio asset named `name`.
  static std::unique_ptr<AssetRequest> DecodeAudioAsync(std::string mp3, std::string name);

  explicit SongPackage(std::shared_ptr<const std::string> bytes);

 private:
  std::unique_ptr<AssetRequest> LoadAsync(const std::string& name, PackageAsset::Kind kind) const;
  std::shared_ptr<const std::string> bytes_;
  std::vector<std::string> entries_;
};

class PackageRequest {
 public:
  // The package `name` at `url`, version `version`. A cached copy of that name and version is
  // used when it passes the check; otherwise the package is downloaded, checked and cached,
  // replacing any other version of the same name.
  static std::unique_ptr<PackageRequest> FromAddress(std::string url, std::string name,
                                                     uint32_t version);
  // A package file on disk (no cache). When `name` is given, the file must hold its text asset.
  static std::unique_ptr<PackageRequest> FromFile(std::string path, std::string name = "");
  ~PackageRequest();
  PackageRequest(const PackageRequest&) = delete;
  PackageRequest& operator=(const PackageRequest&) = delete;

  // Main thread; polling advances the request.
  bool isDone();
  float downloadProgress() const;
  // Failed for any reason (connection, HTTP status, damaged package); error() says why.
  bool failed() const { return done_ && !package_; }
  // Failed in the transfer itself (could not connect, time-out, cut short, unreadable file).
  bool isConnectionError() const { return connectionError_; }
  const std::string& error() const { return error_; }
  std::shared_ptr<SongPackage> package() const { return package_; }
  // True when the package came from the on-disk cache without a download.
  bool fromCache() const { return fromCache_; }

  // "packages" in the persistent data folder.
  static std::string CacheFolder();
  static std::string CachePath(const std::string& name, uint32_t version);

 private:
  PackageRequest() = default;
  void Finish();
  void Fail(std::string error, bool connection);

  std::string url_, name_, cachePath_;
  uint32_t version_ = 0;
  bool cached_ = false;
  std::unique_ptr<WebRequest> web_;
  bool done_ = false;
  bool connectionError_ = false;
  bool fromCache_ = false;
  std::string error_;
  std::shared_ptr<SongPackage> package_;
};

}  // namespace pf
