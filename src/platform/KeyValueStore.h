#pragma once
// Persistent key-value store: one SQLite table, written through on every set, so nothing written
// before a flush is lost even if the process is killed. A damaged file is moved aside (never
// overwritten) and the game starts with what can still be read of it. A file that cannot be written (a full or
// read-only disk, a write lock held elsewhere) is never taken for a damaged one: its values are
// read, the session goes on in memory, and what could not be written is written on the next
// write or flush that succeeds.
#include <map>
#include <memory>
#include <set>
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
  // Makes every earlier write durable on disk (they already are, unless the disk refused them:
  // those are tried again here); also folds the journal in.
  void Save();

  const std::string& path() const { return path_; }
  // False when the file is not open and values live in memory only (for now, or for the session).
  bool persistent() const { return db_ != nullptr; }
  // Keys whose latest value has not reached the file yet.
  size_t unsavedCount() const { return unsaved_.size(); }

 private:
  using Value = std::variant<long long, std::string>;
  enum class Opened { Ready, Locked, Damaged, Unreadable, Unwritable };
  enum class Loaded { Ok, Damaged, Unreadable };
  Opened TryOpen(std::string* why);
  Loaded Load(sqlite3* db, std::string* why);
  bool LoadReadOnly();
  // Writes one key's current value (or its deletion) to the file.
  bool Put(const std::string& key);
  void FlushUnsaved();
  // The name it was moved to; empty when it could not be moved.
  std::string MoveAside(const std::string& reason);
  static std::map<std::string, Value> Salvage(const std::string& path);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Value> values_;
  std::set<std::string> unsaved_;
  // The values were read from the file (or there was none), so the session may write to it once
  // it can be opened for writing.
  bool mayReopen_ = false;
};

}  // namespace pf
