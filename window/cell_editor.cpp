/*
 * Edits one cell's UTF-8 text on a single line and draws it, laying out at most MaxLaidOutBytes
 * from the scroll position so that huge texts stay usable. Caret, anchor and scroll are byte
 * offsets that sit at character starts; UTF-16 offsets appear only where Qt's layouts, input
 * methods or accessibility need them. Keys, mouse, drops, input methods and screen readers turn
 * into caret moves or calls to apply(), which records undo history; undo() and redo() swap the
 * recorded pieces back themselves. Both routes end in afterCaretMove(), which scrolls, repaints
 * and informs input methods and assistive technology.
 */
#include "window/cell_editor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <limits>
#include <utility>

namespace gauss {

namespace {

// Around the caret, input methods see this much text on each side, and a double click looks
// this far for the ends of a word.
constexpr std::size_t NearbyBytes = 256;
// A word step looks this far; a "word" longer than that (50 MB of digits) is crossed in steps.
constexpr std::size_t WordStepBytes = 4096;
// Enough for any one character with its combining marks.
constexpr std::size_t CharacterStepBytes = 64;

// In UTF-8 the bytes after a character's first have the bits 10xxxxxx. In "ö" (C3 B6), B6 & C0
// gives 80 and matches, while C3 & C0 gives C0 and does not.
bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Back to the first byte of the character that `pos` falls in.
std::size_t cutAtCharacter(std::string_view s, std::size_t pos) {
  pos = std::min(pos, s.size());
  // The end of the text counts as a boundary and is kept. In "aö" position 2 falls on the second
  // byte of "ö" and steps back to 1, while position 3 is the end and stays.
  while (pos > 0 && pos < s.size() && isContinuation(s[pos])) {
    --pos;
  }
  return pos;
}

// UTF-16 units of UTF-8 text: one per character, two for the four-byte ones. Branch-free, so
// the compiler vectorises it: the count over a 50 MB text costs milliseconds.
std::size_t unitsOf(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // The first term counts every byte that starts a character, the second adds one for a
    // four-byte lead. "aö" gives 1 + 1 = 2 units, a character led by F0 gives 2, as a surrogate
    // pair does in QString.
    n += static_cast<std::size_t>((b & 0xC0U) != 0x80U) + static_cast<std::size_t>(b >= 0xF0U);
  }
  return n;
}

// The byte offset in `s` after `units` UTF-16 units, at a character.
std::size_t bytesOfUnits(std::string_view s, std::size_t units) {
  std::size_t i = 0;
  std::size_t n = 0;
  // Too many units stop at the end of the text. A count that falls between the halves of a
  // surrogate pair lands after the character: one unit into a four-byte character gives 4 bytes,
  // so the result never splits one.
  while (i < s.size() && n < units) {
    n += static_cast<unsigned char>(s[i]) >= 0xF0U ? 2 : 1;
    ++i;
    while (i < s.size() && isContinuation(s[i])) {
      ++i;
    }
  }
  return i;
}

QString toQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The text as a cell shows it: the same number of UTF-16 units, so offsets stay valid.
QString shownWhole(std::string_view s) {
  QString shown = toQString(s);
  // Each replacement is one unit for one unit. A line separator left in would break the line even
  // without wrapping, and layOutCellLine creates just one line, so the text behind it would be
  // missing.
  for (QChar& c : shown) {
    if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      c = QLatin1Char(' ');
    }
  }
  return shown;
}

// Qt's layout and accessibility calls take int; a larger count stops at the largest int instead of
// wrapping to a negative one.
int toInt(std::size_t n) {
  return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

int lengthOf(const QString& s) {
  return toInt(static_cast<std::size_t>(s.size()));
}

// A one-line layout of a piece of the text, as it is drawn.
struct Line {
  // The layout is finished in the constructor, so line() can be asked at once. The QTextLine it
  // returns refers into this layout, so the Line has to outlive it.
  Line(const QString& shown, const QFont& font, QPaintDevice* device)
      : layout(shown, font, device) {
    layOutCellLine(layout);
  }
  QTextLine line() const { return layout.lineAt(0); }
  QTextLayout layout;
};

// A menu shows what follows the tab in its shortcut column without registering a shortcut; the
// keys themselves are handled in keyPressEvent. With no key bound on the platform, the text stays
// bare.
QString withShortcut(const QString& text, QKeySequence::StandardKey key) {
  const QKeySequence sequence(key);
  return sequence.isEmpty()
             ? text
             : text + QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
}

}  // namespace

QString shownText(std::string_view utf8, std::size_t from) {
  from = std::min(from, utf8.size());
  // Taking the minimum with the bytes that remain keeps the sum inside the text. The cut then
  // moves back to a character start, so the last character is left out rather than shown broken;
  // `from` itself must already be at one.
  const std::size_t end =
      cutAtCharacter(utf8, from + std::min(utf8.size() - from, MaxLaidOutBytes));
  return shownWhole(utf8.substr(from, end - from));
}

