#include "solving/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "solving/memory.h"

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

std::string readFile(const std::string& path, const FileCalls& calls) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failReading(path, errno);
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failReading(path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    failReading(path, EISDIR);
  }
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > availableMemoryBytes()) {
    failReading(path, ENOMEM);
  }
  std::string bytes;
  bytes.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  // A file may grow while it is read, or tell no size (a pipe): read until its end.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = calls.read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      failReading(path, errno);
    }
    if (n == 0) {
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void saveFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  // A link is followed, so that the file it names is replaced and the link stays.
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    failSaving(path, EISDIR);
  }
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // A new, hidden file in the same folder, so that the rename stays on one file system.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = (slash == std::string::npos ? std::string() : folder) + "." + name + "." +
                std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      failSaving(path, errno);
    }
  }
  const auto fail = [&](int error) {
    if (fd >= 0) {
      ::close(fd);
    }
    ::unlink(temporary.c_str());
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
  // A network file system reports a full disk as late as here.
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    fail(errno);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    fail(errno);
  }
  // The rename itself on the disk; a folder that cannot be synced loses nothing of the file.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)calls.fsync(dir);
    ::close(dir);
  }
}

}  // namespace gauss
