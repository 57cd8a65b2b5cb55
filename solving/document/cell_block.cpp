#include "solving/document/cell_block.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace gauss {

namespace {

constexpr std::int64_t LastAddress = std::numeric_limits<std::int32_t>::max();

// A spreadsheet ends its block with a line break; a lone break is no row at all.
template <class Char>
bool holdsNoRow(std::basic_string_view<Char> text) {
  return text.empty() || (text.size() == 1 && (text[0] == Char('\n') || text[0] == Char('\r'))) ||
         (text.size() == 2 && text[0] == Char('\r') && text[1] == Char('\n'));
}

// The length of the line break at `i` (CRLF, LF or CR alone), or 0 where none starts.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) {
    return 0;
  }
  if (text[i] == '\n') {
    return 1;
  }
  if (text[i] == '\r') {
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  return 0;
}

struct StructureCounts {
  std::int64_t tabs = 0;
  std::int64_t lineFeeds = 0;
  std::int64_t carriageReturns = 0;
  std::int64_t quotes = 0;
};

// How many units of `word` (eight bytes, or four UTF-16 units) equal `c`. Exact: the masked
// sum cannot carry from one unit into the next. The final multiply adds the 0/1 units (x86-64
// has no popcnt by default).
template <class Char>
inline std::int64_t countEqual(std::uint64_t word, Char c) {
  constexpr unsigned Bits = 8 * sizeof(Char);
  constexpr std::uint64_t Ones = ~std::uint64_t{0} / ((std::uint64_t{1} << Bits) - 1);
  constexpr std::uint64_t Low = Ones * ((std::uint64_t{1} << (Bits - 1)) - 1);
  const std::uint64_t x = word ^ (Ones * static_cast<std::make_unsigned_t<Char>>(c));
  const std::uint64_t equal = ~(((x & Low) + Low) | x) & ~Low;
  return static_cast<std::int64_t>(((equal >> (Bits - 1)) * Ones) >> (64 - Bits));
}

// One pass over the text, eight bytes at a time, where each structure character is one unit:
// this count runs inside the key press that pastes a block (11.6 MB of UTF-8, or 98 million
// UTF-16 characters), before the window gets its event loop back.
template <class Char>
StructureCounts countStructure(std::basic_string_view<Char> text) {
  constexpr std::size_t PerWord = 8 / sizeof(Char);
  StructureCounts counts;
  std::size_t i = 0;
  for (; i + PerWord <= text.size(); i += PerWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    counts.tabs += countEqual(word, Char('\t'));
    counts.lineFeeds += countEqual(word, Char('\n'));
    counts.carriageReturns += countEqual(word, Char('\r'));
    counts.quotes += countEqual(word, Char('"'));
  }
  for (; i < text.size(); ++i) {
    counts.tabs += text[i] == Char('\t');
    counts.lineFeeds += text[i] == Char('\n');
    counts.carriageReturns += text[i] == Char('\r');
    counts.quotes += text[i] == Char('"');
  }
  return counts;
}

// How many CRs stand before an LF: each such pair is one line break, not two. Only the CRs are
// visited, so a text of LF breaks costs nothing here.
template <class Char>
std::int64_t countCrLf(std::basic_string_view<Char> text) {
  std::int64_t pairs = 0;
  for (std::size_t cr = text.find(Char('\r')); cr != std::basic_string_view<Char>::npos;
       cr = text.find(Char('\r'), cr + 1)) {
    pairs += cr + 1 < text.size() && text[cr + 1] == Char('\n');
  }
  return pairs;
}

// The rows and cells of a text without quotes, where every tab and every line break is
// structure.
template <class Char>
void countUnquoted(std::basic_string_view<Char> all, const StructureCounts& counts,
                   std::int64_t& rows, std::int64_t& cells) {
  if (holdsNoRow(all)) {
    return;
  }
  const std::int64_t lineBreaks = counts.lineFeeds + counts.carriageReturns -
                                  (counts.carriageReturns == 0 ? 0 : countCrLf(all));
  const bool closed = all.ends_with(Char('\n')) || all.ends_with(Char('\r'));
  rows = lineBreaks + (closed ? 0 : 1);
  cells = counts.tabs + rows;
}

