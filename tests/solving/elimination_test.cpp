// The panelled, multi-threaded elimination against the plain column-by-column order: the same
// outcome for every system, and on success the same ten significant bytes in every entry of X,
// of the transformed b and of the upper triangle with the pivots, for 1, 2, 3, 8 and all
// workers. The multipliers below the diagonal are the same values but not in the same rows
// (elimination.h), so they are not compared.
#include "solving/elimination.h"

#include <fpu_control.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "solving/errors.h"
#include "solving/panel_kernel.h"
#include "solving/worker_team.h"
#include "tests/solving/plain_elimination.h"
#include "tests/solving/refused_threads.h"
#include "tests/solving/same_bits.h"

namespace gauss {
namespace {

using reference::PlainOutcome;
using testing::RefusedThreads;
using testing::sameBits;

// A system of n equations, rows and columns 1..n.
struct System {
  std::int32_t n = 0;
  std::vector<Extended> a;  // (n+1)^2, row after row
  std::vector<Extended> b;  // n+1

  explicit System(std::int32_t order)
      : n(order),
        a(static_cast<std::size_t>(order + 1) * static_cast<std::size_t>(order + 1), 0.0L),
        b(static_cast<std::size_t>(order + 1), 0.0L) {}
  Extended& at(std::int32_t r, std::int32_t c) {
    return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(n + 1) +
             static_cast<std::size_t>(c)];
  }
};

// What one kernel made of a system.
struct Result {
  PlainOutcome outcome = PlainOutcome::Eliminated;
  ExtendedMatrix a;
  ExtendedArray b;
  ExtendedArray x;
};

void load(const System& s, Result& r) {
  const auto order = static_cast<std::size_t>(s.n + 1);
  r.a.resize(order);
  r.b.resize(order);
  r.x.resize(order);
  for (std::size_t i = 0; i < order; ++i) {
    for (std::size_t j = 0; j < order; ++j) {
      r.a[i][j] = s.a[i * order + j];
    }
    r.b[i] = s.b[i];
  }
}

Result solvePlain(const System& s, int* exchanges = nullptr) {
  Result r;
  load(s, r);
  r.outcome = reference::plainEliminate(r.a, r.b, s.n, exchanges);
  if (r.outcome == PlainOutcome::Eliminated) {
    backSubstitute(r.a, r.b, r.x, s.n);
  }
  return r;
}

// On a team of exactly `workers` threads (fewer only where the system refuses some), with every
// panel's updates handed to the whole team however few they are, so that the threads' paths are
// taken at every size; the threads that ran in `teamSize`.
Result solveFast(const System& s, int workers, int* teamSize = nullptr) {
  Result r;
  load(s, r);
  WorkerTeam team(workers);
  if (teamSize != nullptr) {
    *teamSize = team.size();
  }
  EliminationMonitor monitor;
  try {
    r.outcome = eliminate(r.a, r.b, s.n, monitor, team, {.parallelUpdates = 0}) ==
                        EliminationResult::Eliminated
                    ? PlainOutcome::Eliminated
                    : PlainOutcome::NoPivot;
  } catch (const OverflowError&) {
    r.outcome = PlainOutcome::Overflow;
  }
  if (r.outcome == PlainOutcome::Eliminated) {
    backSubstitute(r.a, r.b, r.x, s.n);
  }
  return r;
}

std::string hex(Extended x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

const char* name(PlainOutcome o) {
  switch (o) {
    case PlainOutcome::Eliminated:
      return "eliminated";
    case PlainOutcome::NoPivot:
      return "keine Lösung";
    case PlainOutcome::Overflow:
      return "overflow";
  }
  return "?";
}

// 8 whatever the machine has: more threads than the next panel's packing has chunks, so that
// those left over take the first chunks of the columns beyond.
const std::vector<int>& workerCounts() {
  static const std::vector<int> counts = [] {
    std::vector<int> c{1, 2, 3, 8};
    if (allWorkers() != 8) {
      c.push_back(allWorkers());
    }
    return c;
  }();
  return counts;
}

// Compares the fast kernel on 1, 2, 3, 8 and all threads with the plain order; stops at the
// first differing entry. Prints the teams that ran.
void expectSameAsPlain(const System& s, const std::string& what) {
  const Result plain = solvePlain(s);
  std::string teams;
  for (const int workers : workerCounts()) {
    SCOPED_TRACE(what + ", n = " + std::to_string(s.n) + ", workers = " + std::to_string(workers));
    int teamSize = 0;
    const Result fast = solveFast(s, workers, &teamSize);
    teams += " " + std::to_string(teamSize);
    ASSERT_EQ(name(fast.outcome), std::string(name(plain.outcome)));
    if (plain.outcome != PlainOutcome::Eliminated) {
      continue;
    }
    for (std::size_t i = 1; i <= static_cast<std::size_t>(s.n); ++i) {
      ASSERT_TRUE(sameBits(fast.x[i], plain.x[i]))
          << "x[" << i << "] " << hex(fast.x[i]) << " != " << hex(plain.x[i]);
      ASSERT_TRUE(sameBits(fast.b[i], plain.b[i]))
          << "b[" << i << "] " << hex(fast.b[i]) << " != " << hex(plain.b[i]);
      for (std::size_t j = i; j <= static_cast<std::size_t>(s.n); ++j) {
        ASSERT_TRUE(sameBits(fast.a[i][j], plain.a[i][j]))
            << "a[" << i << "][" << j << "] " << hex(fast.a[i][j]) << " != " << hex(plain.a[i][j]);
      }
    }
  }
  std::printf("%s, n = %d: as the plain order on teams of%s threads\n", what.c_str(), s.n,
              teams.c_str());
}

// Entries of varied magnitude and sign, so that products round and pivots are exchanged.
System randomSystem(std::int32_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-20, 20);
  System s(n);
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      s.at(r, c) = std::ldexp(static_cast<Extended>(value(random)), exponent(random)) / 3.0L;
    }
    s.b[static_cast<std::size_t>(r)] = static_cast<Extended>(value(random)) * 7.0L;
  }
  return s;
}

