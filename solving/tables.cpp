#include "solving/tables.h"

#include <algorithm>
#include <utility>

#include "solving/number_text.h"
#include "solving/state_lease.h"

namespace gauss {

TextTable::TextTable(std::int32_t colCount, std::int32_t rowCount, std::string rowLabelPrefix)
    : colCount_(std::max(colCount, std::int32_t{1})),
      rowCount_(std::max(rowCount, std::int32_t{1})),
      headerRow_(rowCount_ > 1),
      headerColumn_(colCount_ > 1),
      rowLabelPrefix_(std::move(rowLabelPrefix)) {}

std::string TextTable::cell(std::int32_t col, std::int32_t row) const {
  // The header lines hold their labels implicitly; see writeLabels.
  const auto fromLine = [](const Line& line, std::int32_t k,
                           const std::string& prefix) -> std::string {
    if (const auto it = line.written.find(k); it != line.written.end()) {
      return it->second;
    }
    return k <= line.labelledUpTo ? labelText(prefix, k) : std::string{};
  };
  if (row == 0 && col >= 1) {
    return fromLine(row0_, col, {});
  }
  if (col == 0 && row >= 1) {
    return fromLine(column0_, row, rowLabelPrefix_);
  }
  return std::string(cells_.find(col, row));
}

void TextTable::setCell(std::int32_t col, std::int32_t row, std::string text) {
  // Refused while a long command holds the tables (solving/state_lease.h): a solve's workers
  // may be reading this very text.
  if (!StateLease::writesAllowed()) {
    return;
  }
  if ((row == 0 && col >= 1) || (col == 0 && row >= 1)) {
    std::string old = cell(col, row);
    if (old == text) {
      return;
    }
    if (row == 0) {
      row0_.written[col] = std::move(text);
    } else {
      column0_.written[row] = std::move(text);
    }
    if (writeListener_) {
      writeListener_(col, row, old);
    }
  } else if (writeListener_) {
    bool changed = false;
    std::string old = cells_.exchange(col, row, std::move(text), changed);
    if (!changed) {
      return;
    }
    writeListener_(col, row, old);
  } else if (!cells_.assign(col, row, std::move(text))) {
    return;
  }
  notify({TableChange::Kind::Cells, {col, row, col, row}});
}

std::string TextTable::exchangeCell(std::int32_t col, std::int32_t row, std::string text) {
  const bool headerLine = (row == 0 && col >= 1) || (col == 0 && row >= 1);
  if (headerLine || writeListener_ || !StateLease::writesAllowed()) {
    std::string old = cell(col, row);
    setCell(col, row, std::move(text));
    return old;
  }
  bool changed = false;
  std::string old = cells_.exchange(col, row, std::move(text), changed);
  if (changed) {
    notify({TableChange::Kind::Cells, {col, row, col, row}});
  }
  return old;
}

std::string TextTable::labelText(const std::string& prefix, std::int32_t k) {
  return prefix + decimalText(k);
}

namespace {

// The resize rule for one dimension. Returns whether the count or the header flag changed.
bool resizeDimension(std::int32_t& count, bool& header, std::int32_t n) {
  if (n == count) {
    return false;
  }
  n = std::max(n, std::int32_t{1});
  const bool hadHeader = header;
  if (header && n <= 1) {
    header = false;
  }
  const bool changed = n != count || header != hadHeader;
  count = n;
  return changed;
}

}  // namespace

void TextTable::setColCount(std::int32_t n) {
  if (!StateLease::writesAllowed()) {
    return;
  }
  if (resizeDimension(colCount_, headerColumn_, n)) {
    notify({TableChange::Kind::Counts, {}});
  }
}

void TextTable::setRowCount(std::int32_t n) {
  if (!StateLease::writesAllowed()) {
    return;
  }
  if (resizeDimension(rowCount_, headerRow_, n)) {
    notify({TableChange::Kind::Counts, {}});
  }
}

bool TextTable::isBodyCell(std::int32_t col, std::int32_t row) const {
  return col >= fixedCols() && col < colCount_ && row >= fixedRows() && row < rowCount_;
}

void TextTable::writeColumnLabels(std::int32_t n) {
  writeLabels(row0_, n, true);
}

void TextTable::writeRowLabels(std::int32_t n) {
  writeLabels(column0_, n, false);
}

// A run labels the cells 1..n: the explicit texts there give way to their labels, so they are
// erased, and labelledUpTo grows to n (a run shorter than an earlier one leaves the labels
// beyond it standing). No label is materialised, and the erasing is paid for by the writes that
// made those texts, so a run with n = 2147483646 costs as much as one with n = 5.
void TextTable::writeLabels(Line& line, std::int32_t n, bool isRow0) {
  if (n < 1 || !StateLease::writesAllowed()) {
    return;
  }
  const std::string& prefix = isRow0 ? std::string{} : rowLabelPrefix_;
  const std::int32_t before = line.labelledUpTo;
  // The run is visible unless every cell it covers already shows its label: an explicit text
  // equal to the label, or a label from an earlier run.
  bool changed = false;
  std::int64_t sameBeyondBefore = 0;
  const auto first = line.written.lower_bound(1);
  const auto last = line.written.upper_bound(n);
  for (auto it = first; it != last; ++it) {
    if (it->second != labelText(prefix, it->first)) {
      changed = true;
    } else if (it->first > before) {
      ++sameBeyondBefore;
    }
  }
  if (n > before && sameBeyondBefore != std::int64_t{n} - before) {
    changed = true;
  }
  line.written.erase(first, last);
  line.labelledUpTo = std::max(before, n);
  if (changed) {
    notify({TableChange::Kind::Cells, isRow0 ? CellRange{1, 0, n, 0} : CellRange{0, 1, 0, n}});
  }
}

void TextTable::notify(const TableChange& change) {
  if (batchDepth_ > 0) {
    if (change.kind == TableChange::Kind::Cells) {
      if (!batched_) {
        batched_ = change.cells;
      } else {
        batched_->col0 = std::min(batched_->col0, change.cells.col0);
        batched_->row0 = std::min(batched_->row0, change.cells.row0);
        batched_->col1 = std::max(batched_->col1, change.cells.col1);
        batched_->row1 = std::max(batched_->row1, change.cells.row1);
      }
      return;
    }
    // The view must see the texts before it re-sizes to the new counts.
    flushBatch();
  }
  if (observer_) {
    observer_(change);
  }
}

void TextTable::flushBatch() {
  if (!batched_) {
    return;
  }
  const TableChange change{TableChange::Kind::Cells, *batched_};
  batched_.reset();
  if (observer_) {
    observer_(change);
  }
}

TextTable::Batch::Batch(TextTable& table) : table_(table) {
  ++table_.batchDepth_;
}

TextTable::Batch::~Batch() {
  if (--table_.batchDepth_ == 0) {
    table_.flushBatch();
  }
}

}  // namespace gauss
