// Fuzzes the selector's value reading and the dimension routine against a model written the
// plain way: the reading with std::from_chars, the tables as counts, header flags and the
// longest label run of each header line.
//
// Input: lines separated by "\n"; a line's first byte picks the operation on the selector
// (set text with the rest of the line, leave, step up, step down, set value), the rest is the
// text. After FormCreate and after every operation:
//   - N is the model's N, also after the integer overflow of N = 2147483647, which leaves
//     every table unchanged;
//   - every table's counts and header flags are the model's;
//   - the labels at 1, N, N + 1 and at the end of the longest run so far, and the body cells
//     written at the start, are the model's;
//   - the selector's text is the model's (an empty text becomes "3").
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/arithmetic/errors.h"
#include "solving/commands/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(const char* what, const std::string& detail) {
  __builtin_printf("property violated: %s (%s)\n", what, detail.c_str());
  std::abort();
}

// The value reading as the rules state it: blanks, then a decimal with an optional sign in the
// 32-bit range, or "$", "x", "X", "0x", "0X" and hexadecimal digits that fit in 32 bits, taken
// as two's complement; nothing after the number.
std::optional<std::int32_t> modelReading(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  const char* end = text.data() + text.size();
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      const std::string_view digits = text.substr(prefix.size());
      std::uint64_t bits = 0;
      // from_chars takes no sign for an unsigned type, and at least one digit.
      const auto [ptr, ec] = std::from_chars(digits.data(), end, bits, 16);
      if (ec != std::errc{} || ptr != end || bits > 0xFFFFFFFFULL) {
        return std::nullopt;
      }
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
  }
  std::string_view number = text;
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.empty() || number.front() == '-') {
      return std::nullopt;  // from_chars would take the "-" of "+-5"
    }
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), end, value, 10);
  if (ec != std::errc{} || ptr != end || value < std::numeric_limits<std::int32_t>::min() ||
      value > Int32Max) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t modelValue(const std::string& text) {
  return modelReading(text).value_or(1);
}

struct ModelTable {
  std::int32_t cols;
  std::int32_t rows;
  bool headerRow = true;
  bool headerColumn = true;
  std::string prefix;
  std::int32_t columnLabels = 0;  // [k, 0] holds k for k <= columnLabels
  std::int32_t rowLabels = 0;     // [0, k] holds prefix + k for k <= rowLabels

  static void resize(std::int32_t& count, bool& header, std::int32_t n) {
    if (n == count) {
      return;
    }
    n = std::max(n, std::int32_t{1});
    if (n <= 1) {
      header = false;
    }
    count = n;
  }
};

struct Model {
  std::string text = "5";
  std::int32_t n = 0;
  ModelTable a{11, 11, true, true, ""};
  ModelTable x{2, 11, true, true, "X"};
  ModelTable b{2, 11, true, true, "B"};

  void routine() {
    if (text.empty()) {
      text = "3";
      routine();
    }
    n = modelValue(text);
    if (n == Int32Max) {
      return;  // N + 1 overflows: nothing more is done
    }
    ModelTable::resize(a.cols, a.headerColumn, n + 1);
    ModelTable::resize(a.rows, a.headerRow, n + 1);
    a.columnLabels = std::max(a.columnLabels, n);
    a.rowLabels = std::max(a.rowLabels, n);
    for (ModelTable* t : {&x, &b}) {
      ModelTable::resize(t->rows, t->headerRow, n + 1);
      t->rowLabels = std::max(t->rowLabels, n);
    }
  }
  void setText(std::string t) {
    if (t != text) {
      text = std::move(t);
      routine();
    }
  }
  void setValue(std::int64_t v) { setText(std::to_string(std::clamp<std::int64_t>(v, 1, 10))); }
};