TEST(Elimination, RandomSystemsGiveThePlainOrdersBits) {
  // Around the sub-panel width (6) and the panel width (24), and up to several hundred
  // equations.
  const std::int32_t sizes[] = {1,  2,  3,  5,  6,  7,  11, 12, 13,  23, 24,
                                25, 31, 47, 48, 49, 64, 73, 97, 250, 601};
  for (const std::int32_t n : sizes) {
    const System s = randomSystem(n, static_cast<std::uint32_t>(n) * 7919U);
    expectSameAsPlain(s, "random");
  }
}

TEST(Elimination, TheScheduleForTheSizeGivesThePlainOrdersBits) {
  // As the solve calls it: no more threads than the size is worth, and the small panels near
  // the end on the calling thread alone, after the large ones on the team.
  for (const std::int32_t n : {131, 250, 601}) {
    const System s = randomSystem(n, static_cast<std::uint32_t>(n) * 31U);
    const Result plain = solvePlain(s);
    for (const int workers : workerCounts()) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", workers = " + std::to_string(workers));
      Result fast;
      load(s, fast);
      ASSERT_TRUE(eliminate(fast.a, fast.b, s.n, workers));
      backSubstitute(fast.a, fast.b, fast.x, s.n);
      for (std::size_t i = 1; i <= static_cast<std::size_t>(s.n); ++i) {
        ASSERT_TRUE(sameBits(fast.x[i], plain.x[i])) << "x[" << i << "]";
        ASSERT_TRUE(sameBits(fast.b[i], plain.b[i])) << "b[" << i << "]";
      }
    }
  }
}

TEST(Elimination, AnExchangeAtEveryColumn) {
  // Diagonally dominant by columns, so the pivot of column i is row i of this system; its rows
  // are rotated by one, so that row always stands last and every column but the last exchanges.
  for (const std::int32_t n : {7, 40, 131}) {
    const System dominant = [n] {
      System d = randomSystem(n, 17U + static_cast<std::uint32_t>(n));
      for (std::int32_t r = 1; r <= n; ++r) {
        for (std::int32_t c = 1; c <= n; ++c) {
          // Off the diagonal below 1 in magnitude, so that the diagonal outweighs its column.
          d.at(r, c) = r == c ? n + 1.0L + r / 8.0L : std::ldexp(d.at(r, c), -21);
        }
      }
      return d;
    }();
    System s(n);
    for (std::int32_t r = 1; r <= n; ++r) {
      const std::int32_t from = r % n + 1;
      for (std::int32_t c = 1; c <= n; ++c) {
        s.at(r, c) = dominant.a[static_cast<std::size_t>(from) * static_cast<std::size_t>(n + 1) +
                                static_cast<std::size_t>(c)];
      }
      s.b[static_cast<std::size_t>(r)] = dominant.b[static_cast<std::size_t>(from)];
    }
    int exchanges = 0;
    solvePlain(s, &exchanges);
    ASSERT_EQ(exchanges, n - 1) << "the fixture no longer exchanges at every column";
    expectSameAsPlain(s, "rotated rows");
  }
}