// Shared by drawCellText and every measurement in the editor, so drawn text, caret positions and
// mouse hits agree. A change here changes all of them together.
void layOutCellLine(QTextLayout& layout) {
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // Keeps the shaping results after endLayout(); the editor goes on asking the same layout for
  // cursor positions and widths.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
}

// The layout takes the painter's own font and device, so its metrics fit what is painted. Text
// wider than the cell is cut by the clip, which is intersected with the caller's clip and undone
// by restore().
void drawCellText(QPainter& p, const QRect& cell, const QString& shown) {
  const Line line(shown, p.font(), p.device());
  p.save();
  p.setClipRect(cell, Qt::IntersectClip);
  line.layout.draw(&p, QPointF(cell.left() + CellTextMargin, cell.top() + CellTextMargin));
  p.restore();
}

// --- assistive technology ----------------------------------------------------------------

namespace {

// The editor as an editable text. Offsets count UTF-16 units over the whole text; each
// question about a far offset counts through the text once, which only a screen reader asks.
class CellEditorAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  explicit CellEditorAccessible(CellEditor* editor)
      : QAccessibleWidget(editor, QAccessible::EditableText) {}

  // The caller gets a void pointer, so each cast must first select the right base: with several
  // base classes their subobjects lie at different addresses, and returning plain `this` would
  // hand out the wrong one.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
  }

  // The value is the text as stored, control characters included, not the version with blanks that
  // is painted.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return toQString(editor()->text());
    }
    return QAccessibleWidget::text(t);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // One selection at most, with index 0. Any other index, or no selection, reports the empty
    // range 0 to 0.
    if (index == 0 && editor()->hasSelectedText()) {
      *start = toInt(editor()->utf16Offset(editor()->selectionStart()));
      *end = toInt(editor()->utf16Offset(editor()->selectionEnd()));
    }
  }
  int selectionCount() const override { return editor()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      editor()->setCursorPosition(editor()->cursorPosition());
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      editor()->setSelection(bytes(start), bytes(end));
    }
  }
  int cursorPosition() const override {
    return toInt(editor()->utf16Offset(editor()->cursorPosition()));
  }
  void setCursorPosition(int position) override { editor()->setCursorPosition(bytes(position)); }
  QString text(int start, int end) const override {
    const std::size_t from = bytes(start);
    // An end before the start gives an empty string; without the maximum, the subtraction below
    // would wrap round to a huge length.
    const std::size_t to = std::max(from, bytes(end));
    return toQString(std::string_view(editor()->text()).substr(from, to - from));
  }
  int characterCount() const override {
    return toInt(editor()->utf16Offset(editor()->text().size()));
  }
  QRect characterRect(int offset) const override {
    // Only the shown window is laid out; the caret's rectangle stands for its character.
    const CellEditor* e = editor();
    if (bytes(offset) != e->cursorPosition()) {
      return {};
    }
    const QRect r = e->cursorRect();
    return r.isEmpty() ? QRect() : QRect(e->mapToGlobal(r.topLeft()), r.size());
  }
  int offsetAtPoint(const QPoint&) const override { return cursorPosition(); }
  void scrollToSubstring(int start, int) override { setCursorPosition(start); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // This and the two methods below go through replace(), so changes made by assistive technology
  // can be undone and emit edited() like any others.
  void deleteText(int start, int end) override { editor()->replace(bytes(start), bytes(end), {}); }
  void insertText(int offset, const QString& text) override {
    editor()->replace(bytes(offset), bytes(offset), text.toStdString());
  }
  void replaceText(int start, int end, const QString& text) override {
    editor()->replace(bytes(start), bytes(end), text.toStdString());
  }

 private:
  CellEditor* editor() const { return static_cast<CellEditor*>(widget()); }
  // Negative offsets become 0 and offsets past the end become the end of the text, so callers may
  // pass on whatever they were given.
  std::size_t bytes(int units) const {
    return editor()->byteOffset(static_cast<std::size_t>(std::max(0, units)));
  }
};

// Qt asks its factories by meta-object class name, which includes the namespace; renaming the
// class without changing this string would lose the text interface. Returning null leaves other
// objects to other factories.
QAccessibleInterface* cellEditorAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("gauss::CellEditor") && object != nullptr &&
      object->isWidgetType()) {
    return new CellEditorAccessible(static_cast<CellEditor*>(object));
  }
  return nullptr;
}

}  // namespace

// --- the editor --------------------------------------------------------------------------

