// A preloaded library that makes file operations under one folder fail the way a full or a
// read-only disk does, or kills the process at a chosen operation. It works the same for root and
// for other users, where permissions alone cannot make a folder unwritable.
//
// Settings (environment):
//   PF_FAULT_PATH    absolute path prefix; only files whose path starts with it are touched
//   PF_FAULT_OPS     comma list: create, write, sync, rename, remove, mkdir, truncate (or "all")
//   PF_FAULT_ERRNO   ENOSPC (default), EROFS, EIO or EDQUOT
//   PF_FAULT_QUOTA   bytes that writes may still put under the prefix before they fail; the write
//                    that crosses it is cut short, as on a disk that fills up (default 0)
//   PF_FAULT_SKIP    matching operations (other than writes within the quota) let through first
//   PF_FAULT_ACTION  "fail" (default); "kill": SIGKILL instead of the operation; "kill-after":
//                    the operation, then SIGKILL
//   PF_FAULT_SWITCH  a file; faults happen only while it exists
//   PF_FAULT_LOG     a file that gets one line "<op> <path>" per injected fault
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// One bit per operation lets g_ops hold a set of them. The "all" entry in Setup is 127, the sum 1
// + 2 + 4 + 8 + 16 + 32 + 64, so a new operation needs its own bit and a larger sum there.
enum Op { OP_CREATE = 1, OP_WRITE = 2, OP_SYNC = 4, OP_RENAME = 8, OP_REMOVE = 16, OP_MKDIR = 32, OP_TRUNCATE = 64 };

// NULL means no prefix was set, and the wrappers then pass calls straight on. The pointer leads
// into the environment itself, as do g_switch and g_log.
static const char* g_prefix;
static size_t g_prefixLen;
static int g_ops;
static int g_errno = ENOSPC;
static long long g_quota;
// Decide counts this down. Like the other counters it belongs to one process: a fork copies its
// present value, and an exec loads the library afresh and reads the settings again.
static long long g_skip;
static int g_action;  // 0 fail, 1 kill before, 2 kill after
static const char* g_switch;
static const char* g_log;
static int g_ready;

// Settings are read at the first intercepted call that needs them, which works even when another
// library opens files before main.
static void Setup(void) {
  if (g_ready) return;
  g_ready = 1;
  g_prefix = getenv("PF_FAULT_PATH");
  // An empty prefix is treated as unset, because a comparison over zero characters would match any
  // path.
  if (!g_prefix || !*g_prefix) {
    g_prefix = NULL;
    return;
  }
  g_prefixLen = strlen(g_prefix);
  const char* ops = getenv("PF_FAULT_OPS");
  if (!ops) ops = "all";
  static const struct { const char* name; int op; } names[] = {
      {"create", OP_CREATE}, {"write", OP_WRITE},   {"sync", OP_SYNC},         {"rename", OP_RENAME},
      {"remove", OP_REMOVE}, {"mkdir", OP_MKDIR},   {"truncate", OP_TRUNCATE}, {"all", 127}};
  // Names are searched for inside the list, so "write,sync" gives 2 | 4 = 6.
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strstr(ops, names[i].name)) g_ops |= names[i].op;
  const char* e = getenv("PF_FAULT_ERRNO");
  // Any other value leaves the default ENOSPC in place.
  if (e && strcmp(e, "EROFS") == 0) g_errno = EROFS;
  if (e && strcmp(e, "EIO") == 0) g_errno = EIO;
  if (e && strcmp(e, "EDQUOT") == 0) g_errno = EDQUOT;
  const char* q = getenv("PF_FAULT_QUOTA");
  if (q) g_quota = atoll(q);
  const char* s = getenv("PF_FAULT_SKIP");
  if (s) g_skip = atoll(s);
  const char* a = getenv("PF_FAULT_ACTION");
  if (a && strcmp(a, "kill") == 0) g_action = 1;
  if (a && strcmp(a, "kill-after") == 0) g_action = 2;
  g_switch = getenv("PF_FAULT_SWITCH");
  g_log = getenv("PF_FAULT_LOG");
}

// The switch file is looked up again for each candidate operation, so a test can turn faults on
// and off while the process runs.
static int Active(void) {
  if (!g_switch) return 1;
  struct stat st;
  return syscall(SYS_newfstatat, AT_FDCWD, g_switch, &st, 0) == 0;
}

