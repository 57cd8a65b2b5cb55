// The cell editor's text without the widget: the UTF-8 bytes as the table keeps them, the caret
// and the selection's anchor, and the steps of undo. Positions are byte offsets, at the start
// of a character where the editor puts them; nothing here lays out or paints, so every
// operation costs the same at any length, a copy of the text aside.
//
//   CellEditorText t;  t.load("12,5");  t.select(0, 4);  t.replace(0, 4, "7", true)
//                                                        -> text() "7", cursor() 1
//   t.replace(1, 1, "8", true);  t.undo()                -> text() "12,5": typing is one step
//   t.redo()                                             -> text() "78", cursor() 2
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gauss {

// Back to the first byte of the character that `pos` falls in.
//   cutAtCharacter("aé", 2) -> 1
std::size_t cutAtCharacter(std::string_view utf8, std::size_t pos);
// UTF-16 units of UTF-8 text, the offsets Qt's text interfaces count in: one per character,
// two for the four-byte ones.
//   unitsOf("a€😀") -> 4
std::size_t unitsOf(std::string_view utf8);
// The byte offset after `units` UTF-16 units, at a character.
//   bytesOfUnits("a€😀", 2) -> 4
std::size_t bytesOfUnits(std::string_view utf8, std::size_t units);
// The number that the character at byte `at` belongs to, as [first, last) byte offsets: a
// sign, digits, one decimal separator ("," or ".", either of them) and an exponent
// with its sign and digits, as a number is typed into a cell. Read from the left, so "1-2" holds
// the numbers "1" and "-2". Nullopt where that character is part of no number (a letter, a
// blank, an "E" without digits before it). Looks at most NumberReachBytes to either side.
//   numberAt("x -12,5E-3 y", 4) -> {2, 10}    numberAt("12,5", 3) -> {0, 4}
//   numberAt("a b", 0)         -> nullopt
inline constexpr std::size_t NumberReachBytes = 4096;
std::optional<std::pair<std::size_t, std::size_t>> numberAt(std::string_view utf8, std::size_t at);
// Qt counts text in int; a 50 MB text fits, anything past stops at the largest int.
inline int clampToInt(std::size_t n) {
  return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

class CellEditorText {
 public:
  const std::string& text() const { return text_; }
  // The text as it is loaded, not as an edit: the caret after the last character, no
  // selection, nothing to undo.
  void load(std::string text);

  std::size_t cursor() const { return cursor_; }
  std::size_t anchor() const { return anchor_; }
  bool hasSelection() const { return cursor_ != anchor_; }
  std::size_t selectionStart() const { return std::min(cursor_, anchor_); }
  std::size_t selectionEnd() const { return std::max(cursor_, anchor_); }
  std::string selectedText() const;
  std::size_t charStart(std::size_t pos) const { return cutAtCharacter(text_, pos); }

  // Moves the caret (clamped to the text); with `mark` the anchor stays and the selection
  // reaches from it to the caret.
  void moveCursor(std::size_t pos, bool mark);
  // The anchor where it is given, the caret at `cursor` (clamped to the text).
  void select(std::size_t anchor, std::size_t cursor);

  // Replaces the bytes [from, to) by `utf8` as one step of undo, the caret after the new text;
  // a `typing` step right after the previous typing step at the caret joins it, as in any text
  // box. False, and nothing changes, when the replacement would change nothing.
  bool replace(std::size_t from, std::size_t to, std::string_view utf8, bool typing);
  // False when there is nothing to undo (redo).
  bool undo();
  bool redo();
  bool isUndoAvailable() const { return !undo_.empty(); }
  bool isRedoAvailable() const { return !redo_.empty(); }

 private:
  struct Edit {
    std::size_t pos = 0;
    std::string removed;
    std::string inserted;
    std::size_t cursorBefore = 0;
    std::size_t anchorBefore = 0;
    bool typing = false;
  };

  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
};

}  // namespace gauss