TEST(Elimination, PivotTiesKeepTheUpperRow) {
  // Small integers: many candidates of equal magnitude, and some singular systems.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> digit(-2, 2);
    const auto n = static_cast<std::int32_t>(5 + seed % 19);
    System s(n);
    for (std::int32_t r = 1; r <= n; ++r) {
      for (std::int32_t c = 1; c <= n; ++c) {
        s.at(r, c) = digit(random);
      }
      s.b[static_cast<std::size_t>(r)] = digit(random);
    }
    expectSameAsPlain(s, "ties, seed " + std::to_string(seed));
  }
}

// The identity with a failing pivot at column `failing` (a zero there and below) and, when
// `overflowing` is not 0, updates of that column that overflow: its pivot row carries a huge
// entry in column n (or in b), and every row below has -1 in the column (a tie: the pivot row
// stays) and the same huge entry, so the update adds two huge values.
System failingSystem(std::int32_t n, std::int32_t overflowing, std::int32_t failing, bool inB) {
  System s(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    s.at(i, i) = 1.0L;
    s.b[static_cast<std::size_t>(i)] = i;
  }
  if (failing != 0) {
    s.at(failing, failing) = 0.0L;
  }
  if (overflowing != 0) {
    const Extended huge = LDBL_MAX / 1.5L;
    for (std::int32_t l = overflowing; l <= n; ++l) {
      if (l > overflowing) {
        s.at(l, overflowing) = -1.0L;
      }
      if (inB) {
        s.b[static_cast<std::size_t>(l)] = huge;
      } else {
        s.at(l, n) = huge;
      }
    }
  }
  return s;
}

TEST(Elimination, FailingPivotsAndOverflowsEndAsInThePlainOrder) {
  struct Case {
    const char* what;
    std::int32_t n, overflowing, failing;
    bool inB;
    PlainOutcome expected;
  };
  const Case cases[] = {
      {"failing pivot in the middle of the first panel", 10, 0, 3, false, PlainOutcome::NoPivot},
      {"failing pivot in the middle of a later panel", 20, 0, 10, false, PlainOutcome::NoPivot},
      {"failing pivot at a panel's first column", 20, 0, 13, false, PlainOutcome::NoPivot},
      {"failing pivot in the last column", 9, 0, 9, false, PlainOutcome::NoPivot},
      // The overflowing updates reach only columns right of the panel, which the panel order
      // would not have touched yet when the pivot fails.
      {"overflow right of the panel, then a failing pivot in it", 10, 1, 3, false,
       PlainOutcome::Overflow},
      {"overflow in b, then a failing pivot", 10, 1, 3, true, PlainOutcome::Overflow},
      {"overflow in a later panel, failing pivot in it", 20, 8, 10, false, PlainOutcome::Overflow},
      {"overflow, failing pivot in the next panel", 20, 8, 14, false, PlainOutcome::Overflow},
      {"overflow, failing pivot at the next panel's first column", 20, 3, 7, false,
       PlainOutcome::Overflow},
      // An overflow after the failing pivot is never computed.
      {"failing pivot, then an overflow in the same panel", 20, 11, 8, false,
       PlainOutcome::NoPivot},
      {"overflow without a failing pivot", 15, 2, 0, false, PlainOutcome::Overflow},
      // Panels of 24 columns factored in sub-panels of 6.
      {"failing pivot at a sub-panel's first column", 40, 0, 13, false, PlainOutcome::NoPivot},
      {"failing pivot in a panel's last sub-panel", 60, 0, 22, false, PlainOutcome::NoPivot},
      {"failing pivot at the second panel's first column", 60, 0, 25, false, PlainOutcome::NoPivot},
      {"overflow in the panel's own columns, failing pivot in a later sub-panel", 20, 2, 15, false,
       PlainOutcome::Overflow},
      {"overflow in the failing pivot's own sub-panel, right of it", 6, 2, 3, false,
       PlainOutcome::Overflow},
      {"overflow right of the panel, failing pivot in its third sub-panel", 60, 3, 16, false,
       PlainOutcome::Overflow},
      {"overflow in b, failing pivot in a later sub-panel", 40, 8, 20, true,
       PlainOutcome::Overflow},
      {"overflow in the next panel's columns, failing pivot in it", 30, 20, 26, false,
       PlainOutcome::Overflow},
      {"overflow beyond the next panel while it is factored", 200, 20, 26, false,
       PlainOutcome::Overflow},
      {"failing pivot in a panel, then an overflow later in it", 60, 30, 27, false,
       PlainOutcome::NoPivot},
  };
  for (const Case& c : cases) {
    const System s = failingSystem(c.n, c.overflowing, c.failing, c.inB);
    ASSERT_EQ(name(solvePlain(s).outcome), std::string(name(c.expected))) << c.what;
    expectSameAsPlain(s, c.what);
  }
}

