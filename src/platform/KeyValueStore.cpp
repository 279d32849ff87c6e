#include "platform/KeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace pf {
namespace {
std::unique_ptr<KeyValueStore> g_store;

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    Log::Errorf("key-value store: {}: {}", sql, err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return false;
  }
  return true;
}
}  // namespace

KeyValueStore& KeyValueStore::Get() {
  if (!g_store) g_store = std::make_unique<KeyValueStore>(Paths::Combine(Paths::PersistentFolder(), "save.db"));
  return *g_store;
}

void KeyValueStore::Reset() { g_store.reset(); }

KeyValueStore::KeyValueStore(std::string path) : path_(std::move(path)) {
  if (!Open()) {
    Log::Errorf("key-value store: cannot use {}; progress is kept in memory only", path_);
    return;
  }
  Load();
}

KeyValueStore::~KeyValueStore() {
  if (db_) sqlite3_close(db_);
}

bool KeyValueStore::Open() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      Log::Errorf("key-value store: cannot open {}: {}", path_, db_ ? sqlite3_errmsg(db_) : "out of memory");
      sqlite3_close(db_);
      db_ = nullptr;
      return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // A file that is not a database, or a damaged one, fails here.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    std::string err = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      Log::Errorf("key-value store: {} is locked by another process", path_);
      sqlite3_close(db_);
      db_ = nullptr;
      return false;
    }
    if (verdict == "ok" && Exec(db_, "PRAGMA journal_mode=WAL") && Exec(db_, "PRAGMA synchronous=FULL") &&
        Exec(db_, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value)"))
      return true;
    sqlite3_close(db_);
    db_ = nullptr;
    if (attempt == 0) MoveAside(verdict.empty() ? err : verdict);
  }
  return false;
}

void KeyValueStore::MoveAside(const std::string& reason) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = path_ + ".damaged-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(path_, aside, ec);
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::rename(path_ + suffix, aside + suffix, ec);
  Log::Errorf("key-value store: {} is damaged ({}); kept as {} and starting with defaults", path_, reason,
              aside);
}

void KeyValueStore::Load() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &st, nullptr) != SQLITE_OK) return;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (sqlite3_column_type(st, 1) == SQLITE_INTEGER)
      values_[key] = static_cast<long long>(sqlite3_column_int64(st, 1));
    else if (const unsigned char* t = sqlite3_column_text(st, 1))
      values_[key] = std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
  }
  sqlite3_finalize(st);
}

void KeyValueStore::Write(const std::string& key, const Value& v) {
  values_[key] = v;
  if (!db_) return;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<long long>(&v))
      sqlite3_bind_int64(st, 2, *i);
    else {
      const auto& s = std::get<std::string>(v);
      sqlite3_bind_text(st, 2, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) Log::Errorf("key-value store: cannot save \"{}\": {}", key, sqlite3_errmsg(db_));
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

void KeyValueStore::SetInt(const std::string& key, int value) { Write(key, static_cast<long long>(value)); }
void KeyValueStore::SetString(const std::string& key, const std::string& value) { Write(key, value); }
bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

void KeyValueStore::DeleteKey(const std::string& key) {
  values_.erase(key);
  if (!db_) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
}

void KeyValueStore::Save() {
  if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace pf
