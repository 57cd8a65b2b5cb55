// The memory query behind the solve command's check: MemAvailable read from the kernel's
// meminfo text, with the physical memory as the fall-back, bounded by the memory cgroups and
// the address-space limit, each read from made-up kernel files under a folder of the test's.
#include "solving/memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gauss {
namespace {

// An empty bytes means the text must yield no value at all, which is a different result from a
// value of 0 bytes.
struct MeminfoCase {
  const char* name;
  std::string_view text;
  std::optional<std::uint64_t> bytes;
};

// The figure counts when its key starts a line and a number with the unit kB follows; it is then
// multiplied by 1024. The last case takes the largest 64-bit number: times 1024 it no longer fits,
// and a wrapped product would look like a small amount of memory, so the result has to stay at
// UINT64_MAX.
TEST(MemAvailable, ReadsTheKilobytesOfItsOwnLine) {
  const MeminfoCase cases[] = {
      {"kernel layout",
       "MemTotal:       24576000 kB\nMemFree:        20000000 kB\n"
       "MemAvailable:   23000000 kB\nBuffers:          100 kB\n",
       std::uint64_t{23000000} * 1024},
      {"first line", "MemAvailable: 1 kB\n", 1024},
      {"no line break at the end", "MemTotal: 5 kB\nMemAvailable: 7 kB", 7 * 1024},
      {"missing (kernels before 3.14)", "MemTotal: 5 kB\nMemFree: 3 kB\n", std::nullopt},
      {"only inside another key", "XMemAvailable: 9 kB\n", std::nullopt},
      {"not a number", "MemAvailable: lots kB\n", std::nullopt},
      {"no unit", "MemAvailable: 12\n", std::nullopt},
      {"saturates", "MemAvailable: 18446744073709551615 kB\n", UINT64_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memAvailableBytes(c.text), c.bytes) << c.name;
  }
}

// Runs against the real machine, so it can check bounds but no exact figures.
TEST(MemAvailable, TheRunningKernelReportsNoMoreThanThePhysicalMemory) {
  const std::uint64_t physical = physicalMemoryBytes();
  // Ends the test here on 0, since the comparisons below would say nothing against a physical size
  // of 0.
  ASSERT_GT(physical, 0U);
  // Physical memory comes in whole pages, and larger page sizes are multiples of 4096 too.
  EXPECT_EQ(physical % 4096, 0U);
  const std::uint64_t available = availableMemoryBytes();
  EXPECT_GT(available, 0U);
  EXPECT_LE(available, physical);
}

// Binary megabytes, so that the kernel's kB figures come out even: 8388608 kB / 1024 = 8192 MB.
// The 64-bit type keeps products such as 8192 * MB = 2^33 from overflowing an int.
constexpr std::uint64_t MB = std::uint64_t{1} << 20;

// The kernel's files for a process on a machine with 8 GB available and 10 MB of address space
// mapped (statm counts pages of 4 KB).
const std::vector<std::pair<std::string, std::string>> Machine = {
    {"proc/meminfo", "MemTotal: 16000000 kB\nMemAvailable: 8388608 kB\n"},
    {"proc/self/statm", "2560 438 410 5 0 123 0\n"},
};

// A v2-only system (Debian 12): one cgroup2 mount, the process in a session scope.
const std::vector<std::pair<std::string, std::string>> Version2 = {
    {"proc/self/mountinfo",
     "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n"},
    {"proc/self/cgroup", "0::/user.slice/session-2.scope\n"},
};

// A hybrid system: v1 controllers, with an empty v2 hierarchy beside them.
const std::vector<std::pair<std::string, std::string>> Hybrid = {
    {"proc/self/mountinfo",
     "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
     "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
     "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
     "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"},
    {"proc/self/cgroup", "4:memory:/build/job7\n1:cpu:/\n0::/\n"},
    {"sys/fs/cgroup/unified/cgroup.procs", "1\n"},
};

// The files come in groups, so that a case can combine a shared machine and cgroup layout with its
// own limits. addressSpaceLimit is in bytes; without one, the mapped pages in statm must not
// change the result.
struct LimitCase {
  const char* name;
  std::vector<std::vector<std::pair<std::string, std::string>>> files;
  std::optional<std::uint64_t> addressSpaceLimit;
  std::uint64_t bytes;
};

// Owns a fresh temporary folder that takes the place of "/" for the query, and deletes it with its
// contents when it goes out of scope.
class FakeRoot {
 public:
  FakeRoot() {
    // mkdtemp overwrites the six X in place with a unique ending, so the pattern has to be a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "gauss-memory-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~FakeRoot() { std::filesystem::remove_all(path_); }
  // The path must not start with a slash: joining an absolute path with operator/ discards path_,
  // and the file would land outside the test's folder.
  void write(const std::string& relative, const std::string& text) {
    const std::filesystem::path file = path_ / relative;
    // The stream creates no folders itself, and the cgroup files lie several levels deep.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the query reads it.
    std::ofstream(file) << text;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The result is the smallest of three figures: MemAvailable, the room in the cgroups (limit minus
// usage, where inactive file pages don't count as usage) and the address-space limit minus what is
// mapped. In the last cgroup case these are 8192 MB, 140 - 0 MB and 60 - 10 MB, so 50 MB. Usage
// above a limit gives 0 and must not wrap around.
TEST(AvailableMemory, TheTightestOfMachineCgroupsAndAddressSpace) {
  // These folders are the mount point from mountinfo followed by the process's path from
  // proc/self/cgroup, so they have to change together with Version2 and Hybrid.
  const std::string leaf = "sys/fs/cgroup/user.slice/session-2.scope/";
  const std::string slice = "sys/fs/cgroup/user.slice/";
  const std::string job = "sys/fs/cgroup/memory/build/job7/";
  // With page cache, v2 gives 140 - (40 - 20) = 120 MB, and v1 gives 200 - (50 - 10) = 160 MB,
  // taking total_inactive_file and not the inactive_file line before it. For the reservation,
  // statm's 153600 pages are 600 MB and the range without access spans 0x20800000 bytes = 520 MB,
  // which leaves 80 MB used and 520 MB free.
  const LimitCase cases[] = {
      {"no cgroup files: MemAvailable", {Machine}, std::nullopt, 8192 * MB},
      {"v2 limit 140 MB, 40 MB used",
       {Machine,
        Version2,
        {{leaf + "memory.max", "146800640\n"}, {leaf + "memory.current", "41943040\n"}}},
       std::nullopt,
       100 * MB},
      {"v2 page cache the kernel drops first is not used",
       {Machine,
        Version2,
        {{leaf + "memory.max", "146800640\n"},
         {leaf + "memory.current", "41943040\n"},
         {leaf + "memory.stat",
          "anon 1000\nfile 30000000\ninactive_file 20971520\nactive_file 9\n"}}},
       std::nullopt,
       120 * MB},
      {"v2 no limit on the scope, 1 GB on the slice above",
       {Machine,
        Version2,
        {{leaf + "memory.max", "max\n"},
         {leaf + "memory.current", "41943040\n"},
         {slice + "memory.max", "1073741824\n"},
         {slice + "memory.current", "104857600\n"}}},
       std::nullopt,
       924 * MB},
      {"v2 without limits anywhere",
       {Machine, Version2, {{leaf + "memory.max", "max\n"}, {slice + "memory.max", "max\n"}}},
       std::nullopt,
       8192 * MB},
      {"v2 usage above the limit: nothing",
       {Machine, Version2, {{leaf + "memory.max", "1000\n"}, {leaf + "memory.current", "5000\n"}}},
       std::nullopt,
       0},
      {"v1 where v2 holds no memory controller",
       {Machine,
        Hybrid,
        {{job + "memory.limit_in_bytes", "209715200\n"},
         {job + "memory.usage_in_bytes", "52428800\n"},
         {job + "memory.stat", "cache 9\ninactive_file 1\ntotal_inactive_file 10485760\n"},
         {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}}},
       std::nullopt,
       160 * MB},
      {"v1 unlimited",
       {Machine, Hybrid, {{job + "memory.limit_in_bytes", "9223372036854771712\n"}}},
       std::nullopt,
       8192 * MB},
      {"ulimit -v 1000 MB with 10 MB mapped", {Machine}, 1000 * MB, 990 * MB},
      {"ulimit -v below the mapped address space", {Machine}, 5 * MB, 0},
      // 600 MB mapped, 520 MB of them a reservation without access (the heaps of Qt's threads).
      {"ulimit -v 600 MB, reserved address space is not used",
       {{{"proc/meminfo", "MemAvailable: 8388608 kB\n"},
         {"proc/self/statm", "153600 438 410 5 0 123 0\n"},
         {"proc/self/maps",
          "55d0c0000000-55d0c1000000 r-xp 00000000 08:01 12 /usr/bin/gauss\n"
          "7f0000000000-7f0020800000 ---p 00000000 00:00 0\n"
          "7f0020800000-7f0020900000 rw-p 00000000 00:00 0\n"}}},
       600 * MB,
       520 * MB},
      {"address space tighter than the cgroup",
       {Machine,
        Version2,
        {{leaf + "memory.max", "146800640\n"}, {leaf + "memory.current", "0\n"}}},
       60 * MB,
       50 * MB},
      {"no meminfo: the physical memory",
       {{{"proc/self/statm", "0\n"}}},
       std::nullopt,
       physicalMemoryBytes()},
  };
  for (const LimitCase& c : cases) {
    // A new folder for each case, so that no limit file of an earlier case is still there to lower
    // the result.
    FakeRoot root;
    for (const auto& group : c.files) {
      for (const auto& [path, text] : group) {
        root.write(path, text);
      }
    }
    EXPECT_EQ(availableMemoryBytes({.root = root.path(), .addressSpaceLimit = c.addressSpaceLimit}),
              c.bytes)
        << c.name;
  }
}

TEST(AvailableMemory, AContainerMountShowsItsOwnCgroupAsTheRoot) {
  // The hierarchy's folder /docker/ab is mounted at /sys/fs/cgroup; the process is in it.
  FakeRoot root;
  root.write("proc/meminfo", "MemAvailable: 8388608 kB\n");
  // The fourth field, /docker/ab, is the hierarchy's folder that the mount shows. Taken off the
  // front of the process's path it leaves nothing, so the limits lie directly in /sys/fs/cgroup. A
  // query that appended the whole path would look in /sys/fs/cgroup/docker/ab, which doesn't exist
  // here.
  root.write("proc/self/mountinfo",
             "30 23 0:26 /docker/ab /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n");
  root.write("proc/self/cgroup", "0::/docker/ab\n");
  root.write("sys/fs/cgroup/memory.max", "146800640\n");
  root.write("sys/fs/cgroup/memory.current", "41943040\n");
  // Asks for the cgroup's share alone: 140 MB limit minus 40 MB used.
  EXPECT_EQ(cgroupRoomBytes(root.path()), 100 * MB);
}

}  // namespace
}  // namespace gauss