TEST(Elimination, DenormalEntriesGiveThePlainOrdersBits) {
  // Denormal coefficients and right-hand sides, and products that underflow into denormals.
  for (const std::int32_t n : {4, 13, 50}) {
    System s = randomSystem(n, 99U + static_cast<std::uint32_t>(n));
    std::mt19937 random(static_cast<std::uint32_t>(n));
    std::uniform_int_distribution<int> pick(0, 2);
    for (std::int32_t r = 1; r <= n; ++r) {
      s.at(r, r) += 4.0L;
      for (std::int32_t c = 1; c <= n; ++c) {
        if (c != r && pick(random) == 0) {
          s.at(r, c) = std::ldexp(s.at(r, c), -16420);
        }
      }
      if (pick(random) == 0) {
        s.b[static_cast<std::size_t>(r)] = std::ldexp(1.0L + r, -16440);
      }
    }
    expectSameAsPlain(s, "denormals");
  }
}

TEST(SplitExactly, APairRebuildsEveryBitOrIsRefused) {
  // The trailing update rebuilds a pivot-row entry as "fldl; faddl" from the pair; a pair is
  // accepted only where that gives the entry itself, zeros with their signs.
  const ExtendedEnvironment environment;
  const struct {
    Extended value;
    bool exact;
  } cases[] = {
      {0.0L, true},
      {-0.0L, true},
      {-1.0L / 3.0L, true},  // all 64 significand bits
      {0x1.0000000000000002p-900L, true},
      {static_cast<Extended>(DBL_MAX), true},
      {0x1.0000000000000002p-1000L, true},   // the low half a denormal double
      {0x1.0000000000000002p-1022L, false},  // the low half below every double
      {std::ldexp(1.0L, -16440), false},     // an extended denormal
      {static_cast<Extended>(DBL_MAX) * (1.0L + 0x1p-60L), false},
      {std::numeric_limits<Extended>::infinity(), false},
      {std::numeric_limits<Extended>::quiet_NaN(), false},
  };
  for (const auto& c : cases) {
    double pair[2] = {};
    EXPECT_EQ(splitExactly(c.value, pair), c.exact) << hex(c.value);
    if (c.exact) {
      EXPECT_TRUE(
          sameBits(static_cast<Extended>(pair[0]) + static_cast<Extended>(pair[1]), c.value));
    }
  }
}

TEST(Elimination, ColumnsBeyondTheDoubleRangeGiveThePlainOrdersBits) {
  // Pivot-row entries that no pair of doubles holds, in some blocks of columns only: the trailing
  // update reads the double pairs in the other blocks and the extended entries in these, next
  // to each other in one panel. Columns 300..340 are tiny but for their diagonal entry, whose
  // row is too small left of it to be any earlier column's pivot; columns 500..520 are huge.
  System s = randomSystem(601, 12345);
  for (std::int32_t c = 300; c <= 340; ++c) {
    for (std::int32_t r = 1; r <= s.n; ++r) {
      s.at(r, c) = std::ldexp(s.at(r, c), -1100);
    }
    s.at(c, c) = 4.0L;
    for (std::int32_t m = 1; m < c; ++m) {
      s.at(c, m) = std::ldexp(s.at(c, m), -40);
    }
  }
  for (std::int32_t c = 500; c <= 520; ++c) {
    for (std::int32_t r = 1; r <= s.n; ++r) {
      s.at(r, c) = std::ldexp(s.at(r, c), 1100);
    }
  }
  ASSERT_EQ(name(solvePlain(s).outcome), std::string(name(PlainOutcome::Eliminated)));
  expectSameAsPlain(s, "columns beyond the double range");
}

