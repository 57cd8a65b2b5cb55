#include "solving/system_file.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "solving/memory.h"
#include "solving/number_text.h"

namespace gauss {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What a cell of a loaded system costs the tables beside its text: its 12-byte text in the
// store's chunks (solving/cell_store.h), about 12.2 bytes in a coefficient row and about 112 for
// a right-hand side's cell alone in its row; r (r + 1) cells at this cost hold both from three
// equations on.
constexpr std::uint64_t CellCost = 40;

// Bytes validated per call of check(): some milliseconds.
constexpr std::size_t ValidatedPerCall = 1 << 20;

// The length of the UTF-8 sequence at `i`, or 0 where none is valid (overlong forms,
// surrogates and code points beyond U+10FFFF included).
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    low = b0 == 0xE0 ? 0xA0 : 0x80;
    high = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    low = b0 == 0xF0 ? 0x90 : 0x80;
    high = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + length > s.size()) {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// The separator of a file: a tab where the first row holds one outside quotes; otherwise the
// desktop's, or the other of ";" and "," where only that one stands in the first row (a row
// holds at least two fields, so the desktop's would read no row right).
char separatorOf(std::string_view text, char decimalSeparator) {
  bool quoted = false;
  bool tab = false;
  bool semicolon = false;
  bool comma = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    } else if (!quoted) {
      tab = tab || c == '\t';
      semicolon = semicolon || c == ';';
      comma = comma || c == ',';
    }
  }
  const char desktop = fieldSeparator(decimalSeparator);
  if (tab) {
    return '\t';
  }
  if (desktop == ';' ? !semicolon && comma : !comma && semicolon) {
    return desktop == ';' ? ',' : ';';
  }
  return desktop;
}

}  // namespace

char fieldSeparator(char decimalSeparator) {
  return decimalSeparator == ',' ? ';' : ',';
}

// --- loading ---------------------------------------------------------------------------

SystemLoader::SystemLoader(std::string path, std::string bytes, char decimalSeparator)
    : path_(std::move(path)), bytes_(std::move(bytes)), text_(bytes_) {
  if (text_.starts_with(ByteOrderMark)) {
    text_.remove_prefix(ByteOrderMark.size());
  }
  separator_ = separatorOf(text_, decimalSeparator);
}

std::uint64_t SystemLoader::cost(std::uint64_t rows) {
  // Saturated: a billion rows must not wrap to a cost that fits.
  if (rows >= (std::uint64_t{1} << 32) || rows * (rows + 1) > UINT64_MAX / CellCost) {
    return UINT64_MAX;
  }
  return rows * (rows + 1) * CellCost;
}

