/*
 * Answers which character, word, sentence or line stands at, before or after an offset, reading a
 * bounded piece around it instead of the whole text. textAtBoundary resolves the offset and picks
 * the side, unitAt fetches the piece and finds the unit in it, and itemAround does so for words
 * and sentences. BoundedTextInterface supplies its own length, cursor and text as the source.
 */
#include "window/accessible_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace gauss {

namespace {

// Half-open: end is one past the last character. itemAround counts from the start of the piece,
// unitAt's result from the start of the text.
struct Span {
  int start = -1;
  int end = -1;
};

// A unit reaches from the start of its item (a word, a sentence) to the start of the next one,
// so that the words of "ab cd" are "ab " and "cd", as screen readers step through them.
Span itemAround(const QString& piece, int at, QTextBoundaryFinder::BoundaryType type) {
  QTextBoundaryFinder finder(type, piece);
  finder.setPosition(at);
  int start = 0;
  // An item starting exactly at the offset is the one meant; otherwise the search goes back. In
  // "ab cd" offset 2 is only the end of a word, so start stays 0 and the next start, 3, becomes
  // the end: "ab ".
  if (finder.isAtBoundary() &&
      finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) {
    start = at;
  } else {
    // Every step goes back, and -1 ends it: no loop can last.
    for (auto p = finder.toPreviousBoundary(); p > 0; p = finder.toPreviousBoundary()) {
      if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) {
        start = static_cast<int>(p);
        break;
      }
    }
  }
  // The search backwards has moved the finder, so the forward one must begin at the offset again.
  finder.setPosition(at);
  const int size = static_cast<int>(piece.size());
  int end = size;
  for (auto p = finder.toNextBoundary(); p > 0 && p < size; p = finder.toNextBoundary()) {
    if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) {
      end = static_cast<int>(p);
      break;
    }
  }
  return {start, end};
}

Span unitAt(const TextSource& source, int offset, QAccessible::TextBoundaryType boundary) {
  const int length = source.length;
  // No character follows the last one, so the answer is an empty span at the end; other boundaries
  // step back below.
  if (boundary == QAccessible::CharBoundary && offset >= length) {
    return {length, length};
  }
  // At the end of the text the caret stands after its last unit, and that is the one it means.
  offset = std::min(offset, length - 1);
  // Bounds the cost for huge texts; a unit reaching beyond this window is cut at its edge.
  const int from = std::max(0, offset - BoundaryReach);
  const int to = std::min(length, offset + BoundaryReach + 1);
  const QString piece = source.piece(from, to);
  // The clamp keeps the index inside a piece that comes back shorter than asked for, and at 0 for
  // an empty one.
  const int at = std::clamp(offset - from, 0, std::max(0, static_cast<int>(piece.size()) - 1));
  const int size = static_cast<int>(piece.size());
  Span local;
  switch (boundary) {
    case QAccessible::CharBoundary: {
      local = {at, std::min(size, at + 1)};
      // Either half of a surrogate pair yields both: for a pair at 1 and 2, offsets 1 and 2 both
      // give 1..3.
      if (local.end < size && piece[at].isHighSurrogate() && piece[at + 1].isLowSurrogate()) {
        ++local.end;
      } else if (at > 0 && piece[at].isLowSurrogate() && piece[at - 1].isHighSurrogate()) {
        --local.start;
      }
      break;
    }
    case QAccessible::WordBoundary:
      local = itemAround(piece, at, QTextBoundaryFinder::Word);
      break;
    case QAccessible::SentenceBoundary:
      local = itemAround(piece, at, QTextBoundaryFinder::Sentence);
      break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
      // A line ends after its line feed; a text without one is one line.
      local.start = at > 0 ? static_cast<int>(piece.lastIndexOf(QChar::LineFeed, at - 1)) + 1 : 0;
      // A line feed at the offset ends its own line, hence the search from at here but from at - 1
      // above: in "ab\ncd" offset 2 gives 0..3, offset 3 gives 3..5.
      const auto feed = piece.indexOf(QChar::LineFeed, at);
      local.end = feed < 0 ? size : static_cast<int>(feed) + 1;
      break;
    }
    case QAccessible::NoBoundary:
      local = {0, size};
      break;
  }
  return {from + local.start, from + local.end};
}

}  // namespace

QString textAtBoundary(const TextSource& source, TextSide side, int offset,
                       QAccessible::TextBoundaryType boundary, int* start, int* end) {
  *start = *end = -1;
  // Two negative offsets have a meaning: -1 is the end of the text, -2 the cursor. Others are
  // refused below, with start and end left at -1.
  if (offset == -1) {
    offset = source.length;
  } else if (offset == -2) {
    offset = source.cursor;
  }
  if (source.length <= 0 || offset < 0 || offset > source.length) {
    return {};
  }
  Span unit = unitAt(source, offset, boundary);
  if (side == TextSide::Before) {
    if (unit.start <= 0) {
      return {};
    }
    // The character just before this unit lies in the preceding one: in "ab cd" the word before
    // offset 4 is looked up at 2, giving "ab ".
    unit = unitAt(source, unit.start - 1, boundary);
  } else if (side == TextSide::After) {
    if (unit.end >= source.length) {
      return {};
    }
    unit = unitAt(source, unit.end, boundary);
  }
  *start = unit.start;
  *end = unit.end;
  // The empty span at the end of the text still reports its position, with no text fetched.
  return unit.start < unit.end ? source.piece(unit.start, unit.end) : QString();
}

// The lambda holds this, so the source must not outlive the interface; the callers here use it
// within one call.
TextSource BoundedTextInterface::source() const {
  return {characterCount(), cursorPosition(),
          [this](int start, int end) { return text(start, end); }};
}

// The whole text counts as one run without attributes, whatever the offset.
QString BoundedTextInterface::attributes(int, int* start, int* end) const {
  *start = 0;
  *end = characterCount();
  return {};
}

QString BoundedTextInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                               int* start, int* end) const {
  return textAtBoundary(source(), TextSide::Before, offset, boundary, start, end);
}

QString BoundedTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                           int* start, int* end) const {
  return textAtBoundary(source(), TextSide::At, offset, boundary, start, end);
}

QString BoundedTextInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                              int* start, int* end) const {
  return textAtBoundary(source(), TextSide::After, offset, boundary, start, end);
}

}  // namespace gauss
