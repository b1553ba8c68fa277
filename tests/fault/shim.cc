// A library preloaded into zemvar by the fault tests (LD_PRELOAD). It wraps
// the C library's file-system calls and numbers, from 1, every one that
// touches a file below ZEMVAR_FAULT_DIR (an absolute path): calls on paths
// there, and on descriptors and directory streams opened there. Calls on
// other files (the loader's, the sanitizer runtime's, standard output) are
// passed through uncounted.
//
//   ZEMVAR_FAULT_TRACE  file to which one line per counted call is appended:
//                       "<number> <call> <path> <result>"
//   ZEMVAR_FAULT_FAIL   the number of the call to fail; that call does
//                       nothing and reports ZEMVAR_FAULT_ERRNO (a number)
//   ZEMVAR_FAULT_SHORT  when set, a write to fail writes half its bytes
//                       first, and the next write fails (a disk filling up)
//   ZEMVAR_FAULT_ROTATE a path below ZEMVAR_FAULT_DIR: between the k-th
//                       reading of that file to its end and what the program
//                       does next with it, the file "<path>.<k>", if there
//                       is one, is renamed over it, as when the BBS rotates
//                       its log between a run's two passes. That is: once a
//                       read() of a descriptor opened on it has returned 0,
//                       before the next fstat() of that descriptor
//   ZEMVAR_FAULT_ROTATE_BY how "<path>.<k>" takes the file's place:
//                       "rename" (the default, as above); "rotate" (the
//                       file is renamed away to "<path>.old" first, as a
//                       BBS rotates its log, so that without a "<path>.<k>"
//                       the program meets the gap before the new log is
//                       made, with no file of that name); "append" (its
//                       bytes are added to the file's end, as another node
//                       writes a call); "rewrite" (the file is cut to
//                       nothing and written with its bytes, keeping its
//                       inode); "recreate" (the file is removed and made
//                       anew with its bytes, which ext4 mostly gives the
//                       inode just freed). "<path>.<k>" is removed then.
//   ZEMVAR_FAULT_ROTATE_ON  another path there, whose readings count for
//                       ZEMVAR_FAULT_ROTATE in place of its own: a file
//                       swapped while the program reads another
//   ZEMVAR_FAULT_PAUSE  "<number>:<fd>:<fd>": before that call the program
//                       writes one byte to the first descriptor (inherited
//                       from the test) and waits for one byte, or the end,
//                       on the second, or a signal it catches, so that the
//                       test can run something else at that moment of the
//                       run
//
// A failed close still releases the descriptor, as close(2) does on Linux.
// Built without sanitizers: it runs before and beneath their runtime.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace {

constexpr int kMaxFds = 4096;
constexpr int kMaxStreams = 16;

struct State {
  bool ready = false;
  char dir[PATH_MAX] = {};
  std::size_t dirLength = 0;
  long failAt = 0;
  int failErrno = EIO;
  bool shortWrite = false;  // the failed write writes half, the next one fails
  bool failNextWrite = false;
  long count = 0;
  int traceFd = -1;
  char rotate[PATH_MAX] = {};
  enum class RotateBy {
    kRename,
    kRotate,
    kAppend,
    kRewrite,
    kRecreate
  } rotateBy = RotateBy::kRename;
  char rotateOn[PATH_MAX] = {};  // the file whose readings count
  long rotations = 0;
  long pauseAt = 0;
  int pausedFd = -1, resumeFd = -1;
  bool watched[kMaxFds] = {};
  bool onRotateOn[kMaxFds] = {};  // opened on rotateOn
  bool readToEnd[kMaxFds] = {};   // and read to its end since it was last looked at
  char fdPath[kMaxFds][256] = {};
  DIR* streams[kMaxStreams] = {};
};

State state;