std::int64_t SystemLoader::linesIn(std::size_t from, std::size_t to) const {
  std::int64_t lines = 0;
  for (std::size_t i = from; i < to && i < text_.size(); ++i) {
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

std::int64_t SystemLoader::lineAt(std::size_t offset) const {
  // From the nearest mark the validation left before it: a fault at the end of a file of a
  // gigabyte costs a megabyte of counting, not the whole text at once.
  const auto mark =
      std::upper_bound(lineMarks_.begin(), lineMarks_.end(), offset,
                       [](std::size_t at, const LineMark& m) { return at < m.offset; });
  const LineMark from = mark == lineMarks_.begin() ? LineMark{} : *std::prev(mark);
  return 1 + from.linesBefore + linesIn(from.offset, offset);
}

void SystemLoader::fail(std::size_t offset, const std::string& what) const {
  throw SystemFileError("Die Datei „" + path_ + "“, Zeile " + std::to_string(lineAt(offset)) +
                        ": " + what);
}

void SystemLoader::endRow() {
  ++rows_;
  if (static_cast<std::uint64_t>(rows_) == fitting_) {
    fittingEndAt_ = reader_->position();
  }
  if (fieldsInRow_ == 1 && lastFilledInRow_ == 0) {
    // An empty line: harmless at the end of the file, a row too short anywhere else.
    if (emptyRowsAtEnd_++ == 0) {
      firstEmptyAt_ = rowStart_;
    }
  } else {
    if (emptyRowsAtEnd_ > 0 && fewestFields_ > 1) {
      fewestFields_ = 1;
      fewestFieldsAt_ = firstEmptyAt_;
    }
    emptyRowsAtEnd_ = 0;
    if (fieldsInRow_ < fewestFields_) {
      fewestFields_ = fieldsInRow_;
      fewestFieldsAt_ = rowStart_;
    }
    if (lastFilledInRow_ > mostFilled_) {
      mostFilled_ = lastFilledInRow_;
      mostFilledAt_ = rowStart_;
    }
  }
  fieldsInRow_ = 0;
  lastFilledInRow_ = 0;
  rowStart_ = reader_->position();
}

bool SystemLoader::check(std::int64_t maxFields) {
  if (phase_ == Phase::Validating) {
    const std::size_t end = std::min(text_.size(), validated_ + ValidatedPerCall);
    const std::size_t begin = validated_;
    const LineMark last = lineMarks_.empty() ? LineMark{} : lineMarks_.back();
    while (validated_ < end) {
      if (text_[validated_] == '\0') {
        fail(validated_, "kein Text (ein Nullbyte)");
      }
      const std::size_t n = utf8SequenceAt(text_, validated_);
      if (n == 0) {
        fail(validated_, "kein Text in UTF-8");
      }
      validated_ += n;
    }
    lineMarks_.push_back({validated_, last.linesBefore + linesIn(begin, validated_)});
    if (validated_ < text_.size()) {
      return false;
    }
    phase_ = Phase::Counting;
    reader_.emplace(text_, separator_);
    limit_ = memoryLimit_.value_or(availableMemoryBytes());
    // The rows that fit: where a file with more is cut off, found while it is counted instead of
    // by reading it again.
    while (fitting_ < INT32_MAX && cost(fitting_ + 1) <= limit_ &&
           cost(fitting_ + 1) + bytes_.size() <= limit_) {
      ++fitting_;
    }
    return false;
  }
  if (phase_ != Phase::Counting) {
    return true;
  }
  bool counted = false;
  for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0; --n) {
    const auto field = reader_->next(nullptr);
    if (!field) {
      counted = true;
      break;
    }
    ++fieldsInRow_;
    if (!field->text.empty()) {
      lastFilledInRow_ = fieldsInRow_;
    }
    if (field->endsRow) {
      endRow();
    }
  }
  if (!counted) {
    return false;
  }
  // The whole file is counted.
  const std::int64_t rows = rows_ - emptyRowsAtEnd_;
  if (rows == 0) {
    fail(0, "kein Gleichungssystem, die Datei enthält keine Zeile");
  }
  const std::string needs = "; die Datei hat " + std::to_string(rows) +
                            (rows == 1 ? " Zeile" : " Zeilen") + ", ein System aus " +
                            std::to_string(rows) + (rows == 1 ? " Gleichung" : " Gleichungen") +
                            " braucht " + std::to_string(rows + 1) +
                            " Felder je Zeile (die Koeffizienten und die rechte Seite)";
  if (fewestFields_ < rows + 1) {
    fail(fewestFieldsAt_, "die Zeile hat " + std::to_string(fewestFields_) +
                              (fewestFields_ == 1 ? " Feld" : " Felder") + needs);
  }
  if (mostFilled_ > rows + 1) {
    fail(mostFilledAt_, "die Zeile hat " + std::to_string(mostFilled_) + " Felder" + needs);
  }
  const std::uint64_t limit = limit_;
  const std::uint64_t cells = cost(static_cast<std::uint64_t>(rows));
  const std::uint64_t needed =
      cells > UINT64_MAX - bytes_.size() ? UINT64_MAX : cells + bytes_.size();
  if (rows >= INT32_MAX || needed > limit) {
    // The first row that no longer fits.
    fail(fittingEndAt_, "zu viele Zeilen für den Speicher: " + std::to_string(rows) +
                            " Gleichungen brauchen etwa " +
                            std::to_string((needed >> 20) + ((needed & ((1 << 20) - 1)) != 0)) +
                            " MB, frei sind " + std::to_string(limit >> 20) + " MB");
  }
  equations_ = static_cast<std::int32_t>(rows);
  phase_ = Phase::Writing;
  return true;
}

bool SystemLoader::write(TextTable& a, TextTable& b, DimensionSelector& selector,
                         std::int64_t maxFields) {
  if (phase_ == Phase::Done) {
    return true;
  }
  if (phase_ != Phase::Writing) {
    return false;
  }
  if (!selectorSet_) {
    selectorSet_ = true;
    selector.setText(decimalText(equations_));
    reader_.emplace(text_, separator_);
    return false;
  }
  const TextTable::Batch batchA(a);
  const TextTable::Batch batchB(b);
  for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0; --n) {
    const auto field = reader_->next(&buffer_);
    if (!field || rowsWritten_ == equations_) {
      phase_ = Phase::Done;
      return true;
    }
    const auto row = static_cast<std::int32_t>(rowsWritten_ + 1);
    if (colInRow_ < equations_) {
      a.setCell(static_cast<std::int32_t>(colInRow_ + 1), row, std::string(field->text));
    } else if (colInRow_ == equations_) {
      b.setCell(1, row, std::string(field->text));
    }
    ++colInRow_;
    if (field->endsRow) {
      ++rowsWritten_;
      colInRow_ = 0;
    }
  }
  if (rowsWritten_ == equations_) {
    phase_ = Phase::Done;
  }
  return phase_ == Phase::Done;
}

