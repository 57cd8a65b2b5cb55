// A text table written the slow, obvious way: every label is a separate write into one map of
// cells. The tests compare TextTable against it after each operation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace gauss::testing {

struct NaiveTable {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  bool headerRow = true;
  bool headerColumn = true;
  std::string prefix;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> cells;

  NaiveTable(std::int32_t c, std::int32_t r, std::string p = {})
      : cols(c), rows(r), prefix(std::move(p)) {}

  std::string cell(std::int32_t c, std::int32_t r) const {
    const auto it = cells.find({c, r});
    return it == cells.end() ? std::string{} : it->second;
  }
  void setCell(std::int32_t c, std::int32_t r, std::string t) { cells[{c, r}] = std::move(t); }

  static void resize(std::int32_t& count, bool& header, std::int32_t n) {
    if (n == count) {
      return;
    }
    n = std::max(n, std::int32_t{1});
    if (header && n <= 1) {
      header = false;
    }
    count = n;
  }
  void setColCount(std::int32_t n) { resize(cols, headerColumn, n); }
  void setRowCount(std::int32_t n) { resize(rows, headerRow, n); }

  void writeColumnLabels(std::int32_t n) {
    for (std::int32_t k = 1; k <= n; ++k) {
      setCell(k, 0, std::to_string(k));
    }
  }
  void writeRowLabels(std::int32_t n) {
    for (std::int32_t k = 1; k <= n; ++k) {
      setCell(0, k, prefix + std::to_string(k));
    }
  }
};

}  // namespace gauss::testing
