/*
 * Holds a cell's UTF-8 text with caret, anchor and undo history, and converts between byte offsets
 * and UTF-16 units. Edits pass through replace, which records what undo and redo need to swap the
 * same bytes back and forth. Positions are used as given, apart from a cap on the caret, so
 * callers align them to characters first.
 */
#include "window/cell_editor_text.h"

#include <utility>

namespace gauss {

namespace {

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

}  // namespace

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
    // A lead byte counts one, a continuation byte none, and a four-byte lead one more for its
    // surrogate pair.
    n += static_cast<std::size_t>((b & 0xC0U) != 0x80U) + static_cast<std::size_t>(b >= 0xF0U);
  }
  return n;
}

// An offset inside a surrogate pair rounds up past the character: 1 unit into a four-byte
// character gives 4.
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
  // Stored uncapped, so it must already lie within the text.
  anchor_ = anchor;
  moveCursor(cursor, true);
}

bool CellEditorText::replace(std::size_t from, std::size_t to, std::string_view utf8, bool typing) {
  if (from == to && utf8.empty()) {
    return false;
  }
  // Typing "a" at 0, then "b" at 1 merges, since 0 + 1 == 1; a moved caret or a selection starts a
  // new step.
  if (typing && from == to && !undo_.empty() && undo_.back().typing &&
      undo_.back().pos + undo_.back().inserted.size() == from) {
    undo_.back().inserted.append(utf8);
  } else {
    // Recorded before the text changes, while the removed bytes and old caret are still there.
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
  // Keeps typing after a redo from merging into the redone step.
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
