// How much memory the solve command may take. The arrays of a large system are allocated at
// once, so the decision is made before anything is allocated, against what the machine can give
// now without swapping: MemAvailable, not the physical memory, which counts what other programs
// hold.
//
//   memAvailableBytes("MemTotal: 100 kB\nMemAvailable:   23 kB\n") -> 23552
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gauss {

// The MemAvailable line of a /proc/meminfo text, in bytes; nullopt when it is missing or not
// a number of kB.
std::optional<std::uint64_t> memAvailableBytes(std::string_view meminfo);

// The machine's physical memory in bytes (UINT64_MAX when unknown).
std::uint64_t physicalMemoryBytes();

// MemAvailable of the running kernel; the physical memory where the kernel does not report it.
std::uint64_t availableMemoryBytes();

}  // namespace gauss