CellEditor::CellEditor(QWidget* parent) : QWidget(parent) {
  // The static initialiser runs once per process, with the first editor, however many are created
  // later.
  static const bool installed = [] {
    QAccessible::installFactory(cellEditorAccessible);
    return true;
  }();
  (void)installed;
  setAttribute(Qt::WA_InputMethodEnabled);
  // Qt does not clear the background before painting, so paintEvent must fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
}

CellEditor::~CellEditor() = default;

// Loads a text rather than editing one: the history is emptied, since its entries hold positions
// in the old text, and edited() is not emitted. The caret goes to the end, and the scroll position
// restarts at 0 before it is worked out anew.
void CellEditor::setText(std::string text) {
  const bool announce = QAccessible::isActive();
  // The old text has to be copied before it is overwritten, but converting a huge one is costly,
  // so this happens only when assistive technology is listening.
  const QString before = announce ? toQString(text_) : QString();
  text_ = std::move(text);
  cursor_ = anchor_ = text_.size();
  scroll_ = 0;
  preedit_.clear();
  undo_.clear();
  redo_.clear();
  ensureCursorVisible();
  update();
  if (announce) {
    QAccessibleTextUpdateEvent event(this, 0, before, toQString(text_));
    QAccessible::updateAccessibility(&event);
  }
}

// The caret may stand on either side of the anchor. The selection is the half-open byte range
// between them, and equal values mean none.
std::size_t CellEditor::selectionStart() const {
  return std::min(cursor_, anchor_);
}

std::size_t CellEditor::selectionEnd() const {
  return std::max(cursor_, anchor_);
}

std::string CellEditor::selectedText() const {
  return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

std::size_t CellEditor::charStart(std::size_t pos) const {
  return cutAtCharacter(text_, pos);
}

// Counts from the start of the text, so the cost grows with the offset; a position past the end
// counts as the end.
std::size_t CellEditor::utf16Offset(std::size_t bytes) const {
  return unitsOf(std::string_view(text_).substr(0, std::min(bytes, text_.size())));
}

std::size_t CellEditor::byteOffset(std::size_t units) const {
  return bytesOfUnits(text_, units);
}

void CellEditor::setCursorPosition(std::size_t pos, bool mark) {
  moveTo(charStart(pos), mark);
}

// The anchor must be set first, as moveTo() with mark leaves it alone and announces the finished
// selection. The caret may lie before the anchor.
void CellEditor::setSelection(std::size_t anchor, std::size_t cursor) {
  anchor_ = charStart(anchor);
  moveTo(charStart(cursor), true);
}

void CellEditor::selectAll() {
  anchor_ = 0;
  moveTo(text_.size(), true);
}

void CellEditor::home(bool mark) {
  moveTo(0, mark);
}

void CellEditor::end(bool mark) {
  moveTo(text_.size(), mark);
}

// Only limits `pos` to the text and does not look for a character start, so callers must pass one.
// With mark the anchor stays and the selection grows or shrinks; without it the selection
// collapses to the caret.
void CellEditor::moveTo(std::size_t pos, bool mark) {
  cursor_ = std::min(pos, text_.size());
  if (!mark) {
    anchor_ = cursor_;
  }
  afterCaretMove();
}

void CellEditor::afterCaretMove() {
  // Scrolling comes first: updateMicroFocus() makes input methods ask for cursorRect(), which is
  // computed from scroll_ and is empty for a caret outside the window.
  ensureCursorVisible();
  restartBlink();
  update();
  updateMicroFocus();
  notifyCursor();
}

void CellEditor::notifyCursor() const {
  // Leaves early because each utf16Offset() below counts through the text up to the caret or
  // selection, too much to do on every key press for nobody.
  if (!QAccessible::isActive()) {
    return;
  }
  auto* self = const_cast<CellEditor*>(this);
  if (hasSelectedText()) {
    QAccessibleTextSelectionEvent selection(self, toInt(utf16Offset(selectionStart())),
                                            toInt(utf16Offset(selectionEnd())));
    QAccessible::updateAccessibility(&selection);
  }
  QAccessibleTextCursorEvent cursor(self, toInt(utf16Offset(cursor_)));
  QAccessible::updateAccessibility(&cursor);
}

// --- edits -------------------------------------------------------------------------------

void CellEditor::insert(std::string_view utf8) {
  apply(selectionStart(), selectionEnd(), utf8, true);
}

void CellEditor::backspace() {
  if (hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), {}, false);
  } else if (cursor_ > 0) {
    // One character, not a whole cluster: a combining mark goes on its own, as typed.
    apply(charStart(cursor_ - 1), cursor_, {}, false);
  }
}

void CellEditor::del() {
  if (hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), {}, false);
  } else if (cursor_ < text_.size()) {
    // Forward deletion takes a whole cluster, unlike backspace(): before "e" with a combining
    // accent (3 bytes), both go at once.
    apply(cursor_, nextPosition(cursor_, Step::Character), {}, false);
  }
}

