// The answer to assistive technology's boundary questions (the character, word, sentence, line
// or paragraph before, at or after an offset) over a one-line text of any length, for every
// text interface of ours. Qt's own answer takes the whole text and, at the end of it, loops for
// good: for a word or a sentence at the offset just past the last character its boundary search
// steps to "no position" and never meets an end.
//
// Offsets count UTF-16 units, as Qt's do. Only a bounded piece of the text around the offset is
// read (BoundaryReach units either side), so a question about a 50 MB cell costs what one about
// a short one does; a line, sentence or paragraph longer than that is answered by the piece.
//
//   "2000", At, Line, offset 4      -> "2000", 0..4 (the line the offset ends)
//   "2000", At, Word, offset 4      -> "2000", 0..4
//   "2000", After, Line, offset 4   -> "", -1..-1 (nothing follows the one line)
//   "ab cd", At, Word, offset 3     -> "cd", 3..5
//   "ab cd", Before, Word, offset 3 -> "ab ", 0..3
#pragma once

#include <QAccessible>
#include <QString>
#include <functional>

namespace gauss {

inline constexpr int BoundaryReach = 4096;

enum class TextSide { Before, At, After };

// The text as a boundary question reads it: its length and a piece [start, end) of it.
struct TextSource {
  int length = 0;
  int cursor = 0;  // what offset -2 stands for
  std::function<QString(int start, int end)> piece;
};

QString textAtBoundary(const TextSource& source, TextSide side, int offset,
                       QAccessible::TextBoundaryType boundary, int* start, int* end);

// A text interface whose boundary questions textAtBoundary answers over its own text
// (characterCount, cursorPosition, text(start, end)), and whose text is one run without
// attributes of its own.
class BoundedTextInterface : public QAccessibleTextInterface {
 public:
  // The run holding `offset` is the whole text, wherever the offset is: a screen reader reads
  // a line run by run and stops where a run ends, so an empty run at the caret cut the text
  // short by its last character ("-3x" read as "-3").
  //   "-3x", offset 2 -> "", 0..3
  QString attributes(int offset, int* start, int* end) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override;

 private:
  TextSource source() const;
};

}  // namespace gauss
