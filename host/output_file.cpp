#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kxhost {
namespace {

// The unfinished file a signal handler removes. One at a time: the command line writes one
// output; a second writer in the same process simply goes without the handler's help.
constexpr int kFree = 0, kFilling = 1, kArmed = 2;
std::atomic<int> g_state{kFree};
char g_unfinished[PATH_MAX];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the state");

bool Register(const std::string& path) {
  if (path.size() >= sizeof g_unfinished) return false;
  int expected = kFree;
  if (!g_state.compare_exchange_strong(expected, kFilling)) return false;
  std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
  g_state.store(kArmed);
  return true;
}

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

std::string Errno() { return std::strerror(errno); }

// .NAME.kxhost-XXXXXX beside target; the name's own part is cut so that the whole stays
// within the file system's limit on a name.
std::string TemporaryName(const std::string& target, std::mt19937& random) {
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".kxhost-";
  for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return dir + "." + name.substr(0, 200) + suffix;
}

}  // namespace

void RemoveUnfinishedOutput() noexcept {
  if (g_state.load() == kArmed) ::unlink(g_unfinished);
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = target_ = path;
  if (path.empty()) return Fail(error, "no output file named");

  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(error, path + ": cannot write: " + Errno());
  if (exists && S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0)
      return Fail(error, path + ": a symbolic link that leads to no file (" + Errno() +
                             "); nothing written");
    if (S_ISREG(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return Fail(error, path + ": cannot follow the link: " + Errno());
      target_ = real;
      std::free(real);
    }
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Fail(error, path + ": is a directory");
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      // A FIFO blocks here until a reader opens it, as a shell's redirection does.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return Fail(error, path + ": cannot write: " + Errno());
      return true;
    }
    if (!S_ISREG(st.st_mode))
      return Fail(error, path + ": not a file, a character device or a FIFO; nothing written");
    // Replacing the file needs only the directory's permission; its own keeps it safe.
    if (::access(target_.c_str(), W_OK) != 0)
      return Fail(error, path + ": cannot write: " + Errno());
  }

  std::random_device device;
  std::mt19937 random(device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryName(target_, random);
    // Registered before it exists: a signal between the two finds nothing to remove.
    registered_ = Register(temporary_);
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int cause = errno;
    if (registered_) g_state.store(kFree);
    registered_ = false;
    temporary_.clear();
    if (cause != EEXIST) {
      errno = cause;
      return Fail(error, path + ": cannot create a new file beside it: " + Errno());
    }
  }
  if (fd_ < 0) return Fail(error, path + ": cannot create a new file beside it");
  if (exists) (void)::fchmod(fd_, st.st_mode & 0777);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) return Fail(error, path_ + ": not open");
  const bool replaces = !temporary_.empty();
  // Written through to a device or FIFO: there is nothing to put in place.
  bool ok = !replaces || ::fsync(fd_) == 0;
  const int fd = fd_;
  fd_ = -1;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    const std::string cause = Errno();
    Abandon();
    return Fail(error, path_ + ": cannot write: " + cause);
  }
  if (!replaces) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string cause = Errno();
    Abandon();
    return Fail(error, path_ + ": cannot put the new file in place: " + cause);
  }
  temporary_.clear();
  if (registered_) g_state.store(kFree);
  registered_ = false;
  return true;
}

void OutputFile::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Removed before the handler forgets it, so that a signal in between cannot leave it.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (registered_) g_state.store(kFree);
  registered_ = false;
}

}  // namespace kxhost
