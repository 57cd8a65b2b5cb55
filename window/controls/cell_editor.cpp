// The cell editor's state and view: the caret and the selection over CellEditorText, the edits
// as the widget announces them, the window of the text that is laid out and shown, and the
// painting of text, selection, composed text and caret on the cell's pixels. Its input is in
// cell_editor_input.cpp.
#include "window/controls/cell_editor.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <optional>
#include <utility>

#include "solving/document/cell_block.h"
#include "window/controls/cell_painting.h"

namespace gauss {

namespace {

// A word step looks this far; a "word" longer than that (50 MB of digits) is crossed in steps.
constexpr std::size_t WordReachBytes = 4096;
// Enough for any one character with its combining marks.
constexpr std::size_t CharacterReachBytes = 64;

int lengthOf(const QString& s) {
  return clampToInt(static_cast<std::size_t>(s.size()));
}

// A one-line layout of a piece of the text, as it is drawn.
struct Line {
  Line(const QString& shown, const QFont& font, QPaintDevice* device)
      : layout(shown, font, device) {
    layOutCellLine(layout);
  }
  QTextLine line() const { return layout.lineAt(0); }
  QTextLayout layout;
};

}  // namespace

// --- the editor --------------------------------------------------------------------------

CellEditor::CellEditor(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // The desktop's rate as it is now: a changed setting (or one that arrives after start-up)
  // applies to an open editor at once.
  connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
          [this] { restartBlink(); });
}

CellEditor::~CellEditor() = default;

void CellEditor::setText(std::string text) {
  // The editor is loaded while it is hidden, as it opens; assistive technology reads it when it
  // gets the focus. Only a text replaced while it shows is announced, as the edit it is.
  const bool announce = QAccessible::isActive() && isVisible();
  const QString before = announce ? toQString(model_.text()) : QString();
  model_.load(std::move(text));
  units_.reset();
  scroll_ = 0;
  preedit_.clear();
  ensureCursorVisible();
  update();
  if (announce) {
    QAccessibleTextUpdateEvent event(this, 0, before, toQString(model_.text()));
    QAccessible::updateAccessibility(&event);
  }
}

std::size_t CellEditor::totalUnits() const {
  if (!units_) {
    units_ = unitsOf(model_.text());
  }
  return *units_;
}

// Both conversions count from the nearer end of the text, so that the caret at the end of a
// 50 MB text, where typing goes on, costs no walk over the text.
std::size_t CellEditor::utf16Offset(std::size_t bytes) const {
  const std::string_view text = model_.text();
  bytes = std::min(bytes, text.size());
  if (bytes < text.size() / 2) {
    return unitsOf(text.substr(0, bytes));
  }
  return totalUnits() - unitsOf(text.substr(bytes));
}

std::size_t CellEditor::byteOffset(std::size_t units) const {
  const std::string_view text = model_.text();
  const std::size_t total = totalUnits();
  if (units < total / 2) {
    return bytesOfUnits(text, units);
  }
  // The first character start with at least `units` units before it, found from the end.
  std::size_t pos = text.size();
  std::size_t before = total;
  while (pos > 0) {
    const std::size_t start = model_.charStart(pos - 1);
    const std::size_t width = static_cast<unsigned char>(text[start]) >= 0xF0U ? 2 : 1;
    if (before - width < units) {
      break;
    }
    before -= width;
    pos = start;
  }
  return pos;
}

void CellEditor::setCursorPosition(std::size_t pos, bool mark) {
  moveTo(model_.charStart(pos), mark);
}

void CellEditor::setSelection(std::size_t anchor, std::size_t cursor) {
  selectFrom(model_.charStart(anchor), model_.charStart(cursor));
}

void CellEditor::selectAll() {
  selectFrom(0, model_.text().size());
}

void CellEditor::home(bool mark) {
  moveTo(0, mark);
}

void CellEditor::end(bool mark) {
  moveTo(model_.text().size(), mark);
}

