#include "solving/document/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/solving/expect_gauss_error.h"
#include "tests/solving/temp_folder.h"

namespace gauss {
namespace {

using testing::contents;
using testing::expectGaussError;
using testing::put;
using testing::TempFolder;

// What a path names, made in a fresh folder; the path itself, or the empty text for the folder.
struct Target {
  const char* name;
  std::function<std::string(const TempFolder&)> make;
  const char* reason;  // after "lässt sich nicht …: "
};

std::string fifo(const TempFolder& folder) {
  const std::string path = folder.file("f.csv");
  EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
  return path;
}

std::string loop(const TempFolder& folder) {
  const std::string path = folder.file("loop.csv");
  EXPECT_EQ(::symlink("loop.csv", path.c_str()), 0);
  return path;
}

std::string readOnly(const TempFolder& folder) {
  const std::string path = folder.file("r.csv");
  put(path, "1;2\n");
  ::chmod(path.c_str(), 0444);
  return path;
}

// Neither is waited for nor read to its end: a named pipe without a writer, a device that never
// ends. Each refused at once, in German, with the file's name.
class ReadingRefused : public ::testing::TestWithParam<Target> {};

TEST_P(ReadingRefused, AtOnceNamingTheFile) {
  TempFolder folder;
  const std::string path = GetParam().make(folder);
  expectGaussError<SystemFileError>(
      [&] { FileReader reader(path); },
      "Die Datei „" + path + "“ lässt sich nicht lesen: " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    FileIo, ReadingRefused,
    ::testing::Values(
        Target{"DevZero", [](const TempFolder&) { return std::string("/dev/zero"); },
               "das ist ein Gerät, keine Datei"},
        Target{"DevUrandom", [](const TempFolder&) { return std::string("/dev/urandom"); },
               "das ist ein Gerät, keine Datei"},
        Target{"NamedPipe", fifo, "das ist eine benannte Pipe, keine Datei"},
        Target{"Folder", [](const TempFolder& f) { return f.path; }, "das ist ein Ordner"},
        Target{"LinkLoop", loop,
               "zu viele symbolische Verknüpfungen hintereinander (eine Schleife?)"}),
    [](const ::testing::TestParamInfo<Target>& row) { return row.param.name; });

// What the size says bounds nothing: a file that tells 4 bytes and delivers more than the limit
// (one that grows, or a kernel file that tells none) is stopped at the limit.
TEST(FileIo, ReadingStopsAtTheMemoryLimitWhateverTheSizeSays) {
  TempFolder folder;
  const std::string path = folder.file("grows.csv");
  put(path, "1;2\n");
  FileCalls endless = FileCalls::system();
  endless.read = [](int, void* buffer, std::size_t size) -> ssize_t {
    std::memset(buffer, '1', size);
    return static_cast<ssize_t>(size);
  };
  FileReader reader(path, endless, 3'000'000);
  expectGaussError<SystemFileError>(
      [&] {
        while (!reader.advance(1 << 20)) {
        }
      },
      "Die Datei „" + path +
          "“ lässt sich nicht lesen: mit mehr als 4 MB zu groß für den freien Speicher (3 MB)");

  put(path, std::string(5'000'000, '1'));
  expectGaussError<SystemFileError>(
      [&] { FileReader tooLarge(path, FileCalls::system(), 3'000'000); },
      "Die Datei „" + path +
          "“ lässt sich nicht lesen: mit 5 MB zu groß für den freien Speicher (3 MB)");
}

TEST(FileIo, ReadingInPiecesTellsItsProgress) {
  TempFolder folder;
  const std::string path = folder.file("big.csv");
  put(path, std::string(4 << 20, '1'));
  FileReader reader(path);
  EXPECT_FALSE(reader.advance(1 << 20));
  EXPECT_EQ(reader.perMille(), 250);
  while (!reader.advance(1 << 20)) {
  }
  EXPECT_EQ(reader.perMille(), 1000);
  EXPECT_EQ(reader.take().size(), 4U << 20);
}

// No save replaces what is no file of the user's by a regular file.
class SavingRefused : public ::testing::TestWithParam<Target> {};

TEST_P(SavingRefused, LeavesTheTargetAsItWas) {
  TempFolder folder;
  const std::string path = GetParam().make(folder);
  struct stat before {};
  ::lstat(path.c_str(), &before);
  expectGaussError<SystemFileError>(
      [&] { saveFile(path, "5;6\n"); },
      "Die Datei „" + path + "“ lässt sich nicht speichern: " + GetParam().reason);
  struct stat after {};
  ::lstat(path.c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(folder.names().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    FileIo, SavingRefused,
    ::testing::Values(Target{"NamedPipe", fifo, "das ist eine benannte Pipe, keine Datei"},
                      Target{"ReadOnlyFile", readOnly, "die Datei ist schreibgeschützt"},
                      Target{"LinkLoop", loop,
                             "zu viele symbolische Verknüpfungen hintereinander (eine "
                             "Schleife?)"}),
    [](const ::testing::TestParamInfo<Target>& row) { return row.param.name; });

// A device is refused the same way; /dev/null is the one a test may aim at without harm.
TEST(FileIo, SavingOverADeviceIsRefused) {
  expectGaussError<SystemFileError>(
      [] { saveFile("/dev/null", "5;6\n"); },
      "Die Datei „/dev/null“ lässt sich nicht speichern: das ist ein Gerät, keine Datei");
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// As editors do: the link stays and the file it names gets the text, made when it is missing.
TEST(FileIo, ADanglingLinkIsWrittenThrough) {
  TempFolder folder;
  const std::string link = folder.file("link.csv");
  ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
  saveFile(link, "5;6\n");
  struct stat st {};
  ::lstat(link.c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents(folder.file("real.csv")), "5;6\n");
}

// The longest legal name (255 bytes) is saved: the file has no name of its own until it is
// whole, and a temporary one, where needed, is short.
TEST(FileIo, TheLongestLegalNameIsSavedAndLeavesNothingBeside) {
  TempFolder folder;
  const std::string path = folder.file(std::string(251, 'n') + ".csv");
  saveFile(path, "1;2\n");
  saveFile(path, "3;4\n");
  EXPECT_EQ(contents(path), "3;4\n");
  EXPECT_EQ(folder.names().size(), 1U);
}

// A save that the process does not live through leaves no file behind: the text is written
// into a file without a name, which the system takes away with the process.
TEST(FileIo, ASaveKilledHalfWayLeavesNoTrace) {
  TempFolder folder;
  const std::string path = folder.file("system.csv");
  put(path, "old\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileCalls stuck = FileCalls::system();
    stuck.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      const ssize_t n = ::write(fd, data, size / 2);
      // Half written: the parent may kill now, and nothing ever wakes this.
      if (::write(ready[1], "x", 1) == 1) {
        ::pause();
      }
      return n;
    };
    saveFile(path, std::string(100'000, '7'), stuck);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(contents(path), "old\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"system.csv"});
}

}  // namespace
}  // namespace gauss