// Accepts any two offsets: both are moved back to character starts, and an end before the start
// becomes an empty range, which makes this a plain insertion.
void CellEditor::replace(std::size_t from, std::size_t to, std::string_view utf8) {
  from = charStart(from);
  to = std::max(from, charStart(to));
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
  // Pasting an empty clipboard over a selection still deletes the selection; without a selection
  // nothing happens.
  if (!clip.isEmpty() || hasSelectedText()) {
    apply(selectionStart(), selectionEnd(), clip.toStdString(), false);
  }
}

// Replaces the bytes from `from` to `to` with `utf8` and records the change. Both ends must be
// character starts within the text, with from <= to. `typing` marks input that may join the undo
// step before it.
void CellEditor::apply(std::size_t from, std::size_t to, std::string_view utf8, bool typing) {
  if (from == to && utf8.empty()) {
    return;
  }
  const bool announce = QAccessible::isActive();
  // Taken now because the replacement below destroys the removed text.
  const QString removedText =
      announce ? toQString(std::string_view(text_).substr(from, to - from)) : QString();
  const int at = announce ? toInt(utf16Offset(from)) : 0;
  // Typing at the caret is one step of undo, as in any text box.
  if (typing && from == to && !undo_.empty() && undo_.back().typing &&
      undo_.back().pos + undo_.back().inserted.size() == from) {
    // A run goes on while new text starts where the last typed text ended: after "1" typed at 4,
    // the end is 4 + 1 = 5, so "2" typed at 5 makes the step "12". Only positions are compared, so
    // moving the caret away and back does not end the run.
    undo_.back().inserted.append(utf8);
  } else {
    // Caret and anchor are stored as they were before the edit, so undo() can bring back the
    // selection that was replaced.
    undo_.push_back(
        {from, text_.substr(from, to - from), std::string(utf8), cursor_, anchor_, typing});
  }
  // Undone edits hold positions in a text that no longer exists after this change; redoing them
  // would replace the wrong bytes.
  redo_.clear();
  text_.replace(from, to - from, utf8);
  cursor_ = anchor_ = from + utf8.size();
  if (announce) {
    QAccessibleTextUpdateEvent event(this, at, removedText, toQString(utf8));
    QAccessible::updateAccessibility(&event);
  }
  afterCaretMove();
  // Emitted last, when text, caret, scroll position and history already agree, so a slot may read
  // or change the editor.
  emit edited();
}

void CellEditor::undo() {
  if (undo_.empty()) {
    return;
  }
  Edit e = std::move(undo_.back());
  undo_.pop_back();
  // The step is reversed by swapping its two pieces: if "12" at 3 became "x", the single byte at 3
  // is replaced by "12" again.
  text_.replace(e.pos, e.inserted.size(), e.removed);
  cursor_ = e.cursorBefore;
  anchor_ = e.anchorBefore;
  // Once redone, this step must not absorb what is typed next; that text gets an undo step of its
  // own.
  e.typing = false;
  redo_.push_back(std::move(e));
  afterCaretMove();
  emit edited();
}

// Works on the text directly, since apply() would clear the remaining redo steps. The entry goes
// back to undo_ with its original caret and anchor, so it can be undone again to the same state.
void CellEditor::redo() {
  if (redo_.empty()) {
    return;
  }
  Edit e = std::move(redo_.back());
  redo_.pop_back();
  text_.replace(e.pos, e.removed.size(), e.inserted);
  cursor_ = anchor_ = e.pos + e.inserted.size();
  undo_.push_back(std::move(e));
  afterCaretMove();
  emit edited();
}

// --- steps and the shown window ----------------------------------------------------------