void CellEditor::moveTo(std::size_t pos, bool mark) {
  model_.moveCursor(pos, mark);
  afterCaretMove();
}

void CellEditor::selectFrom(std::size_t anchor, std::size_t cursor) {
  model_.select(anchor, cursor);
  afterCaretMove();
}

void CellEditor::afterCaretMove() {
  ensureCursorVisible();
  restartBlink();
  update();
  updateMicroFocus();
  notifyCursor();
}

void CellEditor::notifyCursor() const {
  if (!QAccessible::isActive()) {
    return;
  }
  auto* self = const_cast<CellEditor*>(this);
  if (hasSelectedText()) {
    QAccessibleTextSelectionEvent selection(self, clampToInt(utf16Offset(selectionStart())),
                                            clampToInt(utf16Offset(selectionEnd())));
    QAccessible::updateAccessibility(&selection);
  }
  QAccessibleTextCursorEvent cursor(self, clampToInt(utf16Offset(model_.cursor())));
  QAccessible::updateAccessibility(&cursor);
}

// --- edits -------------------------------------------------------------------------------

void CellEditor::insert(std::string_view utf8) {
  apply(selectionStart(), selectionEnd(), utf8, true);
}

void CellEditor::backspace() {
  const std::size_t cursor = model_.cursor();
  if (hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), {}, false);
  } else if (cursor > 0) {
    // One character, not a whole cluster: a combining mark goes on its own, as typed.
    apply(model_.charStart(cursor - 1), cursor, {}, false);
  }
}

void CellEditor::del() {
  const std::size_t cursor = model_.cursor();
  if (hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), {}, false);
  } else if (cursor < model_.text().size()) {
    apply(cursor, nextPosition(cursor, Boundary::Character), {}, false);
  }
}

void CellEditor::replace(std::size_t from, std::size_t to, std::string_view utf8) {
  from = model_.charStart(from);
  to = std::max(from, model_.charStart(to));
  apply(from, to, utf8, false);
}

void CellEditor::cut() {
  if (hasSelectedText()) {
    copy();
    apply(selectionStart(), selectionEnd(), {}, false);
  }
}

void CellEditor::copy() const {
  if (hasSelectedText()) {
    QGuiApplication::clipboard()->setText(toQString(selectedText()));
  }
}

void CellEditor::paste(QClipboard::Mode mode) {
  const QString clip = QGuiApplication::clipboard()->text(mode);
  if (mode == QClipboard::Clipboard && blockPaste_ &&
      isBlock(std::u16string_view(reinterpret_cast<const char16_t*>(clip.utf16()),
                                  static_cast<std::size_t>(clip.size())))) {
    blockPaste_();
    return;
  }
  if (!clip.isEmpty() || hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), clip.toStdString(), false);
  }
}

void CellEditor::apply(std::size_t from, std::size_t to, std::string_view utf8, bool typing) {
  const bool announce = QAccessible::isActive() && (from != to || !utf8.empty());
  const std::string_view removed = std::string_view(model_.text()).substr(from, to - from);
  const std::size_t removedUnits = unitsOf(removed);
  const QString removedText = announce ? toQString(removed) : QString();
  const int at = announce ? clampToInt(utf16Offset(from)) : 0;
  const std::optional<std::size_t> unitsBefore = units_;
  if (!model_.replace(from, to, utf8, typing)) {
    return;
  }
  if (unitsBefore) {
    units_ = *unitsBefore - removedUnits + unitsOf(utf8);
  }
  // What assistive technology is told costs what the change costs: the removed and the
  // inserted piece, never the whole text.
  if (announce) {
    const QString inserted = toQString(utf8);
    if (removedText.isEmpty()) {
      QAccessibleTextInsertEvent event(this, at, inserted);
      QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, at, removedText);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(this, at, removedText, inserted);
      QAccessible::updateAccessibility(&event);
    }
  }
  afterCaretMove();
  emit edited();
}