int SystemLoader::perMille() const {
  const auto part = [](double done, double all) { return all <= 0 ? 1.0 : done / all; };
  switch (phase_) {
    case Phase::Validating:
      return static_cast<int>(
          200 * part(static_cast<double>(validated_), static_cast<double>(text_.size())));
    case Phase::Counting:
      return 200 + static_cast<int>(300 * part(static_cast<double>(reader_->position()),
                                               static_cast<double>(text_.size())));
    case Phase::Writing:
      return 500 + static_cast<int>(500 * part(static_cast<double>(rowsWritten_),
                                               static_cast<double>(equations_)));
    case Phase::Done:
      break;
  }
  return 1000;
}

// --- saving ----------------------------------------------------------------------------

SystemWriter::SystemWriter(const TextTable& a, const TextTable& b, std::int32_t n,
                           char decimalSeparator)
    : a_(a), b_(b), n_(n), separator_(fieldSeparator(decimalSeparator)) {
  if (n < 1) {
    throw SystemFileError("Bei " + std::to_string(n) +
                          " Gleichungen gibt es kein Gleichungssystem zum Speichern");
  }
  // Every field costs a byte at least.
  const std::uint64_t fields = static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(n) + 1);
  if (fields > availableMemoryBytes() / 2) {
    throw SystemFileError("Ein System aus " + std::to_string(n) +
                          " Gleichungen ist zu groß zum Speichern: der Speicher reicht nicht");
  }
}

bool SystemWriter::step(std::int64_t maxRows) {
  for (std::int64_t k = std::max<std::int64_t>(maxRows, 1); k > 0 && rowsDone_ < n_; --k) {
    const std::int32_t row = ++rowsDone_;
    a_.forEachInRow(row, 1, n_, [&](std::int32_t col, std::string_view text) {
      if (col > 1) {
        text_ += separator_;
      }
      // A first text that opens like a byte-order mark would be read as one without quotes.
      appendField(text_, text, separator_, row == 1 && col == 1 && text.starts_with(ByteOrderMark));
    });
    text_ += separator_;
    b_.forEachInRow(row, 1, 1, [&](std::int32_t, std::string_view text) {
      appendField(text_, text, separator_);
    });
    text_ += '\n';
  }
  return rowsDone_ == n_;
}

int SystemWriter::perMille() const {
  return n_ == 0 ? 1000 : static_cast<int>(std::int64_t{rowsDone_} * 1000 / n_);
}

}  // namespace gauss