// Where the piece of `text` that starts at `from` ends: after the first line break at least
// PasteUtf16PieceChars on (a CR directly before an LF stays with it), or at the text's end.
std::size_t pieceEnd(std::u16string_view text, std::size_t from) {
  if (text.size() - from <= PasteUtf16PieceChars) {
    return text.size();
  }
  for (std::size_t i = from + PasteUtf16PieceChars; i < text.size(); ++i) {
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
      return i + 1;
    }
  }
  return text.size();
}

}  // namespace

BlockReader::BlockReader(std::string_view text, char separator)
    : text_(text), separator_(separator), atEnd_(holdsNoRow(text)) {}

std::size_t BlockReader::quoteFrom(std::size_t from) {
  if (from < quoteSearchedFrom_ || from > quoteFound_) {
    quoteSearchedFrom_ = from;
    quoteFound_ = std::min(text_.find('"', from), text_.size());
  }
  return quoteFound_;
}

std::optional<BlockReader::Field> BlockReader::quoted(std::string* buffer) {
  const std::size_t open = pos_;
  bool doubled = false;
  std::size_t i = open + 1;
  std::size_t close = 0;
  for (;;) {
    close = quoteFrom(i);
    if (close == text_.size()) {
      return std::nullopt;  // never closed
    }
    if (close + 1 < text_.size() && text_[close + 1] == '"') {
      doubled = true;
      i = close + 2;
      continue;
    }
    break;
  }
  // What follows the closing quote decides whether the field was quoted at all.
  const std::size_t after = close + 1;
  std::size_t nextPos = 0;
  bool endsRow = true;
  if (after == text_.size()) {
    nextPos = after;
  } else if (text_[after] == separator_) {
    nextPos = after + 1;
    endsRow = false;
  } else if (const std::size_t lineBreak = lineBreakAt(text_, after); lineBreak > 0) {
    nextPos = after + lineBreak;
  } else {
    return std::nullopt;
  }
  std::string_view inner = text_.substr(open + 1, close - open - 1);
  if (doubled && buffer != nullptr) {
    buffer->clear();
    buffer->reserve(inner.size());
    for (std::size_t k = 0; k < inner.size(); ++k) {
      *buffer += inner[k];
      if (inner[k] == '"') {
        ++k;  // the second quote of the pair
      }
    }
    inner = *buffer;
  }
  pos_ = nextPos;
  if (endsRow && pos_ == text_.size()) {
    atEnd_ = true;
  }
  return Field{inner, endsRow};
}

std::optional<BlockReader::Field> BlockReader::next(std::string* buffer) {
  if (atEnd_) {
    return std::nullopt;
  }
  if (pos_ < text_.size() && text_[pos_] == '"') {
    if (auto field = quoted(buffer)) {
      return field;
    }
  }
  // A plain field: up to the next separator or line break.
  std::size_t end = pos_;
  while (end < text_.size() && text_[end] != separator_ && text_[end] != '\n' &&
         text_[end] != '\r') {
    ++end;
  }
  const std::string_view field = text_.substr(pos_, end - pos_);
  const bool endsRow = end == text_.size() || text_[end] != separator_;
  if (end == text_.size()) {
    pos_ = end;
  } else if (text_[end] == separator_) {
    pos_ = end + 1;
  } else {
    pos_ = end + lineBreakAt(text_, end);
  }
  // The break at the very end closes the last row; the text's end without one does too.
  if (endsRow && pos_ == text_.size()) {
    atEnd_ = true;
  }
  return Field{field, endsRow};
}

std::vector<std::vector<std::string>> splitBlock(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  BlockReader reader(text);
  std::string buffer;
  bool rowOpen = false;
  while (const auto field = reader.next(&buffer)) {
    if (!rowOpen) {
      rows.emplace_back();
      rowOpen = true;
    }
    rows.back().emplace_back(field->text);
    rowOpen = !field->endsRow;
  }
  return rows;
}

BlockPaster::BlockPaster(TextTable& table, std::int32_t col, std::int32_t row, std::string text)
    : table_(table), col_(col), row_(row), text_(std::move(text)), reading_(text_), reader_(text_) {
  countWhole();
}

