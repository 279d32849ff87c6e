#include "platform/KeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace pf {
namespace {
std::unique_ptr<KeyValueStore> g_store;

bool IsLock(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }
// Only these say that the file itself is bad; every other failure (a full or read-only disk, an
// I/O error, no memory) leaves a file that may well be sound.
bool IsDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// rc of the check's step (SQLITE_ROW when it ran) and its first line.
int QuickCheck(sqlite3* db, std::string* verdict) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) *verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  return rc;
}

std::string UriPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
}  // namespace

KeyValueStore& KeyValueStore::Get() {
  if (!g_store) g_store = std::make_unique<KeyValueStore>(Paths::Combine(Paths::PersistentFolder(), "save.db"));
  return *g_store;
}

void KeyValueStore::Reset() { g_store.reset(); }

KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
  std::string why, aside;
  Opened r = Opened::Damaged;
  for (int attempt = 0; attempt < 2; ++attempt) {
    r = TryOpen(&why);
    if (r == Opened::Ready) {
      Loaded l = Load(db_, &why);
      if (l != Loaded::Ok) {
        sqlite3_close(db_);
        db_ = nullptr;
        values_.clear();
        r = l == Loaded::Damaged ? Opened::Damaged : Opened::Unreadable;
      }
    }
    if (r != Opened::Damaged || attempt == 1) break;
    aside = MoveAside(why);
  }
  // What can still be read of a damaged file goes into the fresh one.
  auto adopt = [&] {
    if (aside.empty()) return;
    auto rows = Salvage(aside);
    for (auto& [key, value] : rows)
      if (values_.emplace(key, std::move(value)).second) unsaved_.insert(key);
    Log::Errorf("key-value store: {} value(s) recovered from {}", rows.size(), aside);
    FlushUnsaved();
  };
  switch (r) {
    case Opened::Ready:
      mayReopen_ = true;
      adopt();
      return;
    case Opened::Locked:
      // Another process owns the file: its values are unknown, so this session never writes.
      Log::Errorf("key-value store: {} is locked by another process", path_);
      break;
    case Opened::Damaged:
      break;
    case Opened::Unreadable:
      Log::Errorf("key-value store: cannot read {}: {}", path_, why);
      break;
    case Opened::Unwritable:
      Log::Errorf("key-value store: cannot write {}: {}", path_, why);
      mayReopen_ = LoadReadOnly();
      adopt();
      if (mayReopen_) {
        Log::Errorf("key-value store: progress is kept in memory and saved once {} can be written", path_);
        return;
      }
      break;
  }
  if (r != Opened::Unwritable) adopt();
  Log::Errorf("key-value store: cannot use {}; progress is kept in memory only", path_);
}

KeyValueStore::~KeyValueStore() {
  FlushUnsaved();
  if (!unsaved_.empty())
    Log::Errorf("key-value store: {} value(s) could not be saved to {}", unsaved_.size(), path_);
  if (db_) sqlite3_close(db_);
}

KeyValueStore::Opened KeyValueStore::TryOpen(std::string* why) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](Opened how) {
    *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return how;
  };
  if (rc != SQLITE_OK) return fail(IsDamage(rc) ? Opened::Damaged : Opened::Unwritable);
  sqlite3_busy_timeout(db, 2000);
  // A file that is not a database, or a damaged one, fails here.
  std::string verdict;
  rc = QuickCheck(db, &verdict);
  if (IsLock(rc)) return fail(Opened::Locked);
  if (rc == SQLITE_ROW && verdict != "ok") {
    *why = verdict;
    sqlite3_close(db);
    return Opened::Damaged;
  }
  if (rc != SQLITE_ROW) return fail(IsDamage(rc) ? Opened::Damaged : Opened::Unwritable);
  // These write to the file, so a full or read-only disk fails them on a sound file.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                          "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value)"}) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (IsLock(rc)) return fail(Opened::Locked);
    if (rc != SQLITE_OK) return fail(IsDamage(rc) ? Opened::Damaged : Opened::Unwritable);
  }
  db_ = db;
  return Opened::Ready;
}

std::string KeyValueStore::MoveAside(const std::string& reason) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = path_ + ".damaged-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  if (ec) {
    Log::Errorf("key-value store: {} is damaged ({}) and cannot be moved aside: {}", path_, reason, ec.message());
    return "";
  }
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::rename(path_ + suffix, aside + suffix, ec);
  Log::Errorf("key-value store: {} is damaged ({}); kept as {} and starting with what can be read of it",
              path_, reason, aside);
  return aside;
}