void compareTable(const gauss::TextTable& t, const ModelTable& m, const char* name,
                  std::int32_t n) {
  const std::string which = std::string(name) + " at N = " + std::to_string(n);
  if (t.colCount() != m.cols || t.rowCount() != m.rows) {
    fail("counts", which);
  }
  if (t.hasHeaderRow() != m.headerRow || t.hasHeaderColumn() != m.headerColumn) {
    fail("header flags", which);
  }
  std::vector<std::int64_t> ks = {1,
                                  n,
                                  std::int64_t{n} + 1,
                                  m.rowLabels,
                                  std::int64_t{m.rowLabels} + 1,
                                  m.columnLabels,
                                  std::int64_t{m.columnLabels} + 1};
  for (const std::int64_t k64 : ks) {
    if (k64 < 1 || k64 > Int32Max) {
      continue;
    }
    const auto k = static_cast<std::int32_t>(k64);
    const std::string rowLabel = k <= m.rowLabels ? m.prefix + std::to_string(k) : "";
    if (t.cell(0, k) != rowLabel) {
      fail("row label", which + ", k = " + std::to_string(k));
    }
    if (m.prefix.empty()) {
      const std::string columnLabel = k <= m.columnLabels ? std::to_string(k) : "";
      if (t.cell(k, 0) != columnLabel) {
        fail("column label", which + ", k = " + std::to_string(k));
      }
    } else if (!t.cell(k, 0).empty()) {
      fail("header row written", which);
    }
  }
  if (!t.cell(0, 0).empty()) {
    fail("[0, 0] written", which);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gauss::testing::SilentDialog dialog;
  gauss::GaussCore core(dialog);
  Model model;
  // Body texts, also where the tables will hide them; no routine may touch them.
  core.FeldA.setCell(3, 3, "a");
  core.FeldA.setCell(12, 12, "hidden");
  core.FeldB.setCell(1, 7, "b");
  core.FeldX.setCell(1, 2, "x");

  const auto check = [&](const std::string& step) {
    if (core.n() != model.n) {
      fail("N", step + ": " + std::to_string(core.n()) + " instead of " + std::to_string(model.n));
    }
    if (core.SpinEditN.text() != model.text) {
      fail("selector text", step);
    }
    if (gauss::DimensionSelector::readInteger(core.SpinEditN.text()) != modelReading(model.text)) {
      fail("value reading", step);
    }
    compareTable(core.FeldA, model.a, "FeldA", model.n);
    compareTable(core.FeldX, model.x, "FeldX", model.n);
    compareTable(core.FeldB, model.b, "FeldB", model.n);
    if (core.FeldA.cell(3, 3) != "a" || core.FeldA.cell(12, 12) != "hidden" ||
        core.FeldB.cell(1, 7) != "b" || core.FeldX.cell(1, 2) != "x") {
      fail("body text changed", step);
    }
  };
  // Runs an operation on the core; the overflow error ends it as it ends the routine.
  const auto run = [&](auto&& operation) {
    try {
      operation();
    } catch (const gauss::IntegerOverflowError&) {
      if (core.n() != Int32Max) {
        fail("overflow error below the largest N", std::to_string(core.n()));
      }
    }
  };

  run([&] { core.FormCreate(nullptr); });
  model.routine();
  check("FormCreate");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    const std::string_view line = input.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) {
      continue;
    }
    const std::string text(line.substr(1));
    const std::int32_t v = modelValue(model.text);
    switch (static_cast<unsigned char>(line[0]) % 8) {
      case 0:
        run([&] { core.SpinEditN.leave(); });
        if (v < 1 || v > 10) {
          model.setValue(v);
        }
        break;
      case 1:
        run([&] { core.SpinEditN.stepUp(); });
        model.setValue(std::int64_t{v} + 1);
        break;
      case 2:
        run([&] { core.SpinEditN.stepDown(); });
        model.setValue(std::int64_t{v} - 1);
        break;
      case 3: {
        const std::int64_t value = modelValue(text);
        run([&] { core.SpinEditN.setValue(value); });
        model.setValue(value);
        break;
      }
      default:
        run([&] { core.SpinEditN.setText(text); });
        model.setText(text);
        break;
    }
    check("after \"" + text + "\"");
  }
  return 0;
}
