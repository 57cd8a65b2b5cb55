// A file's bytes, read and saved whole, with every fault a SystemFileError whose German
// message names the file and what the system said:
//
//   readFile("/home/anna/system.csv")      -> "1;2,5;4\n3;1;11\n"
//   readFile("/home/anna/missing.csv")     -> throws SystemFileError("Die Datei
//                                             „/home/anna/missing.csv“ lässt sich nicht lesen:
//                                             Datei oder Ordner nicht gefunden")
//   saveFile("/home/anna/system.csv", text)   // the old file or the new one, never half of it
//
// What the bytes mean as a system of equations is solving/document/system_file.h's.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "solving/arithmetic/errors.h"

namespace gauss {

class SystemFileError : public GaussError {
 public:
  using GaussError::GaussError;
};

// The system calls by which files are read and written; tests replace them to make the faults
// a disk can have (a full disk, an input/output error).
struct FileCalls {
  std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
  std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
  std::function<int(int fd)> fsync;
  static const FileCalls& system();
};

// A file read in pieces, so that the reading can be shown, cancelled between two pieces and
// bounded: the bytes may not pass the memory the process has available when it is opened,
// however large the file says it is (a file that grows while it is read, one that tells no
// size). What is no regular file is refused when it is opened, which never waits: a named pipe
// would wait for a writer in open() and a device (/dev/zero) never ends.
//
//   FileReader reader("/home/anna/system.csv");     // "1;2,5;4\n3;1;11\n"
//   while (!reader.advance(1 << 20)) { /* show reader.perMille() */ }
//   reader.take() -> "1;2,5;4\n3;1;11\n"
//   FileReader("/dev/zero") -> throws SystemFileError("Die Datei „/dev/zero“ lässt sich nicht
//                              lesen: das ist ein Gerät, keine Datei")
//
// advance() and perMille() may be called from another thread than the one that made the reader,
// one thread at a time; perMille() from any thread while advance() runs.
class FileReader {
 public:
  // `limit` replaces the memory available (for tests).
  explicit FileReader(std::string path, const FileCalls& calls = FileCalls::system(),
                      std::optional<std::uint64_t> limit = std::nullopt);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads up to `maxBytes` more; true once the end of the file is reached. SystemFileError
  // "… lässt sich nicht lesen: …" on a fault, and "… zu groß für den freien Speicher" when the
  // bytes pass the limit.
  bool advance(std::size_t maxBytes);
  // The part read, 0..1000, by the size the file had when it was opened.
  int perMille() const;
  std::string take() { return std::move(bytes_); }

 private:
  std::string path_;
  const FileCalls& calls_;
  int fd_ = -1;
  std::uint64_t expected_ = 0;
  std::uint64_t limit_ = 0;
  std::string bytes_;
  std::atomic<std::uint64_t> done_{0};
};

// The file's bytes, read whole by a FileReader.
std::string readFile(const std::string& path, const FileCalls& calls = FileCalls::system());

// Writes `bytes` into a new file in the target's folder and puts it in the target's place: the
// target is either the old file or the new one, never half of it, and a crash meanwhile leaves
// no trace (the new file has no name until it is complete). The new file keeps the old one's
// permissions. A symbolic link is written through, as editors do: the file it names is
// replaced (made, when the link dangles) and the link stays. SystemFileError "Die Datei „…“
// lässt sich nicht speichern: …" on any fault (a full disk, a folder without write permission,
// a file the user may not write, a device or a named pipe in its place); the target and the
// folder are then as they were.
void saveFile(const std::string& path, std::string_view bytes,
              const FileCalls& calls = FileCalls::system());

}  // namespace gauss