std::size_t CellEditor::nextPosition(std::size_t pos, Step step) const {
  if (pos >= text_.size()) {
    return text_.size();
  }
  // Just a short piece starting at `pos` is laid out, so a step costs the same in a huge text as
  // in a small one.
  const std::size_t reach = step == Step::Word ? WordStepBytes : CharacterStepBytes;
  const std::size_t end = charStart(pos + std::min(text_.size() - pos, reach));
  const std::string_view chunk = std::string_view(text_).substr(pos, end - pos);
  const Line line(shownWhole(chunk), font(), const_cast<CellEditor*>(this));
  const int next = line.layout.nextCursorPosition(
      0, step == Step::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  const std::size_t moved = bytesOfUnits(chunk, static_cast<std::size_t>(std::max(next, 0)));
  // With "e" and a combining accent at `pos`, the layout steps 2 units, which are 3 bytes. If it
  // does not move at all, the end of the piece is taken, so a step from before the end always
  // advances.
  return moved == 0 ? end : pos + moved;
}

std::size_t CellEditor::previousPosition(std::size_t pos, Step step) const {
  if (pos == 0) {
    return 0;
  }
  const std::size_t reach = step == Step::Word ? WordStepBytes : CharacterStepBytes;
  // The piece ends exactly at `pos`, so the step back starts from the end of the layout. A word
  // longer than the piece yields `begin`, which is still before `pos`.
  const std::size_t begin = charStart(pos - std::min(pos, reach));
  const std::string_view chunk = std::string_view(text_).substr(begin, pos - begin);
  const QString shown = shownWhole(chunk);
  const Line line(shown, font(), const_cast<CellEditor*>(this));
  const int previous = line.layout.previousCursorPosition(
      lengthOf(shown), step == Step::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  return begin + bytesOfUnits(chunk, static_cast<std::size_t>(std::max(previous, 0)));
}

// Needs begin <= text_.size(), or the subtraction wraps round. ensureCursorVisible() restores this
// for scroll_ after the text has become shorter.
std::size_t CellEditor::windowEnd(std::size_t begin) const {
  return charStart(begin + std::min(text_.size() - begin, MaxLaidOutBytes));
}

int CellEditor::textRoom() const {
  // At least one pixel, even when the widget is narrower than its two margins.
  return std::max(1, width() - 2 * CellTextMargin);
}

// Lays out the whole range, so callers first make sure that it is no longer than MaxLaidOutBytes.
double CellEditor::widthBetween(std::size_t from, std::size_t to) const {
  const Line line(shownWhole(std::string_view(text_).substr(from, to - from)), font(),
                  const_cast<CellEditor*>(this));
  return line.line().cursorToX(lengthOf(line.layout.text()));
}

// Finds the scroll position that shows as much text as fits before `end`, looking back no further
// than MaxLaidOutBytes.
std::size_t CellEditor::leftmostStartShowing(std::size_t end, double room) const {
  const std::size_t begin = charStart(end - std::min(end, MaxLaidOutBytes));
  const std::string_view chunk = std::string_view(text_).substr(begin, end - begin);
  const Line line(shownWhole(chunk), font(), const_cast<CellEditor*>(this));
  const QTextLine l = line.line();
  const int length = lengthOf(line.layout.text());
  const double endX = l.cursorToX(length);
  int i = 0;
  // Drops clusters from the left until the rest fits. With ten characters of 8 pixels and room for
  // 50, the widths left are 80, 72, 64, 56 and 48, so the fifth character becomes the first one
  // shown.
  while (i < length && endX - l.cursorToX(i) > room) {
    i = line.layout.nextCursorPosition(i);
  }
  return begin + bytesOfUnits(chunk, static_cast<std::size_t>(i));
}

void CellEditor::ensureCursorVisible() {
  // The caret stands at a character start at the left edge or within the room left of the
  // right edge, one pixel kept for the caret itself.
  const double room = textRoom() - 1;
  // This test must come first. After a deletion scroll_ may lie past the end of the text, and then
  // the caret lies before it; moving scroll_ to the caret brings it back inside before windowEnd()
  // subtracts it. In the next test, the window check keeps widthBetween() from measuring an
  // overlong range.
  if (cursor_ < scroll_) {
    scroll_ = cursor_;
  } else if (cursor_ > windowEnd(scroll_) || widthBetween(scroll_, cursor_) > room) {
    scroll_ = leftmostStartShowing(cursor_, room);
  }
  // After a deletion at the end, the text's end moves back to the right edge.
  if (scroll_ > 0 && text_.size() - scroll_ <= MaxLaidOutBytes &&
      widthBetween(scroll_, text_.size()) < room) {
    // The minimum lets this step move the start only to the left, revealing more text and never
    // hiding any.
    scroll_ = std::min(scroll_, leftmostStartShowing(text_.size(), room));
  }
}

std::size_t CellEditor::positionAt(int x) const {
  if (x < 0 && scroll_ > 0) {
    // Dragged past the left edge: one character further, so the view follows.
    return previousPosition(scroll_, Step::Character);
  }
  const std::size_t end = windowEnd(scroll_);
  const std::string_view window = std::string_view(text_).substr(scroll_, end - scroll_);
  const Line line(shownWhole(window), font(), const_cast<CellEditor*>(this));
  // The layout picks the cursor position nearest to x. A point right of the text gives the end of
  // the laid-out window, which may lie beyond the visible edge.
  const int local = line.line().xToCursor(x - CellTextMargin);
  return scroll_ + bytesOfUnits(window, static_cast<std::size_t>(std::max(local, 0)));
}

QRect CellEditor::cursorRect() const {
  // A caret outside the laid-out window has no place on screen, and callers get an empty
  // rectangle.
  if (cursor_ < scroll_ || cursor_ > windowEnd(scroll_)) {
    return {};
  }
  const std::string_view before = std::string_view(text_).substr(scroll_, cursor_ - scroll_);
  QString shown = shownWhole(before);
  // Composed text is not part of text_, so it is added here to put the caret where paintEvent
  // draws it.
  shown += preedit_.left(preeditCursor_);
  const Line line(shown, font(), const_cast<CellEditor*>(this));
  const QTextLine l = line.line();
  const int x = CellTextMargin + static_cast<int>(l.cursorToX(lengthOf(shown)));
  return {x, CellTextMargin, 1, std::max(1, static_cast<int>(l.height()))};
}

// --- painting ----------------------------------------------------------------------------

void CellEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.brush(QPalette::Base));

  const std::size_t begin = scroll_;
  const std::size_t end = windowEnd(begin);
  const std::string_view window = std::string_view(text_).substr(begin, end - begin);
  QString shown = shownWhole(window);
  // Turns a byte position into a UTF-16 offset within the window. Positions outside are clamped to
  // its edges, so a selection that reaches beyond the window is painted up to the edge.
  const auto local = [&](std::size_t pos) {
    return toInt(unitsOf(window.substr(0, std::clamp(pos, begin, end) - begin)));
  };
  const bool caretHere = cursor_ >= begin && cursor_ <= end;
  int caret = caretHere ? local(cursor_) : -1;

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
      // The inserted text shifts the formats behind it. With a selection from 2 to 5 and two
      // composed units, a caret at 2 moves it to 4 to 7, while a caret at 5 leaves it unchanged.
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
    caret += preeditCursor_;
  }

  const Line line(shown, font(), this);
  const QPointF origin(CellTextMargin, CellTextMargin);
  p.setPen(pal.color(QPalette::Text));
  line.layout.draw(&p, origin, formats, QRectF(rect()));
  // -1 means that the caret is outside the window. Otherwise it is drawn only in the visible half
  // of a blink and while the editor has focus.
  if (caret >= 0 && caretShown_ && hasFocus()) {
    line.layout.drawCursor(&p, origin, caret, 1);
  }
}

