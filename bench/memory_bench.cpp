// The memory of a large system: a 2000 x 2000 and a 4000 x 4000 block and its right-hand side
// pasted into FeldA and FeldB from clipboard text held as the window's toolkit hands it over
// (UTF-16), then the whole solve command. A program of its own, so that
// its peak resident size (VmHWM) is this case's alone. The anchor is what the command's arrays
// need by themselves, arrayBytes(N). Reported:
//   store_bytes_per_cell   heap the pasted cells take, per cell (bench/cell_store_bench.cpp
//                          measures the same for a table filled cell by cell)
//   start_rss_MB           resident size before the tables are filled
//   paste_peak_MB          peak resident size up to the end of the paste, text included
//   solve_peak_MB          peak resident size during RechneClick alone
//   arrays_MB              arrayBytes(N)
//   ratio_to_arrays        solve_peak_MB / arrays_MB
//   growth_to_arrays       (the larger peak - start_rss_MB) / arrays_MB: what the system adds
//                          to the empty program (goal: at most 2)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "solving/arithmetic/number_text.h"
#include "solving/commands/gauss_core.h"
#include "solving/commands/solve.h"
#include "solving/document/cell_block.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::SilentDialog;

// Bytes the allocator has handed out and not yet taken back, mapped blocks included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A line of /proc/self/status such as "VmHWM:  123456 kB", in bytes; 0 when it is missing.
double statusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      std::istringstream fields(line.substr(key.size() + 1));
      double kilobytes = 0;
      fields >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}

// Sets the peak resident size back to the current one, so that the next peak is a phase's own.
bool resetPeak() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

// What a spreadsheet puts on the clipboard for the system: short decimal numbers, tabs between
// cells, a line break after each row; the diagonal outweighs its row, so the solve runs to the
// end.
std::string coefficientText(std::int32_t n) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 3);
  const std::string diagonal = std::to_string(2 * n) + ",5";
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      const int digit = (r * 7 + c * 3) % 10;
      text += r == c ? diagonal : (digit % 2 == 0 ? "-0," : "0,") + std::to_string(digit) + "5";
      text += c == n ? '\n' : '\t';
    }
  }
  return text;
}

// The text as the clipboard hands it over: UTF-16. It is ASCII, so each unit is one byte of
// UTF-8, and the narrowing below is the conversion.
std::u16string asClipboardText(const std::string& text) {
  return {text.begin(), text.end()};
}

void appendAscii(std::u16string_view piece, std::string& out) {
  for (const char16_t c : piece) {
    out += static_cast<char>(c);
  }
}

std::string rightHandSideText(std::int32_t n) {
  std::string text;
  for (std::int32_t r = 1; r <= n; ++r) {
    text += std::to_string(r % 13) + ",25\n";
  }
  return text;
}

constexpr double MB = 1e6;

void BM_PastedSystemThroughSolve(benchmark::State& state) {
  installFloatingPointEnvironment();
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    // What an earlier run left to the allocator goes back to the system, and the peak starts
    // from here.
    malloc_trim(0);
    if (!resetPeak()) {
      state.SkipWithError("the peak resident size cannot be reset");
      return;
    }
    const double startRss = statusBytes("VmRSS");
    SilentDialog dialog;
    GaussCore core(dialog);
    core.decimalSeparator().set(',');
    core.FormCreate(nullptr);
    core.SpinEditN.setText(std::to_string(n));
    double cellBytes = 0;
    {
      const std::u16string a = asClipboardText(coefficientText(n));
      const std::u16string b = asClipboardText(rightHandSideText(n));
      const std::size_t before = heapInUse();
      pasteBlock(core.FeldA, 1, 1, a, appendAscii);
      pasteBlock(core.FeldB, 1, 1, b, appendAscii);
      cellBytes = static_cast<double>(heapInUse() - before);
    }
    const double pastePeak = statusBytes("VmHWM");
    if (!resetPeak()) {
      state.SkipWithError("the peak resident size cannot be reset");
      return;
    }
    core.RechneClick(nullptr);
    const double solvePeak = statusBytes("VmHWM");
    if (core.FeldX.cell(1, n).empty()) {
      state.SkipWithError("the system was not solved");
      return;
    }
    const double cells = static_cast<double>(n) * n + n;
    const auto arrays = static_cast<double>(arrayBytes(n));
    state.counters["store_bytes_per_cell"] = cellBytes / cells;
    state.counters["start_rss_MB"] = startRss / MB;
    state.counters["paste_peak_MB"] = pastePeak / MB;
    state.counters["solve_peak_MB"] = solvePeak / MB;
    state.counters["arrays_MB"] = arrays / MB;
    state.counters["ratio_to_arrays"] = solvePeak / arrays;
    state.counters["growth_to_arrays"] = (std::max(pastePeak, solvePeak) - startRss) / arrays;
  }
}
// Once each: a second run's paste would start from the first one's cells. Run one size per
// process (--benchmark_filter=/4000) for figures free of what the other left.
BENCHMARK(BM_PastedSystemThroughSolve)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace gauss