// Rows that can still be read from a damaged file. A scan stops at the first bad page it meets,
// so the table is read from both ends and along its key index, which together reach around a
// bad page in the middle.
std::map<std::string, KeyValueStore::Value> KeyValueStore::Salvage(const std::string& path) {
  std::map<std::string, Value> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(("file:" + UriPath(path) + "?mode=ro").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  // Lets a file cut short be read up to where it ends (the connection is read-only).
  sqlite3_exec(db, "PRAGMA writable_schema=1", nullptr, nullptr, nullptr);
  for (const char* sql : {"SELECT key, value FROM kv ORDER BY rowid", "SELECT key, value FROM kv ORDER BY rowid DESC",
                          "SELECT key, value FROM kv INDEXED BY sqlite_autoindex_kv_1 ORDER BY key",
                          "SELECT key, value FROM kv INDEXED BY sqlite_autoindex_kv_1 ORDER BY key DESC"}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(st, 0);
        if (!k || rows.count(reinterpret_cast<const char*>(k))) continue;
        std::string key = reinterpret_cast<const char*>(k);
        if (sqlite3_column_type(st, 1) == SQLITE_INTEGER)
          rows[key] = static_cast<long long>(sqlite3_column_int64(st, 1));
        else if (const unsigned char* t = sqlite3_column_text(st, 1))
          rows[key] = std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

KeyValueStore::Loaded KeyValueStore::Load(sqlite3* db, std::string* why) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* k = sqlite3_column_text(st, 0);
      if (!k) continue;
      std::string key = reinterpret_cast<const char*>(k);
      if (sqlite3_column_type(st, 1) == SQLITE_INTEGER)
        values_[key] = static_cast<long long>(sqlite3_column_int64(st, 1));
      else if (const unsigned char* t = sqlite3_column_text(st, 1))
        values_[key] = std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    }
  }
  sqlite3_finalize(st);
  // A table that is not there yet is an empty store; a scan cut short by a bad page is a damaged
  // file; one cut short by anything else leaves values unknown.
  if (rc == SQLITE_DONE || (rc == SQLITE_ERROR && values_.empty())) return Loaded::Ok;
  *why = sqlite3_errmsg(db);
  return IsDamage(rc) ? Loaded::Damaged : Loaded::Unreadable;
}

// The values of a file that cannot be opened for writing. True when they were read, or when
// there is no file: either way the session knows everything that is saved.
bool KeyValueStore::LoadReadOnly() {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec) && !ec) return true;
  std::vector<std::string> modes = {"mode=ro"};
  // Without locks or a journal: only sound while there is no journal that holds newer writes.
  auto wal = std::filesystem::file_size(path_ + "-wal", ec);
  if (ec || wal == 0) modes.push_back("immutable=1");
  for (const auto& mode : modes) {
    sqlite3* db = nullptr;
    std::string uri = "file:" + UriPath(path_) + "?" + mode, verdict, why;
    bool ok = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
              QuickCheck(db, &verdict) == SQLITE_ROW && verdict == "ok";
    if (ok) {
      values_.clear();
      ok = Load(db, &why) == Loaded::Ok;
    }
    sqlite3_close(db);
    if (ok) return true;
    values_.clear();
  }
  Log::Errorf("key-value store: cannot read {} either", path_);
  return false;
}

bool KeyValueStore::Put(const std::string& key) {
  auto it = values_.find(key);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_,
                              it == values_.end() ? "DELETE FROM kv WHERE key = ?1"
                                                  : "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (it != values_.end()) {
      if (auto* i = std::get_if<long long>(&it->second))
        sqlite3_bind_int64(st, 2, *i);
      else {
        const auto& s = std::get<std::string>(it->second);
        sqlite3_bind_text(st, 2, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_DONE) return true;
  Log::Errorf("key-value store: cannot save \"{}\": {}; kept in memory and saved at the next write",
              key, sqlite3_errmsg(db_));
  return false;
}

void KeyValueStore::FlushUnsaved() {
  if (unsaved_.empty()) return;
  if (!db_ && mayReopen_) {
    std::string why;
    if (TryOpen(&why) == Opened::Damaged) {
      // Damaged while this session ran: it is not ours to replace.
      Log::Errorf("key-value store: {} is damaged ({}); progress is kept in memory only", path_, why);
      mayReopen_ = false;
    }
    if (db_) Log::Infof("key-value store: {} can be written again", path_);
  }
  if (!db_) return;
  // The first refusal ends the round: the others would meet the same full disk or lock.
  while (!unsaved_.empty()) {
    auto it = unsaved_.begin();
    if (!Put(*it)) return;
    unsaved_.erase(it);
  }
}

void KeyValueStore::SetInt(const std::string& key, int value) {
  values_[key] = static_cast<long long>(value);
  unsaved_.insert(key);
  FlushUnsaved();
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  unsaved_.insert(key);
  FlushUnsaved();
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* i = std::get_if<long long>(&it->second)) return static_cast<int>(*i);
  return defaultValue;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return defaultValue;
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

void KeyValueStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  unsaved_.insert(key);
  FlushUnsaved();
}

void KeyValueStore::Save() {
  FlushUnsaved();
  if (!db_) return;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  // A busy or refused checkpoint loses nothing: the journal keeps the writes.
  if (rc != SQLITE_OK && !IsLock(rc))
    Log::Errorf("key-value store: cannot fold the journal into {}: {}", path_, sqlite3_errmsg(db_));
}

}  // namespace pf
