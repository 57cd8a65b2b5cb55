#include "solving/document/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "solving/arithmetic/memory.h"

namespace gauss {

namespace {

// The system's words for what went wrong, in German.
std::string reason(int error) {
  switch (error) {
    case ENOENT:
      return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM:
      return "keine Berechtigung";
    case EROFS:
      return "das Dateisystem ist schreibgeschützt";
    case ENOSPC:
    case EDQUOT:
      return "auf dem Datenträger ist kein Platz mehr";
    case EISDIR:
      return "das ist ein Ordner";
    case ENOTDIR:
      return "ein Teil des Pfads ist kein Ordner";
    case ENAMETOOLONG:
      return "der Name ist zu lang";
    case EFBIG:
      return "die Datei wird zu groß";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENOMEM:
      return "zu wenig Speicher";
    case ELOOP:
      return "zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)";
    case EMFILE:
    case ENFILE:
      return "zu viele offene Dateien";
    case ETXTBSY:
    case EBUSY:
      return "die Datei ist belegt";
    case ENXIO:
    case ENODEV:
      return "kein Gerät dahinter";
    case EOVERFLOW:
      return "die Datei ist zu groß";
    case EAGAIN:
      return "das System hat dafür zur Zeit keine Mittel frei";
    default:
      return "Systemfehler " + std::to_string(error);
  }
}

[[noreturn]] void failReading(const std::string& path, int error) {
  throw SystemFileError("Die Datei „" + path + "“ lässt sich nicht lesen: " + reason(error));
}

[[noreturn]] void failSaving(const std::string& path, int error) {
  throw SystemFileError("Die Datei „" + path + "“ lässt sich nicht speichern: " + reason(error));
}

// Writes all of `bytes`; false with errno set on a fault.
bool writeAll(const FileCalls& calls, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

const FileCalls& FileCalls::system() {
  static const FileCalls calls{
      [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
      [](int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); },
      [](int fd) { return ::fsync(fd); }};
  return calls;
}

namespace {

// What a path names that is no regular file, in the words of the error; nullptr for a file.
const char* notAFile(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "das ist ein Ordner";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "das ist ein Gerät, keine Datei";
  }
  if (S_ISFIFO(mode)) {
    return "das ist eine benannte Pipe, keine Datei";
  }
  if (S_ISSOCK(mode)) {
    return "das ist ein Socket, keine Datei";
  }
  return S_ISREG(mode) ? nullptr : "das ist keine gewöhnliche Datei";
}

std::string inMegabytes(std::uint64_t bytes) {
  return std::to_string((bytes + 999'999) / 1'000'000) + " MB";
}

}  // namespace

FileReader::FileReader(std::string path, const FileCalls& calls, std::optional<std::uint64_t> limit)
    : path_(std::move(path)), calls_(calls) {
  // Without waiting: a named pipe would wait here for a writer. The flag is cleared again for
  // the file, where it means nothing anyway.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    failReading(path_, errno);
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    failReading(path_, error);
  }
  if (const char* what = notAFile(st.st_mode)) {
    ::close(fd_);
    throw SystemFileError("Die Datei „" + path_ + "“ lässt sich nicht lesen: " + what);
  }
  (void)::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  expected_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  limit_ = limit.value_or(availableMemoryBytes());
  if (expected_ > limit_) {
    ::close(fd_);
    throw SystemFileError("Die Datei „" + path_ + "“ lässt sich nicht lesen: mit " +
                          inMegabytes(expected_) + " zu groß für den freien Speicher (" +
                          inMegabytes(limit_) + ")");
  }
  bytes_.reserve(static_cast<std::size_t>(expected_));
}

FileReader::~FileReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool FileReader::advance(std::size_t maxBytes) {
  if (fd_ < 0) {
    return true;
  }
  std::size_t budget = std::max<std::size_t>(maxBytes, 1);
  char buffer[1 << 16];
  while (budget > 0) {
    const ssize_t n = calls_.read(fd_, buffer, std::min(sizeof buffer, budget));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      failReading(path_, errno);
    }
    if (n == 0) {
      ::close(fd_);
      fd_ = -1;
      return true;
    }
    const auto got = static_cast<std::size_t>(n);
    // A file that grows while it is read (or told a smaller size) is bounded all the same.
    if (bytes_.size() + got > limit_) {
      throw SystemFileError("Die Datei „" + path_ + "“ lässt sich nicht lesen: mit mehr als " +
                            inMegabytes(bytes_.size() + got) +
                            " zu groß für den freien Speicher (" + inMegabytes(limit_) + ")");
    }
    bytes_.append(buffer, got);
    budget -= got;
    done_.store(bytes_.size(), std::memory_order_relaxed);
  }
  return false;
}

int FileReader::perMille() const {
  const std::uint64_t done = done_.load(std::memory_order_relaxed);
  if (expected_ == 0) {
    return 0;
  }
  return static_cast<int>(std::min<std::uint64_t>(done, expected_) * 1000 / expected_);
}

std::string readFile(const std::string& path, const FileCalls& calls) {
  FileReader reader(path, calls);
  while (!reader.advance(std::size_t{1} << 20)) {
  }
  return reader.take();
}

namespace {

// The file a path leads to through symbolic links, each followed as the system would, also
// when the last one dangles: a save writes through the link instead of replacing it.
std::string linkTarget(const std::string& path) {
  std::string at = path;
  // The system's own bound on links in a row.
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        return at;
      }
      failSaving(path, errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      return at;
    }
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) {
      failSaving(path, errno);
    }
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at =
        link.starts_with('/') || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
  }
  failSaving(path, ELOOP);
}

