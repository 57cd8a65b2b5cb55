// How much memory the solve command may take. The arrays of a large system are allocated at
// once, so the decision is made before anything is allocated, against the tightest of what the
// process can get now without swapping or being killed:
// - the machine: MemAvailable, not the physical memory, which counts what other programs hold;
// - the memory cgroup the process runs in, and each cgroup above it: its limit less its usage
//   (cgroup v2 memory.max less memory.current; v1 memory.limit_in_bytes less
//   memory.usage_in_bytes where the memory controller is not on v2). Page cache the kernel
//   drops before it kills anything (inactive_file) does not count as used;
// - the address space: RLIMIT_AS (ulimit -v) less the address space in use, which is what is
//   mapped less what is only reserved (mapped without access, the allocator's room for the
//   heaps of threads).
//
//   memAvailableBytes("MemTotal: 100 kB\nMemAvailable:   23 kB\n") -> 23552
//   MemAvailable 8 GB, a cgroup with memory.max 140 MB and memory.current 40 MB
//     -> availableMemoryBytes() == 100 MB
//
// The kernel's files are read under a root folder, "/" for the program; tests give a folder of
// made-up files (proc/meminfo, proc/self/cgroup, proc/self/mountinfo, proc/self/statm,
// proc/self/maps and the
// cgroup folders under the mount points that mountinfo names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gauss {

// The MemAvailable line of a /proc/meminfo text, in bytes; nullopt when it is missing or not
// a number of kB.
std::optional<std::uint64_t> memAvailableBytes(std::string_view meminfo);

// The machine's physical memory in bytes (UINT64_MAX when unknown).
std::uint64_t physicalMemoryBytes();

// Where the limits are read. `addressSpaceLimit` is RLIMIT_AS, nullopt for none.
struct MemorySources {
  std::string root = "/";
  std::optional<std::uint64_t> addressSpaceLimit;
};

// The running process's sources: "/" and its soft RLIMIT_AS.
MemorySources processMemorySources();

// The room left under the tightest memory cgroup limit of the process; nullopt when no memory
// cgroup limits it.
std::optional<std::uint64_t> cgroupRoomBytes(const std::string& root);

// The tightest of the three; MemAvailable falls back to the physical memory where the kernel
// does not report it.
std::uint64_t availableMemoryBytes(const MemorySources& sources);
std::uint64_t availableMemoryBytes();

}  // namespace gauss
