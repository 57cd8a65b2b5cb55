#include "window/controls/cell_editor_text.h"

#include <utility>

#include "solving/arithmetic/number_text.h"

namespace gauss {

namespace {

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isNumberCharacter(char c) {
  return isDigit(c) || c == ',' || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// The end of the number that starts at `i` (before `end`), or `i` when none starts there: at
// least one digit in the mantissa, and an exponent only with its digits. Either separator, so
// that a number from elsewhere is still one word.
std::size_t numberEnd(std::string_view s, std::size_t i, std::size_t end) {
  const NumberSpan span = scanNumber(s.substr(0, end), i, ",.");
  if (span.mantissaDigits() == 0) {
    return i;
  }
  return span.exponentDigitsEnd > span.exponentDigitsBegin ? span.exponentDigitsEnd
                                                           : span.mantissaEnd();
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> numberAt(std::string_view s, std::size_t at) {
  if (at >= s.size() || !isNumberCharacter(s[at])) {
    return std::nullopt;
  }
  // The run of characters that numbers are made of, around `at`; within it the numbers are
  // read from the run's start on, so a sign or separator belongs where the reading puts it.
  std::size_t first = at;
  const std::size_t low = at - std::min(at, NumberReachBytes);
  while (first > low && isNumberCharacter(s[first - 1])) {
    --first;
  }
  std::size_t last = at + 1;
  const std::size_t high = at + std::min(s.size() - at, NumberReachBytes);
  while (last < high && isNumberCharacter(s[last])) {
    ++last;
  }
  for (std::size_t i = first; i <= at;) {
    const std::size_t end = numberEnd(s, i, last);
    if (end == i) {
      ++i;
    } else if (end > at) {
      return std::make_pair(i, end);
    } else {
      i = end;
    }
  }
  return std::nullopt;
}

std::size_t cutAtCharacter(std::string_view s, std::size_t pos) {
  pos = std::min(pos, s.size());
  while (pos > 0 && pos < s.size() && isContinuation(s[pos])) {
    --pos;
  }
  return pos;
}

// Branch-free, so the compiler vectorises it: the count over a 50 MB text costs milliseconds.
std::size_t unitsOf(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    n += static_cast<std::size_t>((b & 0xC0U) != 0x80U) + static_cast<std::size_t>(b >= 0xF0U);
  }
  return n;
}

std::size_t bytesOfUnits(std::string_view s, std::size_t units) {
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < s.size() && n < units) {
    n += static_cast<unsigned char>(s[i]) >= 0xF0U ? 2 : 1;
    ++i;
    while (i < s.size() && isContinuation(s[i])) {
      ++i;
    }
  }
  return i;
}

void CellEditorText::load(std::string text) {
  text_ = std::move(text);
  cursor_ = anchor_ = text_.size();
  undo_.clear();
  redo_.clear();
}

std::string CellEditorText::selectedText() const {
  return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void CellEditorText::moveCursor(std::size_t pos, bool mark) {
  cursor_ = std::min(pos, text_.size());
  if (!mark) {
    anchor_ = cursor_;
  }
}

void CellEditorText::select(std::size_t anchor, std::size_t cursor) {
  anchor_ = anchor;
  moveCursor(cursor, true);
}

bool CellEditorText::replace(std::size_t from, std::size_t to, std::string_view utf8, bool typing) {
  if (from == to && utf8.empty()) {
    return false;
  }
  if (typing && from == to && !undo_.empty() && undo_.back().typing &&
      undo_.back().pos + undo_.back().inserted.size() == from) {
    undo_.back().inserted.append(utf8);
  } else {
    undo_.push_back(
        {from, text_.substr(from, to - from), std::string(utf8), cursor_, anchor_, typing});
  }
  redo_.clear();
  text_.replace(from, to - from, utf8);
  cursor_ = anchor_ = from + utf8.size();
  return true;
}

bool CellEditorText::undo() {
  if (undo_.empty()) {
    return false;
  }
  Edit e = std::move(undo_.back());
  undo_.pop_back();
  text_.replace(e.pos, e.inserted.size(), e.removed);
  cursor_ = e.cursorBefore;
  anchor_ = e.anchorBefore;
  e.typing = false;
  redo_.push_back(std::move(e));
  return true;
}

bool CellEditorText::redo() {
  if (redo_.empty()) {
    return false;
  }
  Edit e = std::move(redo_.back());
  redo_.pop_back();
  text_.replace(e.pos, e.removed.size(), e.inserted);
  cursor_ = anchor_ = e.pos + e.inserted.size();
  undo_.push_back(std::move(e));
  return true;
}

}  // namespace gauss