template <typename F>
F real(F, const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
#define REAL(name) real(&::name, #name)

void init() {
  if (state.ready) return;
  state.ready = true;
  const char* dir = getenv("ZEMVAR_FAULT_DIR");
  if (dir && dir[0] == '/' && strlen(dir) < sizeof state.dir) {
    strcpy(state.dir, dir);
    state.dirLength = strlen(dir);
    while (state.dirLength > 1 && state.dir[state.dirLength - 1] == '/')
      state.dir[--state.dirLength] = 0;
  }
  if (const char* fail = getenv("ZEMVAR_FAULT_FAIL")) state.failAt = atol(fail);
  if (const char* error = getenv("ZEMVAR_FAULT_ERRNO")) state.failErrno = atoi(error);
  state.shortWrite = getenv("ZEMVAR_FAULT_SHORT") != nullptr;
  if (const char* rotate = getenv("ZEMVAR_FAULT_ROTATE")) {
    snprintf(state.rotate, sizeof state.rotate, "%s", rotate);
    const char* on = getenv("ZEMVAR_FAULT_ROTATE_ON");
    snprintf(state.rotateOn, sizeof state.rotateOn, "%s", on ? on : rotate);
  }
  if (const char* by = getenv("ZEMVAR_FAULT_ROTATE_BY")) {
    if (strcmp(by, "rotate") == 0) state.rotateBy = State::RotateBy::kRotate;
    if (strcmp(by, "append") == 0) state.rotateBy = State::RotateBy::kAppend;
    if (strcmp(by, "rewrite") == 0) state.rotateBy = State::RotateBy::kRewrite;
    if (strcmp(by, "recreate") == 0) state.rotateBy = State::RotateBy::kRecreate;
  }
  if (const char* pause = getenv("ZEMVAR_FAULT_PAUSE"))
    sscanf(pause, "%ld:%d:%d", &state.pauseAt, &state.pausedFd, &state.resumeFd);
  if (const char* trace = getenv("ZEMVAR_FAULT_TRACE"))
    state.traceFd = REAL(open)(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The absolute form of path as seen from dirfd; empty when unknown.
void absolute(int dirfd, const char* path, char* out, std::size_t size) {
  out[0] = 0;
  if (!path) return;
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[PATH_MAX];
  if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) return;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = REAL(readlink)(link, base, sizeof base - 1);
    if (n < 0) return;
    base[n] = 0;
  }
  if (strlen(base) + 1 + strlen(path) >= size) return;
  strcpy(out, base);
  strcat(out, "/");
  strcat(out, path);
}

bool inside(const char* full) {
  if (state.dirLength == 0) return false;
  return strncmp(full, state.dir, state.dirLength) == 0 &&
         (full[state.dirLength] == 0 || full[state.dirLength] == '/');
}

bool watchedFd(int fd) { return fd >= 0 && fd < kMaxFds && state.watched[fd]; }

void watch(int fd, const char* full) {
  if (fd < 0 || fd >= kMaxFds) return;
  state.watched[fd] = true;
  snprintf(state.fdPath[fd], sizeof state.fdPath[fd], "%s", full + state.dirLength);
}

void trace(const char* call, const char* what, long result, bool failed,
           const char* mark = " FAILED") {
  if (state.traceFd < 0) return;
  char line[512];
  int n = snprintf(line, sizeof line, "%ld %s %s %ld%s\n", state.count, call, what[0] ? what : "/",
                   result, failed ? mark : "");
  if (n > 0) REAL(write)
  (state.traceFd, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// Before the call to pause at: says so, and waits to be let go. A signal
// that the program catches ends the wait too, as it ends a read of the
// program's own that waits. Signals are held from before the word that the
// run stands here until the wait lets them in, so that one the test sends
// on that word cannot come before the wait begins and leave it waiting.
void pause() {
  int saved = errno;
  char byte = 'p';
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (REAL(write)(state.pausedFd, &byte, 1) == 1) {
    pollfd resume = {state.resumeFd, POLLIN, 0};
    if (ppoll(&resume, 1, nullptr, &before) > 0) (void)REAL(read)(state.resumeFd, &byte, 1);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
}

// Numbers one counted call; true when it is the one to fail, with errno set.
bool next() {
  ++state.count;
  if (state.count == state.pauseAt) pause();
  if (state.count != state.failAt) return false;
  errno = state.failErrno;
  return true;
}

// Between two readings of the file whose readings count: puts the next
// generation of the file to rotate in place.
void rotate() {
  ++state.rotations;
  char next[PATH_MAX + 24];
  snprintf(next, sizeof next, "%s.%ld", state.rotate, state.rotations);
  int saved = errno;
  if (state.rotateBy == State::RotateBy::kRotate) {
    char away[PATH_MAX + 8];
    snprintf(away, sizeof away, "%s.old", state.rotate);
    REAL(rename)(state.rotate, away);
    REAL(rename)(next, state.rotate);
  } else if (state.rotateBy == State::RotateBy::kRename) {
    REAL(rename)(next, state.rotate);
  } else if (int from = REAL(open)(next, O_RDONLY | O_CLOEXEC); from >= 0) {
    if (state.rotateBy == State::RotateBy::kRecreate) REAL(unlink)(state.rotate);
    int flags = state.rotateBy == State::RotateBy::kAppend ? O_WRONLY | O_APPEND
                                                           : O_WRONLY | O_CREAT | O_TRUNC;
    int to = REAL(open)(state.rotate, flags | O_CLOEXEC, 0644);
    char bytes[65536];
    for (ssize_t n; to >= 0 && (n = REAL(read)(from, bytes, sizeof bytes)) > 0;)
      if (REAL(write)(to, bytes, static_cast<size_t>(n)) != n) break;
    if (to >= 0) REAL(close)(to);
    REAL(close)(from);
    REAL(unlink)(next);
  }
  errno = saved;
}

// A temporary file that the program makes, named ".<name>.zemvar-" and six
// random letters or digits, is named here by its pattern, XXXXXX in place
// of those six, so that the calls on it are named alike in every run, as
// mkostemp's pattern names them.
void nameByPattern(char* full) {
  constexpr std::size_t kRandom = 6;
  const char* marker = strstr(full, ".zemvar-");
  if (!marker || strlen(marker) != strlen(".zemvar-") + kRandom) return;
  char* random = full + strlen(full) - kRandom;
  for (std::size_t i = 0; i < kRandom; ++i)
    if (!isalnum(static_cast<unsigned char>(random[i]))) return;
  memset(random, 'X', kRandom);
}

// Runs a counted call on a path: fails it, or passes it on. `opens`: the
// call opens what it returns; `makes`: it makes a new entry (O_EXCL).
template <typename Call>
long onPath(const char* name, int dirfd, const char* path, Call call, bool opens = false,
            bool makes = false) {
  init();
  char full[PATH_MAX];
  absolute(dirfd, path, full, sizeof full);
  if (!inside(full)) return call();
  if (makes) nameByPattern(full);
  if (next()) {
    int saved = errno;
    trace(name, full + state.dirLength, -1, true);
    errno = saved;
    return -1;
  }
  long result = call();
  int saved = errno;
  if (opens && result >= 0) {
    watch(static_cast<int>(result), full);
    if (result < kMaxFds) {
      state.onRotateOn[result] = state.rotate[0] != 0 && strcmp(full, state.rotateOn) == 0;
      state.readToEnd[result] = false;
    }
  }
  trace(name, full + state.dirLength, result, false);
  errno = saved;
  return result;
}

template <typename Call>
long onFd(const char* name, int fd, Call call) {
  init();
  if (!watchedFd(fd)) return call();
  if (next()) {
    int saved = errno;
    trace(name, state.fdPath[fd], -1, true);
    errno = saved;
    return -1;
  }
  long result = call();
  int saved = errno;
  trace(name, state.fdPath[fd], result, false);
  errno = saved;
  return result;
}

// A write. With ZEMVAR_FAULT_SHORT the call to fail first writes half its
// bytes and reports that, as a disk does that fills up during the write;
// the next write then fails.
template <typename Call>
ssize_t onWrite(const char* name, int fd, size_t size, Call call) {
  init();
  if (!watchedFd(fd)) return call(size);
  bool hit = next();
  if (state.failNextWrite || (hit && !(state.shortWrite && size > 1))) {
    state.failNextWrite = false;
    trace(name, state.fdPath[fd], -1, true);
    errno = state.failErrno;
    return -1;
  }
  ssize_t result = call(hit ? size / 2 : size);
  int saved = errno;
  if (hit) state.failNextWrite = true;
  trace(name, state.fdPath[fd], result, hit, " SHORT");
  errno = saved;
  return result;
}

mode_t modeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  return static_cast<int>(onPath(
      "open", AT_FDCWD, path, [&] { return REAL(open)(path, flags, mode); }, true));
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  return static_cast<int>(onPath(
      "open", AT_FDCWD, path, [&] { return REAL(open64)(path, flags, mode); }, true));
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  const bool makes = (flags & O_CREAT) && (flags & O_EXCL);
  return static_cast<int>(onPath(
      "openat", dirfd, path, [&] { return REAL(openat)(dirfd, path, flags, mode); }, true, makes));
}

int creat(const char* path, mode_t mode) {
  return static_cast<int>(onPath(
      "creat", AT_FDCWD, path, [&] { return REAL(creat)(path, mode); }, true));
}

int mkstemp(char* pattern) {
  return static_cast<int>(onPath(
      "mkstemp", AT_FDCWD, pattern, [&] { return REAL(mkstemp)(pattern); }, true));
}

int mkostemp(char* pattern, int flags) {
  return static_cast<int>(onPath(
      "mkostemp", AT_FDCWD, pattern, [&] { return REAL(mkostemp)(pattern, flags); }, true));
}

FILE* fopen(const char* path, const char* mode) {
  FILE* file = nullptr;
  long result = onPath("fopen", AT_FDCWD, path, [&] {
    file = REAL(fopen)(path, mode);
    return file ? static_cast<long>(fileno(file)) : -1L;
  });
  return result < 0 ? nullptr : file;
}

ssize_t read(int fd, void* buffer, size_t size) {
  ssize_t result = onFd("read", fd, [&] { return REAL(read)(fd, buffer, size); });
  if (result == 0 && watchedFd(fd) && state.onRotateOn[fd]) state.readToEnd[fd] = true;
  return result;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  return onFd("pread", fd, [&] { return REAL(pread)(fd, buffer, size, offset); });
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return onFd("pread", fd, [&] { return REAL(pread64)(fd, buffer, size, offset); });
}

ssize_t write(int fd, const void* buffer, size_t size) {
  return onWrite("write", fd, size, [&](size_t n) { return REAL(write)(fd, buffer, n); });
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  return onWrite("pwrite", fd, size, [&](size_t n) { return REAL(pwrite)(fd, buffer, n, offset); });
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return onWrite("pwrite", fd, size,
                 [&](size_t n) { return REAL(pwrite64)(fd, buffer, n, offset); });
}

int fsync(int fd) {
  return static_cast<int>(onFd("fsync", fd, [&] { return REAL(fsync)(fd); }));
}

int fdatasync(int fd) {
  return static_cast<int>(onFd("fdatasync", fd, [&] { return REAL(fdatasync)(fd); }));
}

int flock(int fd, int operation) {
  return static_cast<int>(onFd("flock", fd, [&] { return REAL(flock)(fd, operation); }));
}

int ftruncate(int fd, off_t length) {
  return static_cast<int>(onFd("ftruncate", fd, [&] { return REAL(ftruncate)(fd, length); }));
}

int fstat(int fd, struct stat* st) {
  if (watchedFd(fd) && state.readToEnd[fd]) {
    state.readToEnd[fd] = false;
    rotate();
  }
  return static_cast<int>(onFd("fstat", fd, [&] { return REAL(fstat)(fd, st); }));
}

// A folder's entries read through a descriptor of the program's own.
ssize_t getdents64(int fd, void* buffer, size_t size) {
  return onFd("getdents64", fd, [&] { return REAL(getdents64)(fd, buffer, size); });
}

long fpathconf(int fd, int name) {
  return onFd("fpathconf", fd, [&] { return REAL(fpathconf)(fd, name); });
}

int fchmod(int fd, mode_t mode) {
  return static_cast<int>(onFd("fchmod", fd, [&] { return REAL(fchmod)(fd, mode); }));
}

int fchown(int fd, uid_t owner, gid_t group) {
  return static_cast<int>(onFd("fchown", fd, [&] { return REAL(fchown)(fd, owner, group); }));
}

int close(int fd) {
  init();
  if (!watchedFd(fd)) return REAL(close)(fd);
  state.watched[fd] = false;
  bool fail = next();
  int result = REAL(close)(fd);
  if (fail) {
    errno = state.failErrno;
    result = -1;
  }
  int saved = errno;
  trace("close", state.fdPath[fd], result, fail);
  errno = saved;
  return result;
}

int stat(const char* path, struct stat* st) {
  return static_cast<int>(onPath("stat", AT_FDCWD, path, [&] { return REAL(stat)(path, st); }));
}

int lstat(const char* path, struct stat* st) {
  return static_cast<int>(onPath("lstat", AT_FDCWD, path, [&] { return REAL(lstat)(path, st); }));
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  return static_cast<int>(
      onPath("fstatat", dirfd, path, [&] { return REAL(fstatat)(dirfd, path, st, flags); }));
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st) {
  return static_cast<int>(
      onPath("statx", dirfd, path, [&] { return REAL(statx)(dirfd, path, flags, mask, st); }));
}

int access(const char* path, int how) {
  return static_cast<int>(
      onPath("access", AT_FDCWD, path, [&] { return REAL(access)(path, how); }));
}

int faccessat(int dirfd, const char* path, int how, int flags) {
  return static_cast<int>(
      onPath("faccessat", dirfd, path, [&] { return REAL(faccessat)(dirfd, path, how, flags); }));
}

ssize_t listxattr(const char* path, char* names, size_t size) {
  return onPath("listxattr", AT_FDCWD, path, [&] { return REAL(listxattr)(path, names, size); });
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  return onPath("getxattr", AT_FDCWD, path,
                [&] { return REAL(getxattr)(path, name, value, size); });
}

ssize_t flistxattr(int fd, char* names, size_t size) {
  return onFd("flistxattr", fd, [&] { return REAL(flistxattr)(fd, names, size); });
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  return onFd("fgetxattr", fd, [&] { return REAL(fgetxattr)(fd, name, value, size); });
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  return onPath("readlink", AT_FDCWD, path, [&] { return REAL(readlink)(path, buffer, size); });
}

ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) {
  return onPath("readlinkat", dirfd, path,
                [&] { return REAL(readlinkat)(dirfd, path, buffer, size); });
}

int rename(const char* from, const char* to) {
  // Counted once, by the target, whose name does not change from run to run.
  char full[PATH_MAX];
  init();
  absolute(AT_FDCWD, to, full, sizeof full);
  const char* counted = inside(full) ? to : from;
  return static_cast<int>(
      onPath("rename", AT_FDCWD, counted, [&] { return REAL(rename)(from, to); }));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return static_cast<int>(
      onPath("renameat", toDir, to, [&] { return REAL(renameat)(fromDir, from, toDir, to); }));
}

int unlink(const char* path) {
  return static_cast<int>(onPath("unlink", AT_FDCWD, path, [&] { return REAL(unlink)(path); }));
}

int unlinkat(int dirfd, const char* path, int flags) {
  return static_cast<int>(
      onPath("unlinkat", dirfd, path, [&] { return REAL(unlinkat)(dirfd, path, flags); }));
}

namespace {
// A directory stream on a file below the watched directory, whose reads
// are counted.
void watchStream(DIR* stream) {
  for (DIR*& slot : state.streams) {
    if (!slot) {
      slot = stream;
      break;
    }
  }
}
}  // namespace

DIR* opendir(const char* path) {
  DIR* stream = nullptr;
  long result = onPath("opendir", AT_FDCWD, path, [&] {
    stream = REAL(opendir)(path);
    return stream ? 0L : -1L;
  });
  if (result < 0) return nullptr;
  char full[PATH_MAX];
  absolute(AT_FDCWD, path, full, sizeof full);
  if (inside(full)) watchStream(stream);
  return stream;
}

// The stream takes the descriptor over: its closedir closes it.
DIR* fdopendir(int fd) {
  const bool watched = watchedFd(fd);
  DIR* stream = nullptr;
  long result = onFd("fdopendir", fd, [&] {
    stream = REAL(fdopendir)(fd);
    return stream ? 0L : -1L;
  });
  if (result < 0) return nullptr;
  if (watched) {
    watchStream(stream);
    state.watched[fd] = false;
  }
  return stream;
}

namespace {
bool watchedStream(DIR* stream) {
  for (DIR* slot : state.streams)
    if (stream && slot == stream) return true;
  return false;
}
}  // namespace

struct dirent* readdir(DIR* stream) {
  init();
  if (!watchedStream(stream)) return REAL(readdir)(stream);
  if (next()) {
    trace("readdir", "(directory)", -1, true);
    errno = state.failErrno;
    return nullptr;
  }
  struct dirent* entry = REAL(readdir)(stream);
  int saved = errno;
  trace("readdir", "(directory)", entry ? 0 : -1, false);
  errno = saved;
  return entry;
}

int closedir(DIR* stream) {
  init();
  if (!watchedStream(stream)) return REAL(closedir)(stream);
  for (DIR*& slot : state.streams)
    if (slot == stream) slot = nullptr;
  bool fail = next();
  int result = REAL(closedir)(stream);
  if (fail) {
    errno = state.failErrno;
    result = -1;
  }
  int saved = errno;
  trace("closedir", "(directory)", result, fail);
  errno = saved;
  return result;
}

}  // extern "C"
