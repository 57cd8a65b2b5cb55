#include "solving/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>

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

std::uint64_t availableMemoryBytes() {
  // Asked on every click of Rechne: one read into a buffer on the stack, no stream. The
  // kernel's text is about 1.5 KB, and MemAvailable is its third line.
  std::array<char, 4096> buffer;
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return physicalMemoryBytes();
  }
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got <= 0) {
    return physicalMemoryBytes();
  }
  return memAvailableBytes(std::string_view(buffer.data(), static_cast<std::size_t>(got)))
      .value_or(physicalMemoryBytes());
}

}  // namespace gauss