// This compares text: the prefix /tmp/a also covers /tmp/ab/x. Callers check g_prefix for NULL
// first.
static int Matches(const char* path) { return path && strncmp(path, g_prefix, g_prefixLen) == 0; }

// The absolute form of `path` relative to `dirfd` (AT_FDCWD or an open folder).
static int Absolute(int dirfd, const char* path, char* out, size_t size) {
  // With no path there is nothing to match, so the callers skip the decision and leave the call to
  // the real function.
  if (!path) return 0;
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return 1;
  }
  char base[PATH_MAX];
  if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) return 0;
  } else {
    char link[64];
    // The link under /proc/self/fd leads to the path of the open folder. readlink adds no
    // terminator, hence the byte kept free for it below.
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, base, sizeof base - 1);
    if (n < 0) return 0;
    base[n] = 0;
  }
  // With the working folder /tmp/t, "save.db" becomes /tmp/t/save.db. The parts are only joined:
  // dots and symbolic links in the path stay as they were written.
  snprintf(out, size, "%s/%s", base, path);
  return 1;
}

// Recovers the name behind a descriptor for calls that get no path. A pipe or socket yields a name
// such as pipe:[123], which does not start with a slash and so cannot match an absolute prefix.
static int FdPath(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n < 0) return 0;
  out[n] = 0;
  return 1;
}