BlockPaster::BlockPaster(TextTable& table, std::int32_t col, std::int32_t row,
                         std::string_view text, Viewed)
    : table_(table), col_(col), row_(row), reading_(text), reader_(text) {
  countWhole();
}

BlockPaster::BlockPaster(TextTable& table, std::int32_t col, std::int32_t row,
                         std::u16string_view text, Utf8Encoder encode)
    : table_(table), col_(col), row_(row), reader_(std::string_view{}), encode_(std::move(encode)) {
  const StructureCounts counts = countStructure(text);
  if (counts.quotes != 0) {
    // A quoted cell may hold line breaks, so a piece could not end at any of them.
    encode_(text, text_);
    reading_ = text_;
    reader_ = BlockReader(reading_);
    countWhole();
    return;
  }
  countUnquoted(text, counts, rowCount_, cellCount_);
  source_ = text;
  done_ = rowCount_ == 0;
}

void BlockPaster::countWhole() {
  const std::string_view all = reading_;
  const StructureCounts counts = countStructure(all);
  if (counts.quotes == 0) {
    countUnquoted(all, counts, rowCount_, cellCount_);
  } else {
    BlockReader counter(all);
    while (const auto field = counter.next(nullptr)) {
      ++cellCount_;
      if (field->endsRow) {
        ++rowCount_;
      }
    }
  }
  done_ = rowCount_ == 0;
}

std::optional<BlockReader::Field> BlockPaster::nextField() {
  for (;;) {
    if (emptyRowPending_) {
      emptyRowPending_ = false;
      return BlockReader::Field{std::string_view{}, true};
    }
    if (auto field = reader_.next(&buffer_)) {
      return field;
    }
    if (sourceRead_ == source_.size()) {
      return std::nullopt;
    }
    const std::size_t end = pieceEnd(source_, sourceRead_);
    text_.clear();
    encode_(source_.substr(sourceRead_, end - sourceRead_), text_);
    sourceRead_ = end;
    reading_ = text_;
    reader_ = BlockReader(reading_);
    // Every piece but the last ends with a line break, and one that is a line break alone is
    // an empty row here (only the whole text's lone break is no row).
    emptyRowPending_ = holdsNoRow(reading_) && !reading_.empty();
  }
}

bool BlockPaster::advance(std::int64_t maxCells) {
  if (done_) {
    return true;
  }
  // One notification per step: the view repaints once for all its cells.
  const TextTable::Batch batch(table_);
  for (std::int64_t n = std::max<std::int64_t>(maxCells, 1); n > 0; --n) {
    const std::int64_t targetRow = std::int64_t{row_} + rowsDone_;
    const auto field = nextField();
    if (!field) {
      done_ = true;
      break;
    }
    const std::int64_t targetCol = std::int64_t{col_} + colInRow_;
    if (targetCol <= LastAddress) {
      const auto tc = static_cast<std::int32_t>(targetCol);
      const auto tr = static_cast<std::int32_t>(targetRow);
      table_.setCell(tc, tr, std::string(field->text));
      if (!written_) {
        written_ = CellRange{tc, tr, tc, tr};
      } else {
        written_->col1 = std::max(written_->col1, tc);
        written_->row1 = tr;
      }
    }
    ++colInRow_;
    if (field->endsRow) {
      ++rowsDone_;
      colInRow_ = 0;
      if (std::int64_t{row_} + rowsDone_ > LastAddress) {
        done_ = true;
        break;
      }
    }
  }
  if (rowsDone_ == rowCount_) {
    done_ = true;
  }
  return done_;
}

std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::string_view text) {
  // One notification for the whole block: the view repaints once.
  const TextTable::Batch batch(table);
  BlockPaster paster(table, col, row, text, BlockPaster::Viewed{});
  while (!paster.advance(std::numeric_limits<std::int64_t>::max())) {
  }
  return paster.written();
}

std::optional<CellRange> pasteBlock(TextTable& table, std::int32_t col, std::int32_t row,
                                    std::u16string_view text, const Utf8Encoder& encode) {
  const TextTable::Batch batch(table);
  BlockPaster paster(table, col, row, text, encode);
  while (!paster.advance(std::numeric_limits<std::int64_t>::max())) {
  }
  return paster.written();
}

}  // namespace gauss