void CellEditor::restartBlink() {
  // The caret shows at once after each move, so it does not vanish while someone types or holds an
  // arrow key.
  caretShown_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0) {
    // The flash time covers one whole cycle, on and off: 1000 ms toggles the caret every 500 ms.
    // At 0 the timer stays off and the caret stands still.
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
    // A basic timer repeats, so it is stopped at its first tick: the time for a third click is
    // over.
    tripleClick_.stop();
    return;
  }
  QWidget::timerEvent(e);
}

void CellEditor::resizeEvent(QResizeEvent*) {
  // A narrower editor may hide the caret, a wider one may have room for text scrolled off to the
  // left.
  ensureCursorVisible();
}

// --- keyboard and input methods ----------------------------------------------------------

void CellEditor::keyPressEvent(QKeyEvent* e) {
  // Standard keys are compared through Qt, so each platform's own bindings apply. They are tried
  // before plain typing, and the first match wins.
  const auto is = [e](QKeySequence::StandardKey key) { return e->matches(key); };
  if (is(QKeySequence::MoveToNextChar)) {
    // With a selection, the arrow key goes to its edge instead of stepping on from the caret; the
    // previous-character key does the same on the other side.
    moveTo(hasSelectedText() ? selectionEnd() : nextPosition(cursor_, Step::Character), false);
  } else if (is(QKeySequence::MoveToPreviousChar)) {
    moveTo(hasSelectedText() ? selectionStart() : previousPosition(cursor_, Step::Character),
           false);
  } else if (is(QKeySequence::SelectNextChar)) {
    moveTo(nextPosition(cursor_, Step::Character), true);
  } else if (is(QKeySequence::SelectPreviousChar)) {
    moveTo(previousPosition(cursor_, Step::Character), true);
  } else if (is(QKeySequence::MoveToNextWord)) {
    moveTo(nextPosition(cursor_, Step::Word), false);
  } else if (is(QKeySequence::MoveToPreviousWord)) {
    moveTo(previousPosition(cursor_, Step::Word), false);
  } else if (is(QKeySequence::SelectNextWord)) {
    moveTo(nextPosition(cursor_, Step::Word), true);
  } else if (is(QKeySequence::SelectPreviousWord)) {
    moveTo(previousPosition(cursor_, Step::Word), true);
  } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::MoveToStartOfBlock) ||
             is(QKeySequence::MoveToStartOfDocument)) {
    home(false);
  } else if (is(QKeySequence::SelectStartOfLine) || is(QKeySequence::SelectStartOfBlock) ||
             is(QKeySequence::SelectStartOfDocument)) {
    home(true);
  } else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::MoveToEndOfBlock) ||
             is(QKeySequence::MoveToEndOfDocument)) {
    end(false);
  } else if (is(QKeySequence::SelectEndOfLine) || is(QKeySequence::SelectEndOfBlock) ||
             is(QKeySequence::SelectEndOfDocument)) {
    end(true);
  } else if (is(QKeySequence::SelectAll)) {
    selectAll();
  } else if (is(QKeySequence::Copy)) {
    copy();
  } else if (is(QKeySequence::Cut)) {
    cut();
  } else if (is(QKeySequence::Paste)) {
    paste();
  } else if (is(QKeySequence::Undo)) {
    undo();
  } else if (is(QKeySequence::Redo)) {
    redo();
  } else if (is(QKeySequence::Delete)) {
    del();
  } else if (is(QKeySequence::DeleteEndOfWord)) {
    if (hasSelectedText()) {
      del();
    } else {
      apply(cursor_, nextPosition(cursor_, Step::Word), {}, false);
    }
  } else if (is(QKeySequence::DeleteStartOfWord)) {
    if (hasSelectedText()) {
      del();
    } else {
      apply(previousPosition(cursor_, Step::Word), cursor_, {}, false);
    }
  } else if (e->key() == Qt::Key_Backspace &&
             (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
    backspace();
  } else {
    const QString typed = e->text();
    const bool shortcut = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    // Control characters are no text: Enter and Escape arrive with codes below 32 and are not
    // inserted. Alt alone does not prevent typing, because some layouts use it to produce
    // characters.
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
      return c.unicode() >= 32 && c.unicode() != 127;
    });
    if (shortcut || !printable) {
      // An ignored key goes on to the parent widget, which can then act on Enter, Escape or its
      // own shortcuts.
      e->ignore();
      return;
    }
    insert(typed.toStdString());
  }
  e->accept();
}