TEST(Elimination, ThreadsTheSystemRefusesCostSpeedNotTheResult) {
  // No helper at all, one, and a few of the eight asked for.
  const System s = randomSystem(250, 41);
  const Result plain = solvePlain(s);
  for (const int allowed : {0, 1, 3}) {
    SCOPED_TRACE("threads allowed: " + std::to_string(allowed));
    const RefusedThreads refused(allowed);
    const Result fast = solveFast(s, 8);
    ASSERT_EQ(name(fast.outcome), std::string(name(plain.outcome)));
    for (std::size_t i = 1; i <= static_cast<std::size_t>(s.n); ++i) {
      ASSERT_TRUE(sameBits(fast.x[i], plain.x[i])) << "x[" << i << "]";
    }
  }
}

// A caller's floating-point settings that are not the program's: 53-bit precision rounding up,
// and a flag of its own raised.
struct CallerEnvironment {
  fpu_control_t controlWord = 0;
  unsigned mxcsr = 0;
  int flags = 0;
  bool operator==(const CallerEnvironment&) const = default;
};

CallerEnvironment environmentNow() {
  CallerEnvironment e;
  _FPU_GETCW(e.controlWord);
  e.mxcsr = _mm_getcsr() & 0xFFC0;  // the control bits, not the SSE flags
  e.flags = std::fetestexcept(FE_ALL_EXCEPT);
  return e;
}

TEST(Elimination, HoldsItsEnvironmentOnTheCallersThreadAndGivesItBack) {
  // Large enough that eliminate() starts helpers, which then compute and overflow too.
  const System solvable = randomSystem(200, 3);
  const System overflowing = failingSystem(200, 8, 0, false);
  const Result plain = solvePlain(solvable);
  for (const int workers : workerCounts()) {
    SCOPED_TRACE("workers = " + std::to_string(workers));
    Result fast;
    bool overflowReported = false;
    CallerEnvironment before;
    CallerEnvironment after;
    std::thread caller([&] {
      fpu_control_t controlWord = _FPU_DOUBLE | _FPU_RC_UP | kAllMasked;
      _FPU_SETCW(controlWord);
      std::feclearexcept(FE_ALL_EXCEPT);
      std::feraiseexcept(FE_DIVBYZERO);
      before = environmentNow();
      fast = solveFast(solvable, workers);
      overflowReported = solveFast(overflowing, workers).outcome == PlainOutcome::Overflow;
      after = environmentNow();
    });
    caller.join();
    EXPECT_TRUE(overflowReported);
    EXPECT_EQ(after.controlWord, before.controlWord);
    EXPECT_EQ(after.mxcsr, before.mxcsr);
    EXPECT_EQ(after.flags, FE_DIVBYZERO);
    ASSERT_EQ(name(fast.outcome), std::string(name(plain.outcome)));
    for (std::size_t i = 1; i <= static_cast<std::size_t>(solvable.n); ++i) {
      ASSERT_TRUE(sameBits(fast.x[i], plain.x[i])) << "x[" << i << "]";
      for (std::size_t j = i + 1; j <= static_cast<std::size_t>(solvable.n); ++j) {
        ASSERT_TRUE(sameBits(fast.a[i][j], plain.a[i][j])) << "a[" << i << "][" << j << "]";
      }
    }
  }
}

TEST(Elimination, CancelStopsBeforeTheNextPanel) {
  System s = randomSystem(40, 5);
  Result r;
  load(s, r);
  EliminationMonitor monitor;
  monitor.cancelled = true;
  EXPECT_EQ(eliminate(r.a, r.b, s.n, monitor, 2), EliminationResult::Cancelled);
  EXPECT_EQ(monitor.columnsDone.load(), 0);

  EliminationMonitor running;
  load(s, r);
  EXPECT_EQ(eliminate(r.a, r.b, s.n, running, 2), EliminationResult::Eliminated);
  EXPECT_EQ(running.columnsDone.load(), 40);
}

}  // namespace
}  // namespace gauss
