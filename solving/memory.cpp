#include "solving/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gauss {

namespace {

constexpr std::uint64_t Unknown = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::optional<std::uint64_t> memAvailableBytes(std::string_view meminfo) {
  constexpr std::string_view key = "MemAvailable:";
  std::size_t at = 0;
  // The key at the start of a line, not inside another one.
  while ((at = meminfo.find(key, at)) != std::string_view::npos) {
    if (at == 0 || meminfo[at - 1] == '\n') {
      break;
    }
    at += key.size();
  }
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = meminfo.substr(at + key.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  std::uint64_t kilobytes = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
  if (error != std::errc{} || end == rest.data()) {
    return std::nullopt;
  }
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (!rest.starts_with(" kB")) {
    return std::nullopt;
  }
  if (kilobytes > Unknown / 1024) {
    return Unknown;
  }
  return kilobytes * 1024;
}

std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) {
    // Unknown: leave the decision to the allocator, whose failure is reported just the same.
    return Unknown;
  }
  const auto p = static_cast<std::uint64_t>(pages);
  const auto s = static_cast<std::uint64_t>(pageSize);
  if (p > Unknown / s) {
    return Unknown;
  }
  return p * s;
}

namespace {

// The whole file, or nullopt when it cannot be read. The kernel's files report a size of 0, so
// they are read to their end.
std::optional<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// `root` joined with an absolute path inside it: "/tmp/x" and "/proc/meminfo" give
// "/tmp/x/proc/meminfo".
std::string under(const std::string& root, std::string_view path) {
  std::string joined = root;
  while (!joined.empty() && joined.back() == '/') {
    joined.pop_back();
  }
  if (!path.starts_with('/')) {
    joined += '/';
  }
  joined += path;
  return joined;
}

// A file holding one unsigned number ("157286400\n"); nullopt for "max" or anything else.
std::optional<std::uint64_t> numberIn(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end == first || (end != last && *end != '\n')) {
    return std::nullopt;
  }
  return value;
}

// The value of the line "key value" in a memory.stat text; 0 when it is missing.
std::uint64_t statValue(const std::optional<std::string>& stat, std::string_view key) {
  if (!stat) {
    return 0;
  }
  std::string_view rest = *stat;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ') {
      return numberIn(std::string(line.substr(key.size() + 1))).value_or(0);
    }
  }
  return 0;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(at + 1);
  }
}

// What one memory cgroup hierarchy reports, by its file names.
struct Hierarchy {
  bool version2;
  const char* limit;
  const char* usage;
  const char* inactiveFile;
};
constexpr Hierarchy Version2{true, "memory.max", "memory.current", "inactive_file"};
constexpr Hierarchy Version1{false, "memory.limit_in_bytes", "memory.usage_in_bytes",
                             "total_inactive_file"};

// The folder of the process's cgroup in `hierarchy`, from mountinfo (where the hierarchy is
// mounted, and which of its folders the mount shows) and /proc/self/cgroup (the process's
// folder in it); nullopt when the hierarchy is not mounted or the process is not in it.
std::optional<std::pair<std::string, std::string>> cgroupFolder(const std::string& root,
                                                                const Hierarchy& hierarchy) {
  const std::optional<std::string> cgroups = readFile(under(root, "/proc/self/cgroup"));
  const std::optional<std::string> mounts = readFile(under(root, "/proc/self/mountinfo"));
  if (!cgroups || !mounts) {
    return std::nullopt;
  }
  // "0::/user.slice" on v2; "4:memory:/docker/ab" on v1.
  std::optional<std::string_view> path;
  for (const std::string_view line : splitAt(*cgroups, '\n')) {
    const std::vector<std::string_view> f = splitAt(line, ':');
    if (f.size() < 3) {
      continue;
    }
    const std::string_view controllers = f[1];
    const std::string_view rest = line.substr(f[0].size() + f[1].size() + 2);
    if (hierarchy.version2 ? f[0] == "0" && controllers.empty()
                           : std::ranges::count(splitAt(controllers, ','), "memory") > 0) {
      path = rest;
      break;
    }
  }
  if (!path) {
    return std::nullopt;
  }
  // "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory"
  for (const std::string_view line : splitAt(*mounts, '\n')) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> f = splitAt(line.substr(0, dash), ' ');
    const std::vector<std::string_view> g = splitAt(line.substr(dash + 3), ' ');
    if (f.size() < 5 || g.size() < 3) {
      continue;
    }
    const bool matches = hierarchy.version2
                             ? g[0] == "cgroup2"
                             : g[0] == "cgroup" && std::ranges::count(splitAt(g[2], ','), "memory");
    if (!matches) {
      continue;
    }
    // A mount that shows a folder of the hierarchy (a container's own) holds the paths below it.
    std::string_view inside = *path;
    const std::string_view mountRoot = f[3];
    if (mountRoot != "/") {
      if (!inside.starts_with(mountRoot)) {
        continue;
      }
      inside.remove_prefix(mountRoot.size());
    }
    return std::pair{under(root, f[4]), std::string(inside)};
  }
  return std::nullopt;
}