void CellEditor::inputMethodEvent(QInputMethodEvent* e) {
  // The commit is applied before the new composition is stored, as one event can finish a piece of
  // text and begin the next. Without a replacement range, the committed text takes the place of
  // the selection.
  if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
    std::size_t from = selectionStart();
    std::size_t to = selectionEnd();
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
      // The replaced range counts UTF-16 units from the caret.
      const std::size_t caretUnits = utf16Offset(cursor_);
      const auto at = [&](qsizetype units) {
        const qsizetype target = static_cast<qsizetype>(caretUnits) + units;
        return byteOffset(static_cast<std::size_t>(std::max<qsizetype>(0, target)));
      };
      // With the caret at unit 5, a start of -2 and a length of 2 replace units 3 to 5. Targets
      // before the text are clamped to 0.
      from = at(e->replacementStart());
      to = std::max(from, at(e->replacementStart() + e->replacementLength()));
    }
    // Counted as typing, so successive commits join one undo step just as typed letters do.
    apply(from, to, e->commitString().toStdString(), true);
  }
  preedit_ = e->preeditString();
  // The caret stands at the end of the composed text unless the input method names another place,
  // which is limited to that text.
  preeditCursor_ = lengthOf(preedit_);
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = std::clamp(a.start, 0, preeditCursor_);
    }
  }
  update();
  updateMicroFocus();
  e->accept();
}

QVariant CellEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods see the text near the caret, not the whole of a huge cell.
  const std::size_t nearBegin = charStart(cursor_ - std::min(cursor_, NearbyBytes));
  const std::size_t nearEnd = charStart(cursor_ + std::min(text_.size() - cursor_, NearbyBytes));
  const std::string_view nearby = std::string_view(text_).substr(nearBegin, nearEnd - nearBegin);
  // Offsets are relative to the same excerpt that ImSurroundingText returns. An anchor further
  // away is reported at the excerpt's edge, so an input method cannot index outside the text it
  // was given.
  const auto nearbyOffset = [&](std::size_t pos) {
    return toInt(unitsOf(nearby.substr(0, std::clamp(pos, nearBegin, nearEnd) - nearBegin)));
  };
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
      return cursorRect();
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText:
      return toQString(nearby);
    case Qt::ImCursorPosition:
      return nearbyOffset(cursor_);
    case Qt::ImAnchorPosition:
      return nearbyOffset(anchor_);
    case Qt::ImCurrentSelection:
      return toQString(
          std::string_view(text_).substr(std::clamp(selectionStart(), nearBegin, nearEnd),
                                         std::clamp(selectionEnd(), nearBegin, nearEnd) -
                                             std::clamp(selectionStart(), nearBegin, nearEnd)));
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// --- mouse, menu and focus ---------------------------------------------------------------

void CellEditor::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (e->button() == Qt::LeftButton && tripleClick_.isActive() &&
      (e->position().toPoint() - doubleClickPos_).manhattanLength() <
          QApplication::startDragDistance()) {
    // A third click soon after a double click selects the whole text.
    tripleClick_.stop();
    // selecting_ stays false here, so a small movement before the release does not shrink the
    // selection again.
    selectAll();
  } else if (e->button() == Qt::LeftButton) {
    moveTo(positionAt(x), (e->modifiers() & Qt::ShiftModifier) != 0);
    selecting_ = true;
  } else if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    // Moving the caret first drops any selection in the editor, so the pasted text is inserted at
    // the pointer and replaces nothing.
    moveTo(positionAt(x), false);
    paste(QClipboard::Selection);
  }
  e->accept();
}

