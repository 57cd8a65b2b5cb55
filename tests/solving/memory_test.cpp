// The memory query behind the solve command's check: MemAvailable read from the kernel's
// meminfo text, with the physical memory as the fall-back.
#include "solving/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace gauss {
namespace {

struct MeminfoCase {
  const char* name;
  std::string_view text;
  std::optional<std::uint64_t> bytes;
};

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

TEST(MemAvailable, TheRunningKernelReportsNoMoreThanThePhysicalMemory) {
  const std::uint64_t physical = physicalMemoryBytes();
  ASSERT_GT(physical, 0U);
  EXPECT_EQ(physical % 4096, 0U);
  const std::uint64_t available = availableMemoryBytes();
  EXPECT_GT(available, 0U);
  EXPECT_LE(available, physical);
}

}  // namespace
}  // namespace gauss
