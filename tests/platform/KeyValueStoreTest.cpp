// The save store on a real SQLite file: durability under SIGKILL, damaged and locked files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/KeyValueStore.h"
#include "platform/Log.h"
#include "support/TestSupport.h"

namespace pf {
namespace {

// Opens a store on a path in a temporary directory, changes values, and opens the same path again
// to see what reached the disk. The first store has to be gone by then, so an inner scope, a
// temporary object or a killed child process ends it before the last one opens. The log is shared
// by the whole process and is cleared before a test looks for messages in it.
TEST(KeyValueStoreTest, ValuesRoundTripWithDefaultsAndSurviveReopening) {
  test::TempDir dir;
  std::string path = dir.file("save.db");
  {
    KeyValueStore s(path);
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt("coin", 50), 50);
    EXPECT_EQ(s.GetString("canon in d", "none"), "none");
    s.SetInt("coin", 75);
    s.SetString("canon in d", "c***n;0.5;0.75");
    // Both kinds of quotes and a semicolon: this key comes back after reopening if it reaches SQL
    // as data and not as part of a statement.
    s.SetString("quote's \"key\"; DROP TABLE kv", "x");
    s.SetInt("gone", 1);
    s.DeleteKey("gone");
    EXPECT_EQ(s.GetString("coin", "text default"), "text default");  // an int is not a text
    s.Save();
  }
  KeyValueStore again(path);
  EXPECT_EQ(again.GetInt("coin"), 75);
  EXPECT_EQ(again.GetString("canon in d"), "c***n;0.5;0.75");
  EXPECT_EQ(again.GetString("quote's \"key\"; DROP TABLE kv"), "x");
  EXPECT_FALSE(again.HasKey("gone"));
}

TEST(KeyValueStoreTest, EverythingFlushedBeforeSigkillIsThere) {
  test::TempDir dir;
  std::string path = dir.file("save.db");
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    KeyValueStore s(path);
    for (int i = 0; i < 200; ++i) s.SetInt("coin", i);
    s.SetString("song", "a;1;0.5");
    s.Save();
    char ok = 'k';
    if (write(pipefd[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();  // killed here, with the file still open
  }
  // The parent gives up its own write end; otherwise the read below would block for good if the
  // child died before sending its byte.
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  // The byte was sent after Save() returned, and SIGKILL runs no destructor, so the values found
  // below owe nothing to an orderly close.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  close(pipefd[0]);

  KeyValueStore s(path);
  EXPECT_TRUE(s.persistent());
  EXPECT_EQ(s.GetInt("coin"), 199);
  EXPECT_EQ(s.GetString("song"), "a;1;0.5");
}

TEST(KeyValueStoreTest, DamagedFileIsKeptAsideLoggedAndTheGameStartsWithDefaults) {
  test::TempDir dir;
  std::string path = dir.file("save.db");
  std::string garbage(8192, '\x5a');
  test::WriteFile(path, "this is not a database" + garbage);
  Log::ClearLines();
  {
    KeyValueStore s(path);
    EXPECT_EQ(s.GetInt("coin", 50), 50);
    EXPECT_TRUE(Log::Contains("is damaged", true));
    s.SetInt("coin", 60);  // new progress is saved in a fresh file
  }
  bool aside = false;
  // rfind(prefix, 0) == 0 means "starts with"; the content is compared too, so an empty file of
  // the right name would not pass.
  for (auto& f : std::filesystem::directory_iterator(dir.path()))
    if (f.path().filename().string().rfind("save.db.damaged-", 0) == 0 &&
        test::ReadFile(f.path().string()).rfind("this is not a database", 0) == 0)
      aside = true;
  EXPECT_TRUE(aside);
  EXPECT_EQ(KeyValueStore(path).GetInt("coin"), 60);
}

TEST(KeyValueStoreTest, FileLockedByAnotherProcessFallsBackToMemoryWithoutTouchingIt) {
  test::TempDir dir;
  std::string path = dir.file("save.db");
  { KeyValueStore(path).SetInt("coin", 80); }
  // Another connection holds an exclusive lock (as another process would).
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  Log::ClearLines();
  {
    KeyValueStore s(path);
    EXPECT_FALSE(s.persistent());
    EXPECT_TRUE(Log::ErrorCount() > 0);
    s.SetInt("coin", 1);
    EXPECT_EQ(s.GetInt("coin"), 1);
  }
  // In exclusive locking mode the commit keeps the file lock; closing the connection releases it,
  // which the next store needs.
  sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  KeyValueStore s(path);
  EXPECT_TRUE(s.persistent());
  EXPECT_EQ(s.GetInt("coin"), 80);
}

}  // namespace
}  // namespace pf