void CellEditor::undo() {
  if (model_.undo()) {
    units_.reset();
    afterCaretMove();
    emit edited();
  }
}

void CellEditor::redo() {
  if (model_.redo()) {
    units_.reset();
    afterCaretMove();
    emit edited();
  }
}

// --- moves and the shown window ----------------------------------------------------------

std::size_t CellEditor::nextPosition(std::size_t pos, Boundary boundary) const {
  if (pos >= model_.text().size()) {
    return model_.text().size();
  }
  const std::size_t reach = boundary == Boundary::Word ? WordReachBytes : CharacterReachBytes;
  const std::size_t end = model_.charStart(pos + std::min(model_.text().size() - pos, reach));
  const std::string_view piece = std::string_view(model_.text()).substr(pos, end - pos);
  const Line line(shownWhole(piece), font(), const_cast<CellEditor*>(this));
  const int next = line.layout.nextCursorPosition(
      0, boundary == Boundary::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  const std::size_t moved = bytesOfUnits(piece, static_cast<std::size_t>(std::max(next, 0)));
  return moved == 0 ? end : pos + moved;
}

std::size_t CellEditor::previousPosition(std::size_t pos, Boundary boundary) const {
  if (pos == 0) {
    return 0;
  }
  const std::size_t reach = boundary == Boundary::Word ? WordReachBytes : CharacterReachBytes;
  const std::size_t begin = model_.charStart(pos - std::min(pos, reach));
  const std::string_view piece = std::string_view(model_.text()).substr(begin, pos - begin);
  const QString shown = shownWhole(piece);
  const Line line(shown, font(), const_cast<CellEditor*>(this));
  const int previous = line.layout.previousCursorPosition(
      lengthOf(shown),
      boundary == Boundary::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  return begin + bytesOfUnits(piece, static_cast<std::size_t>(std::max(previous, 0)));
}

std::size_t CellEditor::windowEnd(std::size_t begin) const {
  return model_.charStart(begin + std::min(model_.text().size() - begin, MaxLaidOutBytes));
}

int CellEditor::textRoom() const {
  return std::max(1, width() - 2 * CellTextMargin);
}

double CellEditor::widthBetween(std::size_t from, std::size_t to) const {
  const Line line(shownWhole(std::string_view(model_.text()).substr(from, to - from)), font(),
                  const_cast<CellEditor*>(this));
  return line.line().cursorToX(lengthOf(line.layout.text()));
}

std::size_t CellEditor::leftmostStartShowing(std::size_t end, double room) const {
  const std::size_t begin = model_.charStart(end - std::min(end, MaxLaidOutBytes));
  const std::string_view piece = std::string_view(model_.text()).substr(begin, end - begin);
  const Line line(shownWhole(piece), font(), const_cast<CellEditor*>(this));
  const QTextLine l = line.line();
  const int length = lengthOf(line.layout.text());
  const double endX = l.cursorToX(length);
  int i = 0;
  while (i < length && endX - l.cursorToX(i) > room) {
    i = line.layout.nextCursorPosition(i);
  }
  return begin + bytesOfUnits(piece, static_cast<std::size_t>(i));
}

void CellEditor::ensureCursorVisible() {
  // The caret stands at a character start at the left edge or within the room left of the
  // right edge, one pixel kept for the caret itself.
  const double room = textRoom() - 1;
  if (model_.cursor() < scroll_) {
    scroll_ = model_.cursor();
  } else if (model_.cursor() > windowEnd(scroll_) ||
             widthBetween(scroll_, model_.cursor()) > room) {
    scroll_ = leftmostStartShowing(model_.cursor(), room);
  }
  // After a deletion at the end, the text's end moves back to the right edge.
  if (scroll_ > 0 && model_.text().size() - scroll_ <= MaxLaidOutBytes &&
      widthBetween(scroll_, model_.text().size()) < room) {
    scroll_ = std::min(scroll_, leftmostStartShowing(model_.text().size(), room));
  }
}

std::size_t CellEditor::positionAt(int x) const {
  if (x < 0 && scroll_ > 0) {
    // Dragged past the left edge: one character further, so the view follows.
    return previousPosition(scroll_, Boundary::Character);
  }
  const std::size_t end = windowEnd(scroll_);
  const std::string_view window = std::string_view(model_.text()).substr(scroll_, end - scroll_);
  const Line line(shownWhole(window), font(), const_cast<CellEditor*>(this));
  const int local = line.line().xToCursor(x - CellTextMargin);
  return scroll_ + bytesOfUnits(window, static_cast<std::size_t>(std::max(local, 0)));
}

QRect CellEditor::cursorRect() const {
  if (model_.cursor() < scroll_ || model_.cursor() > windowEnd(scroll_)) {
    return {};
  }
  const std::string_view before =
      std::string_view(model_.text()).substr(scroll_, model_.cursor() - scroll_);
  QString shown = shownWhole(before);
  shown += preedit_.left(preeditCursor_);
  const Line line(shown, font(), const_cast<CellEditor*>(this));
  const QTextLine l = line.line();
  const int x = CellTextMargin + qRound(l.cursorToX(lengthOf(shown)));
  return {x, CellTextMargin, 1, std::max(1, static_cast<int>(l.height()))};
}

// --- painting ----------------------------------------------------------------------------

void CellEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.brush(QPalette::Base));

  const std::size_t begin = scroll_;
  const std::size_t end = windowEnd(begin);
  const std::string_view window = std::string_view(model_.text()).substr(begin, end - begin);
  QString shown = shownWhole(window);
  const auto local = [&](std::size_t pos) {
    return clampToInt(unitsOf(window.substr(0, std::clamp(pos, begin, end) - begin)));
  };
  const bool caretHere = model_.cursor() >= begin && model_.cursor() <= end;
  const int caret = caretHere ? local(model_.cursor()) : -1;

  QList<QTextLayout::FormatRange> formats;
  if (selectionStart() < end && selectionEnd() > begin) {
    QTextLayout::FormatRange selection;
    selection.start = local(selectionStart());
    selection.length = local(selectionEnd()) - selection.start;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    formats.append(selection);
  }
  if (!preedit_.isEmpty() && caretHere) {
    // Composed text not yet committed shows at the caret, underlined.
    shown.insert(caret, preedit_);
    const int length = lengthOf(preedit_);
    for (QTextLayout::FormatRange& r : formats) {
      if (r.start >= caret) {
        r.start += length;
      } else if (r.start + r.length > caret) {
        r.length += length;
      }
    }
    QTextLayout::FormatRange composing;
    composing.start = caret;
    composing.length = length;
    composing.format.setFontUnderline(true);
    formats.append(composing);
  }

  const Line line(shown, font(), this);
  const QPointF origin(CellTextMargin, CellTextMargin);
  p.setPen(pal.color(QPalette::Text));
  line.layout.draw(&p, origin, formats, QRectF(rect()));
  // The caret is drawn on exactly the pixels that its blink repaints: drawn where the layout
  // puts it, at a fractional x that rounds one way, and repainted as a rectangle cut the other
  // way, it stood still at every other position.
  if (caret >= 0 && caretShown_ && hasFocus()) {
    p.fillRect(cursorRect(), pal.color(QPalette::Text));
  }
}

void CellEditor::restartBlink() {
  caretShown_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0) {
    blinkTimer_.start(flash / 2, this);
  } else {
    blinkTimer_.stop();
  }
}

void CellEditor::timerEvent(QTimerEvent* e) {
  if (e->timerId() == blinkTimer_.timerId()) {
    caretShown_ = !caretShown_;
    update(cursorRect());
    return;
  }
  if (e->timerId() == tripleClick_.timerId()) {
    tripleClick_.stop();
    return;
  }
  QWidget::timerEvent(e);
}

void CellEditor::resizeEvent(QResizeEvent*) {
  ensureCursorVisible();
}

}  // namespace gauss
