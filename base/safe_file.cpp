// Safe reading and writing of the player's files (see safe_file.h).
#include "base/safe_file.h"
#include <pwd.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shell/platform/be_storage.h"

// The callers fill info with stat or fstat, which follow links, so a symlink needs no case here.
// They take the empty string as the go-ahead.
std::string fileKindProblem(const struct stat& info) {
  switch (info.st_mode & S_IFMT) {
    case S_IFREG: return "";
    case S_IFDIR: return "is a directory";
    case S_IFIFO: return "is a FIFO (named pipe)";
    case S_IFCHR: return "is a character device";
    case S_IFBLK: return "is a block device";
    case S_IFSOCK: return "is a socket";
    default: return "is not a regular file";
  }
}

// Takes the errno value as an argument, so a caller must read errno before another call can change
// it.
std::string openErrorText(int error) {
  switch (error) {
    case ENOENT: return "not found";
    case ELOOP: return "is a symlink loop";
    case EACCES: return "permission denied";
    case ENOTDIR: return "a folder on its path is not a folder";
    default: return strerror(error);
  }
}

int openRegularFile(const std::string& path, int64_t* size, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = path + ": " + what;
    return -1;
  };
  // Looked at before opening, so that a device is never opened at all.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return fail(openErrorText(errno));
  std::string kind = fileKindProblem(info);
  if (!kind.empty()) return fail(kind);
  // O_NONBLOCK: if a FIFO was put there since, open does not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(openErrorText(errno));
  // Checks again on the descriptor, since the name may have come to mean another file after the
  // stat above; the size handed out is from this fstat too.
  if (fstat(fd, &info) != 0 || !(kind = fileKindProblem(info)).empty()) {
    close(fd);
    // The first check left kind empty, so it is still empty here only when fstat itself failed.
    return fail(kind.empty() ? "cannot be examined" : kind);
  }
  // A regular file reads the same either way; blocking reads are simpler.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = (int64_t)info.st_size;
  return fd;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out, std::string* error,
                     bool allowLonger) {
  // Emptied before anything can fail, so a false return leaves no bytes of an earlier read in out.
  out->clear();
  int64_t size = 0;
  int fd = openRegularFile(path, &size, error);
  if (fd < 0) return false;
  if ((uint64_t)size > maxBytes && !allowLonger) {
    close(fd);
    if (error)
      *error = path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
               " this file may hold";
    return false;
  }
  // The size is only a hint (the file may grow while read): the bound holds.
  size_t want = (uint64_t)size < maxBytes ? (size_t)size : maxBytes;
  out->resize(want);
  size_t got = 0;
  // One read may return less than asked, so it goes on until want bytes are in; an interrupted
  // read is simply tried again.
  while (got < want) {
    ssize_t n = read(fd, out->data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      out->clear();
      if (error) *error = path + ": read error: " + strerror(e);
      return false;
    }
    // The file ended before its stated size. That is no error: the resize below cuts off the zeros
    // that were never filled.
    if (n == 0) break;
    got += (size_t)n;
  }
  out->resize(got);
  close(fd);
  return true;
}

// The file a path names once every symlink at its last part is followed;
// "" with errno set on a loop or an unreadable link.
static std::string followLinks(const std::string& path) {
  // Only the last part of the path is resolved here; links among its folders are left to the
  // system. A name that does not exist is returned as it stands, so a link to a missing file leads
  // to that file being created.
  std::string at = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0) return errno == ENOENT ? at : std::string();
    if (!S_ISLNK(info.st_mode)) return at;
    char target[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for the zero added below.
    ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n < 0) return "";
    target[n] = 0;
    if (target[0] == '/') {
      at = target;
    } else {
      // A relative target counts from the link's own folder: the link "cfg/a" holding "b" gives
      // "cfg/b", while a plain "a" gives "b".
      size_t slash = at.rfind('/');
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
  }
  errno = ELOOP;
  return "";
}

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
static mode_t currentUmask() {
  // The usual mask stands in when the status file cannot be opened or has no such line.
  mode_t mask = 022;
  FILE* status = fopen("/proc/self/status", "re");
  if (!status) return mask;
  char line[256];
  while (fgets(line, sizeof line, status))
    if (!strncmp(line, "Umask:", 6)) {
      mask = (mode_t)strtoul(line + 6, nullptr, 8);
      break;
    }
  fclose(status);
  return mask;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = path + ": " + what;
    return false;
  };
  if (path.empty()) return fail("no file name");
  // Resolved first because rename replaces a link itself, not the file it points to.
  std::string target = followLinks(path);
  if (target.empty()) return fail(openErrorText(errno));

  mode_t mode;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    std::string kind = fileKindProblem(info);
    if (!kind.empty()) return fail(kind);
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    // fchmod ignores the umask, so it is taken off here: 0644 stays 0644 under 022 and becomes
    // 0600 under 077.
    mode = 0644 & ~currentUmask();
  } else {
    return fail(openErrorText(errno));
  }

  size_t slash = target.rfind('/');
  // The temporary must share the target's folder, as rename cannot cross file systems. "records"
  // gives "./.records.XXXXXX" and "/a" gives "/.a.XXXXXX".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // mkstemp opens with O_CREAT|O_EXCL under a name nobody can guess, so
  // nothing planted beside the file is ever opened or followed.
  std::string temporary = (folder == "/" ? std::string() : folder) + "/." + base + ".XXXXXX";
  // A writable copy, because the X's are overwritten with the name really used, which rename and
  // unlink need below.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back(0);
  int fd = create_temporary(name.data());
  if (fd < 0) return fail("cannot create a temporary file in " + folder + ": " + strerror(errno));
  // The order matters: the data is synced before the rename, so after a crash the name never
  // stands for a half-written file. The first step that fails skips the rest, and the target is
  // untouched until the rename.
  bool ok = fchmod(fd, mode) == 0 && write_whole(fd, data, size) && sync_file(fd) &&
            rename(name.data(), target.c_str()) == 0;
  // Saved at once, since close and unlink may change errno.
  int e = errno;
  // Closed after the rename: the temporary's lock tells a later start that
  // it is being written until it has its name.
  close(fd);
  if (!ok) {
    unlink(name.data());
    return fail(std::string("cannot be written: ") + strerror(e ? e : EIO));
  }
  // The rename itself survives a crash once the folder is synced.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened does not fail the write, for the new content already has its
  // name.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string base = cwd;
  if (path == ".") return base;
  // substr(1) drops the dot and keeps the slash: "./a" in "/h/u" becomes "/h/u/a". A base of "/"
  // is emptied so that the result does not start with two slashes.
  if (path.compare(0, 2, "./") == 0) return (base == "/" ? "" : base) + path.substr(1);
  return (base == "/" ? "" : base) + "/" + path;
}

