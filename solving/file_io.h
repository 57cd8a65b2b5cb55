// A file's bytes, read whole and saved whole, with every fault a SystemFileError whose German
// message names the file and what the system said:
//
//   readFile("/home/anna/system.csv")      -> "1;2,5;4\n3;1;11\n"
//   readFile("/home/anna/missing.csv")     -> throws SystemFileError("Die Datei
//                                             „/home/anna/missing.csv“ lässt sich nicht lesen:
//                                             Datei oder Ordner nicht gefunden")
//   saveFile("/home/anna/system.csv", text)   // the old file or the new one, never half of it
//
// What the bytes mean as a system of equations is solving/system_file.h's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "solving/errors.h"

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

// The file's bytes. SystemFileError "Die Datei „…“ lässt sich nicht lesen: …" when it cannot be
// opened or read, is a folder, or is larger than the memory available.
std::string readFile(const std::string& path, const FileCalls& calls = FileCalls::system());

// Writes `bytes` into a new file beside `path` and renames it over `path`: the target is either
// the old file or the new one, never half of it. The new file keeps the old one's permissions.
// SystemFileError "Die Datei „…“ lässt sich nicht speichern: …" on any fault (a full disk, a
// folder without write permission); the target and the folder are then as they were.
void saveFile(const std::string& path, std::string_view bytes,
              const FileCalls& calls = FileCalls::system());

}  // namespace gauss