void CellEditor::mouseMoveEvent(QMouseEvent* e) {
  if (selecting_ && (e->buttons() & Qt::LeftButton) != 0) {
    // Past the right edge the caret reaches the first hidden character, so the view follows.
    moveTo(positionAt(e->position().toPoint().x()), true);
  }
  e->accept();
}

void CellEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection()) {
      // On platforms with a selection clipboard, finishing a selection with the mouse offers it
      // for a middle click; the ordinary clipboard is untouched.
      clipboard->setText(toQString(selectedText()), QClipboard::Selection);
    }
  }
  e->accept();
}

void CellEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->accept();
    return;
  }
  // The word under the pointer, without the blanks after it.
  const std::size_t at = positionAt(e->position().toPoint().x());
  // Stepping one character on before going back a word keeps the first letter in its own word. In
  // "ab cd" with the pointer at "c" (3), going back from 4 finds 3, whereas going back from 3
  // would find "ab".
  const std::size_t after = at < text_.size() ? nextPosition(at, Step::Character) : at;
  const std::size_t start = previousPosition(after, Step::Word);
  std::size_t stop = nextPosition(start, Step::Word);
  // A word step also passes the blanks after the word: in "ab cd" it goes from 0 to 3, and this
  // loop returns to 2. It stops at the clicked position, so a double click on blanks does not
  // select backwards past it.
  while (stop > at && stop > start && text_[stop - 1] == ' ') {
    --stop;
  }
  anchor_ = start;
  moveTo(stop, true);
  doubleClickPos_ = e->position().toPoint();
  // A press within this time and near this point is taken by mousePressEvent as the third click.
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  e->accept();
}

void CellEditor::contextMenuEvent(QContextMenuEvent* e) {
  // The standard menu of a one-line text box, in the toolkit's own (translated) words.
  const auto tr = [](const char* text) { return QCoreApplication::translate("QLineEdit", text); };
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("CellEditorMenu"));
  // popup() returns at once, so the menu lives on after this function and deletes itself when
  // closed. The enabled states are those at the time of opening.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(withShortcut(tr("&Undo"), QKeySequence::Undo), this, &CellEditor::undo)
      ->setEnabled(isUndoAvailable());
  menu->addAction(withShortcut(tr("&Redo"), QKeySequence::Redo), this, &CellEditor::redo)
      ->setEnabled(isRedoAvailable());
  menu->addSeparator();
  menu->addAction(withShortcut(tr("Cu&t"), QKeySequence::Cut), this, &CellEditor::cut)
      ->setEnabled(hasSelectedText());
  menu->addAction(withShortcut(tr("&Copy"), QKeySequence::Copy), this, &CellEditor::copy)
      ->setEnabled(hasSelectedText());
  // The lambda calls paste() with its default clipboard mode, which a member pointer could not
  // supply.
  menu->addAction(withShortcut(tr("&Paste"), QKeySequence::Paste), this, [this] { paste(); })
      ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu->addAction(tr("Delete"), this, &CellEditor::del)->setEnabled(hasSelectedText());
  menu->addSeparator();
  menu->addAction(withShortcut(tr("Select All"), QKeySequence::SelectAll), this,
                  &CellEditor::selectAll)
      ->setEnabled(!text_.empty() && selectionEnd() - selectionStart() < text_.size());
  menu->popup(e->globalPos());
  e->accept();
}

void CellEditor::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasText()) {
    e->acceptProposedAction();
  }
}

void CellEditor::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasText()) {
    e->acceptProposedAction();
  }
}

void CellEditor::dropEvent(QDropEvent* e) {
  // Dropped text goes in where it was dropped, as pasted text does: not through the keys.
  if (!e->mimeData()->hasText()) {
    return;
  }
  // Collapses the selection to the drop point, so the text is inserted there and an undo puts the
  // caret back at that place.
  moveTo(positionAt(e->position().toPoint().x()), false);
  apply(cursor_, cursor_, e->mimeData()->text().toStdString(), false);
  e->acceptProposedAction();
}

void CellEditor::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  restartBlink();
  update();
}

void CellEditor::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  blinkTimer_.stop();
  // Switching windows or opening a popup keeps the selection; otherwise the context menu's Cut and
  // Copy would find nothing selected. On other losses of focus the anchor joins the caret, which
  // itself stays where it is.
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
    anchor_ = cursor_;
  }
  update();
}

}  // namespace gauss