std::string xdgBaseFolder(const char* variable, const char* underHome) {
  const char* value = getenv(variable);
  std::string base;
  if (value && value[0] == '/') {
    base = value;
  } else {
    const char* home = getenv("HOME");
    if (!home || !home[0]) {
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    // With neither HOME nor a password entry the current folder serves, and absolutePath then
    // fixes it.
    base = std::string(home ? home : ".") + "/" + underHome;
  }
  return absolutePath(base);
}

std::string printable(const std::string& field, size_t most) {
  std::string out;
  size_t i = 0;
  for (; i < field.size(); i++) {
    unsigned char c = (unsigned char)field[i];
    char piece[8];
    if (c == '\\')
      snprintf(piece, sizeof piece, "\\\\");
    else if (c >= 32 && c < 127)
      snprintf(piece, sizeof piece, "%c", c);
    else
      snprintf(piece, sizeof piece, "\\x%02x", c);
    // A piece goes in whole or not at all, so an escape is never split. With most = 4, "ab" and a
    // newline give "ab...": the four characters of \x0a no longer fit, and the dots come on top of
    // the limit.
    if (out.size() + strlen(piece) > most) break;
    out += piece;
  }
  return i < field.size() ? out + "..." : out;
}

std::string setAside(const std::string& path) {
  for (int n = 1; n < 100; n++) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, n == 1 ? ".bad" : ".bad.%d", n);
    std::string bad = path + suffix;
    // Test and move are one step, so a file appearing at the new name meanwhile is not
    // overwritten. Only a taken name moves on to the next number, up to .bad.99.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, bad.c_str(), RENAME_NOREPLACE) == 0) return bad;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

std::string lockPathBeside(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // "d/records" gives "d/.records.lock", and a bare "records" gives ".records.lock".
  return folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".lock";
}

int lockBeside(const std::string& path, int waitMs) {
  int fd = open(lockPathBeside(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // The lock is tried before the wait is checked, so waitMs = 0 still tries once, and 25 tries at
  // about 0, 10, 20 and 30 ms. The count adds up the pauses, not the time really passed.
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= waitMs) {
      // Set explicitly because the last try may have ended in EINTR; writeMerged tells a timeout
      // from other failures by this value.
      errno = EWOULDBLOCK;
      break;
    }
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  int e = errno;
  close(fd);
  errno = e;
  return -1;
}

void unlockBeside(int fd) {
  // A descriptor of -1 is accepted, so writeMerged can pass on the result of a failed lockBeside.
  if (fd >= 0) close(fd);  // closing releases the lock
}

bool ourTemporary(const char* name) {
  size_t n = strlen(name);
  // The shortest match is a dot, one character, a dot and six more: 9. In ".records.Ab12Cd" n is
  // 15, so the second dot is at 8 and base is the 7 characters between the dots.
  if (n < 9 || name[0] != '.' || name[n - 7] != '.') return false;
  for (size_t i = n - 6; i < n; i++)
    if (!isalnum((unsigned char)name[i])) return false;
  std::string base(name + 1, n - 8);
  if (base == "records" || base == "ravolt.conf" || base == "options.conf") return true;
  // trackN-last.rvr, trackN-best.rvr
  if (base.size() < 15 || base.compare(0, 5, "track") != 0) return false;
  size_t digits = base.find_first_not_of("0123456789", 5);
  // 5 means no digit follows "track", and npos that nothing follows the digits. For
  // "track12-best.rvr" digits is 7 and the rest is "-best.rvr".
  if (digits == 5 || digits == std::string::npos) return false;
  std::string rest = base.substr(digits);
  return rest == "-last.rvr" || rest == "-best.rvr";
}