static void Note(const char* op, const char* path) {
  if (!g_log) return;
  // Raw system calls keep the log out of the wrappers below; otherwise its own open and write
  // could be failed or counted. O_APPEND lets several processes add lines to one log.
  int fd = (int)syscall(SYS_openat, AT_FDCWD, g_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[PATH_MAX + 32];
  int n = snprintf(line, sizeof line, "%s %s\n", op, path);
  if (n > 0) syscall(SYS_write, fd, line, (size_t)n);
  syscall(SYS_close, fd);
}

// 0: go ahead; -1: fail with g_errno (already set); 2: go ahead, then kill.
static int Decide(int op, const char* name, const char* path) {
  // Must come first, since the tests on the next line read what it sets.
  Setup();
  if (!g_prefix || !(g_ops & op) || !Matches(path) || !Active()) return 0;
  // With PF_FAULT_SKIP=2 the third matching operation is the first to be hit. Operations made
  // while the switch file is absent use up none of the count.
  if (g_skip > 0) {
    --g_skip;
    return 0;
  }
  // The line is logged before the kill because nothing in the process runs after SIGKILL.
  Note(name, path);
  if (g_action == 1) raise(SIGKILL);
  if (g_action == 2) return 2;
  // Set after Note, whose system calls may change errno.
  errno = g_errno;
  return -1;
}

// Declares a static pointer real_<name> inside the wrapper and fills it on first use. RTLD_NEXT
// searches the libraries after this one, so the wrapper finds the C library's function and not
// itself.
#define REAL(ret, name, ...)                                      \
  static ret (*real_##name)(__VA_ARGS__);                         \
  if (!real_##name) real_##name = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, #name)

// An open for writing counts as a create even without O_CREAT, as a read-only disk refuses that
// too. A plain O_RDONLY open gives 0 and is never failed.
static int Creates(int flags) { return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0; }

static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode,
                      int (*real)(int, const char*, int, ...)) {
  char abs[PATH_MAX];
  int d = 0;
  if (Creates(flags) && Absolute(dirfd, path, abs, sizeof abs)) d = Decide(OP_CREATE, "create", abs);
  if (d < 0) return -1;
  int fd = real(dirfd, path, flags, mode);
  // The real open has already run, so a new file is on disk although the caller never gets its
  // descriptor.
  if (d == 2) raise(SIGKILL);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  REAL(int, openat, int, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  return OpenCommon(dirfd, path, flags, mode, real_openat);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  REAL(int, openat64, int, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  return OpenCommon(dirfd, path, flags, mode, real_openat64);
}

// Goes through the real openat with AT_FDCWD, which resolves relative paths just as open does, so
// the two share OpenCommon.
int open(const char* path, int flags, ...) {
  REAL(int, openat, int, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  return OpenCommon(AT_FDCWD, path, flags, mode, real_openat);
}

int open64(const char* path, int flags, ...) {
  REAL(int, openat64, int, const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  return OpenCommon(AT_FDCWD, path, flags, mode, real_openat64);
}

// Calls the open defined above, which makes the decision once for both.
int creat(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

// The C library's fopen does its opening internally and does not reach the open wrappers, so the
// decision is made here. Modes with w, a or + count, such as "r+"; "r" and "rb" pass.
static FILE* FopenCommon(const char* path, const char* how, FILE* (*real)(const char*, const char*)) {
  char abs[PATH_MAX];
  int d = 0;
  if (how && (strchr(how, 'w') || strchr(how, 'a') || strchr(how, '+')) && Absolute(AT_FDCWD, path, abs, sizeof abs))
    d = Decide(OP_CREATE, "create", abs);
  if (d < 0) return NULL;
  FILE* f = real(path, how);
  if (d == 2) raise(SIGKILL);
  return f;
}

FILE* fopen(const char* path, const char* how) {
  REAL(FILE*, fopen, const char*, const char*);
  return FopenCommon(path, how, real_fopen);
}

FILE* fopen64(const char* path, const char* how) {
  REAL(FILE*, fopen64, const char*, const char*);
  return FopenCommon(path, how, real_fopen64);
}

// mkstemp opens its file inside the C library, out of reach of the open() above.
static int TempCommon(char* tmpl, int (*real)(char*, int), int flags) {
  char abs[PATH_MAX];
  int d = 0;
  // The decision comes before the name is filled in, so the log shows the template with its
  // XXXXXX, and a failed call leaves the template untouched.
  if (Absolute(AT_FDCWD, tmpl, abs, sizeof abs)) d = Decide(OP_CREATE, "create", abs);
  if (d < 0) return -1;
  int fd = real(tmpl, flags);
  if (d == 2) raise(SIGKILL);
  return fd;
}

int mkostemp(char* tmpl, int flags) {
  REAL(int, mkostemp, char*, int);
  return TempCommon(tmpl, real_mkostemp, flags);
}
int mkostemp64(char* tmpl, int flags) {
  REAL(int, mkostemp64, char*, int);
  return TempCommon(tmpl, real_mkostemp64, flags);
}
int mkstemp(char* tmpl) {
  // mkstemp is mkostemp with no extra flags, so one real function serves both.
  REAL(int, mkostemp, char*, int);
  return TempCommon(tmpl, real_mkostemp, 0);
}
int mkstemp64(char* tmpl) {
  REAL(int, mkostemp64, char*, int);
  return TempCommon(tmpl, real_mkostemp64, 0);
}

// Writes: within the quota they go through (the last one cut short); beyond it they fail.
static long long g_written;

// Returns 0 to go ahead with *allowed bytes, or -1 with errno set. Decide is not used, because a
// write is judged by its size against the quota.
static ssize_t WriteCommon(int fd, size_t count, size_t* allowed) {
  *allowed = count;
  Setup();
  if (!g_prefix || !(g_ops & OP_WRITE) || count == 0) return 0;
  char path[PATH_MAX];
  if (!FdPath(fd, path, sizeof path) || !Matches(path) || !Active()) return 0;
  // With a quota of 10000 and writes of 4096, two pass and bring the total to 8192. The third is
  // cut to 1808 bytes and the fourth fails. Overwriting old bytes counts as much as growing a
  // file.
  if (g_written + (long long)count <= g_quota) {
    g_written += (long long)count;
    return 0;
  }
  if (g_written < g_quota) {
    *allowed = (size_t)(g_quota - g_written);
    g_written = g_quota;
    Note("write-short", path);
    return 0;
  }
  Note("write", path);
  if (g_action == 1) raise(SIGKILL);
  errno = g_errno;
  return -1;
}

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(ssize_t, write, int, const void*, size_t);
  size_t allowed;
  if (WriteCommon(fd, count, &allowed) < 0) return -1;
  // A shortened write returns the smaller count, so a caller that goes on with the rest meets the
  // failure on its next call.
  return real_write(fd, buf, allowed);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t off) {
  REAL(ssize_t, pwrite, int, const void*, size_t, off_t);
  size_t allowed;
  if (WriteCommon(fd, count, &allowed) < 0) return -1;
  return real_pwrite(fd, buf, allowed, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t off) {
  REAL(ssize_t, pwrite64, int, const void*, size_t, off64_t);
  size_t allowed;
  if (WriteCommon(fd, count, &allowed) < 0) return -1;
  return real_pwrite64(fd, buf, allowed, off);
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
  REAL(ssize_t, writev, int, const struct iovec*, int);
  size_t total = 0;
  // The quota applies to the call as a whole, so the pieces are added up first.
  for (int i = 0; i < n; ++i) total += iov[i].iov_len;
  size_t allowed;
  if (WriteCommon(fd, total, &allowed) < 0) return -1;
  // Nothing is written in this case, though WriteCommon has already marked the quota as used up.
  if (allowed < total) {
    errno = g_errno;  // a short vector write is rare enough to count as failed
    return -1;
  }
  return real_writev(fd, iov, n);
}

static int FdDecide(int op, const char* name, int fd) {
  Setup();
  // Tested before the lookup so that operations not chosen for faults are spared the readlink.
  if (!g_prefix || !(g_ops & op)) return 0;
  char path[PATH_MAX];
  if (!FdPath(fd, path, sizeof path)) return 0;
  return Decide(op, name, path);
}

int fsync(int fd) {
  REAL(int, fsync, int);
  int d = FdDecide(OP_SYNC, "sync", fd);
  if (d < 0) return -1;
  // Reached only when no failure was injected; a failed sync never asks the disk to flush. With
  // kill-after, the process dies once the flush has returned.
  int r = real_fsync(fd);
  if (d == 2) raise(SIGKILL);
  return r;
}

int fdatasync(int fd) {
  REAL(int, fdatasync, int);
  int d = FdDecide(OP_SYNC, "sync", fd);
  if (d < 0) return -1;
  int r = real_fdatasync(fd);
  if (d == 2) raise(SIGKILL);
  return r;
}

int ftruncate(int fd, off_t len) {
  REAL(int, ftruncate, int, off_t);
  // A failure here returns before the real call, so the file keeps its length.
  int d = FdDecide(OP_TRUNCATE, "truncate", fd);
  if (d < 0) return -1;
  return real_ftruncate(fd, len);
}

int ftruncate64(int fd, off64_t len) {
  REAL(int, ftruncate64, int, off64_t);
  int d = FdDecide(OP_TRUNCATE, "truncate", fd);
  if (d < 0) return -1;
  return real_ftruncate64(fd, len);
}

static int PathDecide(int op, const char* name, int dirfd, const char* path) {
  char abs[PATH_MAX];
  // A path that cannot be made absolute gets no fault, and the real call reports whatever is wrong
  // with it.
  if (!Absolute(dirfd, path, abs, sizeof abs)) return 0;
  return Decide(op, name, abs);
}

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
  REAL(int, renameat2, int, const char*, int, const char*, unsigned);
  int d = PathDecide(OP_RENAME, "rename", newdir, to);
  // Either end of the rename may lie under the prefix. The source is asked about only if the
  // target brought no fault, so one rename logs at most one line.
  if (d == 0) d = PathDecide(OP_RENAME, "rename", olddir, from);
  if (d < 0) return -1;
  int r = real_renameat2(olddir, from, newdir, to, flags);
  if (d == 2) raise(SIGKILL);
  return r;
}

// Both older forms pass through renameat2 with flags 0, which keeps the decision in one place.
int renameat(int olddir, const char* from, int newdir, const char* to) {
  return renameat2(olddir, from, newdir, to, 0);
}
int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dirfd, const char* path, int flags) {
  REAL(int, unlinkat, int, const char*, int);
  int d = PathDecide(OP_REMOVE, "remove", dirfd, path);
  if (d < 0) return -1;
  int r = real_unlinkat(dirfd, path, flags);
  if (d == 2) raise(SIGKILL);
  return r;
}
int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }
// AT_REMOVEDIR makes unlinkat remove a folder, so files and folders share the "remove" operation
// and its log name.
int rmdir(const char* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }
int remove(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return rmdir(path);
  // A path that stat cannot find also lands here, and unlink sets the errno for it.
  return unlink(path);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  REAL(int, mkdirat, int, const char*, mode_t);
  int d = PathDecide(OP_MKDIR, "mkdir", dirfd, path);
  if (d < 0) return -1;
  return real_mkdirat(dirfd, path, mode);
}
// Shares the decision in mkdirat, so a relative path is resolved against the working folder before
// it is matched.
int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }
