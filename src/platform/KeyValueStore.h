#pragma once
// Persistent key-value store: one SQLite table, written through on every set, so nothing written
// before a flush is lost even if the process is killed. A damaged file is moved aside (never
// overwritten) and the game starts with defaults.
#include <map>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;

namespace pf {

class KeyValueStore {
 public:
  // The game's store: "save.db" in the persistent data folder, opened on first use.
  static KeyValueStore& Get();
  // Closes the game's store; the next Get() opens it again (after a folder change, in tests).
  static void Reset();

  explicit KeyValueStore(std::string path);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  int GetInt(const std::string& key, int defaultValue = 0) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetInt(const std::string& key, int value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  // Makes every earlier write durable on disk (they already are; this also folds the journal in).
  void Save();

  const std::string& path() const { return path_; }
  // False when the file could not be used and values live in memory only.
  bool persistent() const { return db_ != nullptr; }

 private:
  using Value = std::variant<long long, std::string>;
  bool Open();
  void Load();
  void Write(const std::string& key, const Value& v);
  void MoveAside(const std::string& reason);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Value> values_;
};

}  // namespace pf