// Gives the finished, nameless file `fd` the name `name`; false with errno set.
bool linkInto(int fd, const std::string& name) {
  // Needs no privilege where /proc is mounted; AT_EMPTY_PATH needs one.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  const int error = errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
    return true;
  }
  errno = error;
  return false;
}

// A short name beside the target, for the moment between the new file's link and the rename:
// short, so that a legal name never becomes too long by it.
std::string shortTemporary(const std::string& folder, int attempt) {
  return folder + ".gauss-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

}  // namespace

void saveFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  const std::string target = linkTarget(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (const char* what = notAFile(st.st_mode)) {
      throw SystemFileError("Die Datei „" + path + "“ lässt sich nicht speichern: " + what);
    }
    // The rename would replace a file the user may not write, since the folder allows it; a
    // file that nobody may write is kept from the administrator too.
    const bool unwritable = (st.st_mode & 0222) == 0;
    if (unwritable || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      if (unwritable || errno == EACCES || errno == EPERM) {
        throw SystemFileError("Die Datei „" + path +
                              "“ lässt sich nicht speichern: die Datei ist schreibgeschützt");
      }
      if (errno != EROFS) {
        failSaving(path, errno);
      }
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

  // A nameless file in the target's folder (the rename stays on one file system), which a crash
  // takes away with the process; a file system without them gets a named one.
  std::string temporary;
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool nameless = fd >= 0;
  if (!nameless && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    failSaving(path, errno);
  }
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = shortTemporary(folder, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      failSaving(path, errno);
    }
  }
  bool linkedAsTarget = false;
  const auto fail = [&](int error) {
    if (fd >= 0) {
      ::close(fd);
    }
    if (!temporary.empty()) {
      ::unlink(temporary.c_str());
    }
    if (linkedAsTarget) {
      ::unlink(target.c_str());
    }
    failSaving(path, error);
  };
  if (exists) {
    // Best effort: a file of another owner keeps its mode only where we may set it.
    (void)::fchmod(fd, st.st_mode & 07777);
  }
  if (!writeAll(calls, fd, bytes)) {
    fail(errno);
  }
  if (calls.fsync(fd) != 0) {
    fail(errno);
  }
  if (nameless) {
    // A new file takes the target's name at once; an old one is replaced by a rename.
    if (!exists && linkInto(fd, target)) {
      linkedAsTarget = true;
    } else {
      for (int attempt = 0; temporary.empty(); ++attempt) {
        temporary = shortTemporary(folder, attempt);
        if (!linkInto(fd, temporary)) {
          const int error = errno;
          temporary.clear();
          if (error != EEXIST || attempt == 100) {
            fail(error);
          }
        }
      }
    }
  }
  // A network file system reports a full disk as late as here.
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    fail(errno);
  }
  if (!temporary.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    fail(errno);
  }
  // The rename itself on the disk; a folder that cannot be synced loses nothing of the file.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)calls.fsync(dir);
    ::close(dir);
  }
}

}  // namespace gauss