// The least room under the limits of the process's cgroup and every cgroup above it; nullopt
// when the hierarchy sets no limit there (no limit files at all: the controller is elsewhere).
std::optional<std::uint64_t> roomIn(const std::string& root, const Hierarchy& hierarchy,
                                    bool& found) {
  found = false;
  const auto folder = cgroupFolder(root, hierarchy);
  if (!folder) {
    return std::nullopt;
  }
  const auto& [mountPoint, inside] = *folder;
  std::optional<std::uint64_t> room;
  std::string level = inside;
  for (;;) {
    const std::string dir = under(mountPoint, level.empty() ? "/" : level);
    const std::optional<std::string> limitText = readFile(under(dir, hierarchy.limit));
    if (limitText) {
      found = true;
      const std::optional<std::uint64_t> limit = numberIn(limitText);
      if (limit) {
        const std::uint64_t usage = numberIn(readFile(under(dir, hierarchy.usage))).value_or(0);
        const std::uint64_t dropped =
            statValue(readFile(under(dir, "memory.stat")), hierarchy.inactiveFile);
        const std::uint64_t used = usage > dropped ? usage - dropped : 0;
        const std::uint64_t here = *limit > used ? *limit - used : 0;
        room = room ? std::min(*room, here) : here;
      }
    }
    const std::size_t slash = level.find_last_of('/');
    if (level.empty() || slash == std::string::npos) {
      break;
    }
    level.erase(slash);
  }
  return room;
}

// The address space mapped without any access in a /proc/self/maps text: what the allocator
// reserved for each thread's heap (64 MB apiece) and grows into without asking for more, and
// the guard pages of stacks. Counted as used, it would refuse a system of five equations under
// ulimit -v for the reservations of Qt's threads.
//
//   "7f0000000000-7f0004000000 ---p 00000000 00:00 0\n" -> 67108864
std::uint64_t reservedBytes(const std::optional<std::string>& maps) {
  if (!maps) {
    return 0;
  }
  std::uint64_t total = 0;
  for (const std::string_view line : splitAt(*maps, '\n')) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space ||
        !line.substr(space + 1).starts_with("---")) {
      continue;
    }
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const auto first = std::from_chars(line.data(), line.data() + dash, start, 16);
    const auto second = std::from_chars(line.data() + dash + 1, line.data() + space, end, 16);
    if (first.ec == std::errc{} && second.ec == std::errc{} && end > start) {
      total += end - start;
    }
  }
  return total;
}

std::uint64_t pageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

}  // namespace

MemorySources processMemorySources() {
  MemorySources sources;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    sources.addressSpaceLimit = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  return sources;
}

std::optional<std::uint64_t> cgroupRoomBytes(const std::string& root) {
  bool found = false;
  const std::optional<std::uint64_t> room = roomIn(root, Version2, found);
  // The memory controller is on one hierarchy only: v1 counts where v2 has no limit files.
  return found ? room : roomIn(root, Version1, found);
}

std::uint64_t availableMemoryBytes(const MemorySources& sources) {
  const std::optional<std::string> meminfo = readFile(under(sources.root, "/proc/meminfo"));
  std::uint64_t available =
      (meminfo ? memAvailableBytes(*meminfo) : std::nullopt).value_or(physicalMemoryBytes());
  if (const std::optional<std::uint64_t> room = cgroupRoomBytes(sources.root)) {
    available = std::min(available, *room);
  }
  if (sources.addressSpaceLimit) {
    // The first field of statm: the pages of address space the process has mapped.
    const std::optional<std::string> statm = readFile(under(sources.root, "/proc/self/statm"));
    const std::uint64_t pages =
        statm ? numberIn(std::string(splitAt(*statm, ' ').front())).value_or(0) : 0;
    const std::uint64_t mapped = pages > Unknown / pageSize() ? Unknown : pages * pageSize();
    const std::uint64_t reserved = reservedBytes(readFile(under(sources.root, "/proc/self/maps")));
    const std::uint64_t inUse = mapped > reserved ? mapped - reserved : 0;
    available =
        std::min(available, *sources.addressSpaceLimit > inUse ? *sources.addressSpaceLimit - inUse
                                                               : std::uint64_t{0});
  }
  return available;
}

std::uint64_t availableMemoryBytes() {
  return availableMemoryBytes(processMemorySources());
}

}  // namespace gauss
