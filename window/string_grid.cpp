#include "window/string_grid.h"

#include <qdrawutil.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <utility>

#include "solving/cell_block.h"
#include "window/cell_editor.h"
#include "window/error_display.h"
#include "window/grid_accessible.h"
#include "window/long_operation.h"

namespace gauss {

namespace {

constexpr int DragScrollIntervalMs = 60;

// The desktop's focus rectangle: a dotted frame on the cell's edge in the inverse of the colour
// under it, so it shows on the highlighted current cell. The style's own focus frame does not
// serve: Fusion draws it only after a Tab, as a faint outline in a shade of the highlight.
void drawFocusRectangle(QPainter& p, const QRect& r, const QColor& under) {
  const QColor dots(under.red() ^ 0xff, under.green() ^ 0xff, under.blue() ^ 0xff);
  const QBrush brush(dots, Qt::Dense4Pattern);
  p.save();
  p.setBrushOrigin(r.topLeft());
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), brush);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), brush);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), brush);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), brush);
  p.restore();
}

// Characters in the sense of a key-press event: printable ones, and the control characters
// that a keyboard types (Backspace 8, Tab 9, Enter 13, Escape 27). Delete (127) is no character.
bool isTypedCharacter(char32_t c) {
  return c >= 32 ? c != 127 : (c == 8 || c == 9 || c == 13 || c == 27);
}

bool isPrintable(char32_t c) {
  return c >= 32 && c != 127;
}

// Ctrl and Meta make a key a shortcut (Ctrl+V pastes); it types nothing and passes no handler.
bool isShortcut(const QKeyEvent* e) {
  return (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

bool isTabKey(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
         (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

bool isBackwardsTab(const QKeyEvent* e) {
  return e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier) != 0;
}

bool isEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// One axis of a drag: inside the body the pointer's cell; before the body (the header
// included) or past the viewport one cell further per auto-scroll step, so the view scrolls
// while the pointer is held outside.
std::int64_t dragTarget(int pointer, std::int64_t fixedExtent, int viewportExtent,
                        std::int64_t firstVisible, std::int64_t pitch, std::int64_t current,
                        bool autoScrollStep) {
  if (pointer < fixedExtent) {
    return autoScrollStep ? current - 1 : current;
  }
  if (pointer >= viewportExtent) {
    return autoScrollStep ? current + 1 : current;
  }
  return firstVisible + (pointer - fixedExtent) / pitch;
}

}  // namespace

StringGrid::StringGrid(TextTable& table, Options options, QWidget* parent)
    : QAbstractScrollArea(parent), table_(table), options_(options) {
  installGridAccessibility();
  // Tab focus only: Qt gives a click's focus to the first parent with click focus, so a grid
  // with click focus would take it from a click on its own scroll bar. The grid takes a click's
  // focus itself, in mousePressEvent, where the click lands on its cells.
  setFocusPolicy(Qt::TabFocus);
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(options_.horizontalScrollBar ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
  // A click on a scroll bar scrolls and nothing else: the focus, and with it an open cell
  // editor or a selector that acts when it is left, stays where it was.
  horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setAttribute(Qt::WA_InputMethodEnabled, options_.editing);

  if (options_.editing) {
    editor_ = new CellEditor(viewport());
    // Reached by the grid only, never by Tab: the grid decides where Tab goes.
    editor_->setFocusPolicy(Qt::ClickFocus);
    editor_->hide();
    editor_->installEventFilter(this);
    connect(editor_, &CellEditor::edited, this, &StringGrid::editorEdited);
  }

  table_.setObserver([this](const TableChange& change) { onTableChanged(change); });
  updateMetrics();
}

StringGrid::~StringGrid() {
  table_.setObserver({});
}

void StringGrid::setKeyPressHandler(std::function<void(char32_t&)> handler) {
  keyPressHandler_ = std::move(handler);
}

int StringGrid::currentColumn() const {
  return current_.col;
}

int StringGrid::currentRow() const {
  return current_.row;
}

void StringGrid::setCurrentCell(int col, int row) {
  moveCurrent(col, row, false);
}

CellRange StringGrid::selection() const {
  return {std::min(anchor_.col, current_.col), std::min(anchor_.row, current_.row),
          std::max(anchor_.col, current_.col), std::max(anchor_.row, current_.row)};
}

bool StringGrid::isEditing() const {
  return editing_;
}

QWidget* StringGrid::cellEditor() const {
  return editing_ ? editor_ : nullptr;
}

QString StringGrid::cellText(int col, int row) const {
  return QString::fromStdString(table_.cell(col, row));
}

// --- clipboard ---------------------------------------------------------------------------

void StringGrid::copySelection() const {
  // A selection too large to copy is refused with a message, like any command's error.
  dispatch([&] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(copyBlock(table_, selection())));
  });
}

bool StringGrid::pasteClipboard() {
  if (!options_.editing || editing_) {
    return false;
  }
  QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) {
    return false;
  }
  // Up to this length (some 50000 short cells) a paste takes a few milliseconds and runs inside
  // the key press.
  constexpr qsizetype SynchronousPasteLength = 256 * 1024;
  // A step of a long paste: short enough for the window to stay alive between two.
  constexpr qint64 PasteStepMs = 10;
  constexpr int ProgressSteps = 1000;
  bool pasted = false;
  dispatch([&] {
    if (text.size() <= SynchronousPasteLength) {
      pasted = pasteBlock(table_, current_.col, current_.row, text.toStdString()).has_value();
      return;
    }
    // Converting 11.6 MB to UTF-8 takes some 10 ms: it runs beside the event loop, on a copy
    // that only that thread reads.
    std::future<std::string> utf8 =
        std::async(std::launch::async,
                   [block = std::exchange(text, QString())] { return block.toStdString(); });
    const Cell at = current_;
    std::optional<BlockPaster> paster;
    const auto step = [&](int& progress) {
      if (!paster) {
        if (utf8.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
          return false;
        }
        paster.emplace(table_, at.col, at.row, utf8.get());
      }
      QElapsedTimer clock;
      clock.start();
      // The cells of one step reach the view in one notification.
      const TextTable::Batch batch(table_);
      while (!paster->step(1024) && clock.elapsed() < PasteStepMs) {
      }
      progress = paster->rowCount() == 0
                     ? ProgressSteps
                     : static_cast<int>(paster->rowsDone() * ProgressSteps / paster->rowCount());
      return paster->done();
    };
    // Not cancellable: half a block is no state to leave the tables in.
    runLongOperation(window(),
                     {.label = QStringLiteral("Zellen werden eingefügt …"),
                      .cancellable = false,
                      .progressMaximum = ProgressSteps},
                     step, 0);
    pasted = paster && paster->written().has_value();
  });
  return pasted;
}

// --- geometry ----------------------------------------------------------------------------

std::int32_t StringGrid::leftCol() const {
  return firstBodyCol() + horizontalScrollBar()->value();
}

std::int32_t StringGrid::topRow() const {
  return firstBodyRow() + verticalScrollBar()->value();
}

std::int64_t StringGrid::fullBodyCols() const {
  const std::int64_t avail = viewport()->width() - firstBodyCol() * ColPitch;
  return std::max<std::int64_t>(1, avail / ColPitch);
}

std::int64_t StringGrid::fullBodyRows() const {
  const std::int64_t avail = viewport()->height() - firstBodyRow() * RowPitch;
  return std::max<std::int64_t>(1, avail / RowPitch);
}

std::int32_t StringGrid::lastVisibleCol() const {
  const std::int64_t avail = viewport()->width() - firstBodyCol() * ColPitch;
  const std::int64_t shown = avail <= 0 ? 0 : (avail + ColPitch - 1) / ColPitch;
  return static_cast<std::int32_t>(std::min<std::int64_t>(lastCol(), leftCol() + shown - 1));
}

std::int32_t StringGrid::lastVisibleRow() const {
  const std::int64_t avail = viewport()->height() - firstBodyRow() * RowPitch;
  const std::int64_t shown = avail <= 0 ? 0 : (avail + RowPitch - 1) / RowPitch;
  return static_cast<std::int32_t>(std::min<std::int64_t>(lastRow(), topRow() + shown - 1));
}

std::int64_t StringGrid::colX(std::int32_t col) const {
  if (col < firstBodyCol()) {
    return col * ColPitch;
  }
  return firstBodyCol() * ColPitch + (std::int64_t{col} - leftCol()) * ColPitch;
}

std::int64_t StringGrid::rowY(std::int32_t row) const {
  if (row < firstBodyRow()) {
    return row * RowPitch;
  }
  return firstBodyRow() * RowPitch + (std::int64_t{row} - topRow()) * RowPitch;
}

QRect StringGrid::cellRect(int col, int row) const {
  if (col < 0 || col > lastCol() || row < 0 || row > lastRow()) {
    return {};
  }
  if (col >= firstBodyCol() && (col < leftCol() || col > lastVisibleCol())) {
    return {};
  }
  if (row >= firstBodyRow() && (row < topRow() || row > lastVisibleRow())) {
    return {};
  }
  // Visible, so the coordinates lie within a cell of the viewport and fit an int.
  return {static_cast<int>(colX(col)), static_cast<int>(rowY(row)), DefaultColWidth,
          DefaultRowHeight};
}

std::optional<StringGrid::Cell> StringGrid::posAt(QPoint viewportPos) const {
  const std::int64_t x = viewportPos.x();
  const std::int64_t y = viewportPos.y();
  if (x < 0 || y < 0) {
    return std::nullopt;
  }
  const std::int64_t fixedW = firstBodyCol() * ColPitch;
  const std::int64_t fixedH = firstBodyRow() * RowPitch;
  const std::int64_t col = x < fixedW ? x / ColPitch : leftCol() + (x - fixedW) / ColPitch;
  const std::int64_t row = y < fixedH ? y / RowPitch : topRow() + (y - fixedH) / RowPitch;
  if (col > lastCol() || row > lastRow()) {
    return std::nullopt;
  }
  return Cell{static_cast<std::int32_t>(col), static_cast<std::int32_t>(row)};
}

QRect StringGrid::visibleRangeRect(const CellRange& range) const {
  // A range may reach across the header and the scrolled-away body; only its visible part
  // counts, as one rectangle from the visible header and body parts.
  const auto span = [](std::int32_t lo, std::int32_t hi, std::int32_t fixedCount,
                       std::int32_t firstShown, std::int32_t lastShown) {
    std::int32_t a = std::numeric_limits<std::int32_t>::max();
    std::int32_t b = std::numeric_limits<std::int32_t>::min();
    if (lo < fixedCount) {  // header part
      a = std::max(lo, 0);
      b = std::min(hi, fixedCount - 1);
    }
    const std::int32_t bodyLo = std::max(lo, firstShown);
    const std::int32_t bodyHi = std::min(hi, lastShown);
    if (bodyLo <= bodyHi) {
      a = std::min(a, bodyLo);
      b = std::max(b, bodyHi);
    }
    return std::pair{a, b};
  };
  const auto [c0, c1] = span(range.col0, range.col1, firstBodyCol(), leftCol(), lastVisibleCol());
  const auto [r0, r1] = span(range.row0, range.row1, firstBodyRow(), topRow(), lastVisibleRow());
  if (c0 > c1 || r0 > r1) {
    return {};
  }
  const std::int64_t x0 = colX(c0);
  const std::int64_t y0 = rowY(r0);
  const std::int64_t x1 = colX(c1) + ColPitch;
  const std::int64_t y1 = rowY(r1) + RowPitch;
  return QRect(QPoint(static_cast<int>(x0), static_cast<int>(y0)),
               QPoint(static_cast<int>(x1 - 1), static_cast<int>(y1 - 1)));
}

StringGrid::Cell StringGrid::clampToBody(std::int64_t col, std::int64_t row) const {
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(col, firstBodyCol(), lastCol())),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(row, firstBodyRow(), lastRow()))};
}

// --- layout ------------------------------------------------------------------------------

void StringGrid::updateMetrics() {
  // Changing a range can show or hide a scroll bar, which resizes the viewport and calls us
  // again from inside setRange; the outer run then repeats with the final size.
  if (inMetrics_) {
    metricsDirty_ = true;
    return;
  }
  inMetrics_ = true;
  for (int pass = 0; pass < 4; ++pass) {
    metricsDirty_ = false;
    applyMetrics();
    if (!metricsDirty_) {
      break;
    }
  }
  inMetrics_ = false;
}

void StringGrid::applyMetrics() {
  const std::int64_t bodyCols = std::int64_t{table_.colCount()} - firstBodyCol();
  const std::int64_t bodyRows = std::int64_t{table_.rowCount()} - firstBodyRow();
  const std::int64_t maxLeft = std::max<std::int64_t>(0, bodyCols - fullBodyCols());
  const std::int64_t maxTop = std::max<std::int64_t>(0, bodyRows - fullBodyRows());
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setSingleStep(1);
  v->setSingleStep(1);
  h->setPageStep(static_cast<int>(std::min<std::int64_t>(fullBodyCols(), bodyCols)));
  v->setPageStep(static_cast<int>(std::min<std::int64_t>(fullBodyRows(), bodyRows)));
  h->setRange(0, static_cast<int>(maxLeft));
  v->setRange(0, static_cast<int>(maxTop));

  const Cell current = clampToBody(current_.col, current_.row);
  anchor_ = clampToBody(anchor_.col, anchor_.row);
  if (!(current == current_)) {
    if (editing_) {
      closeEditor();
    }
    current_ = current;
    emit currentCellChanged(current_.col, current_.row);
  }
  placeEditor();
  viewport()->update();
}

void StringGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateMetrics();
}

void StringGrid::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
    updateMetrics();
  }
}

void StringGrid::scrollContentsBy(int, int) {
  placeEditor();
  viewport()->update();
}

void StringGrid::onTableChanged(const TableChange& change) {
  if (change.kind == TableChange::Kind::Counts) {
    updateMetrics();
    emit countsChanged();
    return;
  }
  if (editing_ && !writingCell_ && change.cells.contains(current_.col, current_.row)) {
    // A command wrote the cell under the editor: the editor shows what the cell holds.
    std::string text = table_.cell(current_.col, current_.row);
    if (editor_->text() != text) {
      editor_->setText(std::move(text));
    }
  }
  const QRect r = visibleRangeRect(change.cells);
  if (!r.isEmpty()) {
    viewport()->update(r);
  }
  emit cellsChanged(change.cells);
}

// --- painting ----------------------------------------------------------------------------

void StringGrid::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  const QRect dirty = e->rect();
  const QPalette& pal = palette();
  const CellRange sel = selection();
  const bool drawFocus = hasFocus() && !editing_;

  // Only the columns and rows on screen: the header ones, then the body from the scroll
  // position to the viewport's edge.
  const auto paintRow = [&](std::int32_t row) {
    const int y = static_cast<int>(rowY(row));
    if (y > dirty.bottom() || y + static_cast<int>(RowPitch) <= dirty.top()) {
      return;
    }
    const auto paintCell = [&](std::int32_t col) {
      const int x = static_cast<int>(colX(col));
      if (x > dirty.right() || x + static_cast<int>(ColPitch) <= dirty.left()) {
        return;
      }
      const QRect cell(x, y, DefaultColWidth, DefaultRowHeight);
      const bool header = col < firstBodyCol() || row < firstBodyRow();
      QColor textColor;
      if (header) {
        p.fillRect(cell, pal.brush(QPalette::Button));
        qDrawShadePanel(&p, cell, pal, false, 1);
        textColor = pal.color(QPalette::ButtonText);
      } else if (sel.contains(col, row)) {
        p.fillRect(cell, pal.brush(QPalette::Highlight));
        textColor = pal.color(QPalette::HighlightedText);
      } else {
        textColor = pal.color(QPalette::Text);  // the viewport's fill is the Base colour
      }
      // Grid lines right of and below the cell.
      const QColor line = header ? pal.color(QPalette::Shadow) : pal.color(QPalette::Mid);
      p.fillRect(QRect(x + DefaultColWidth, y, GridLineWidth, DefaultRowHeight + GridLineWidth),
                 line);
      p.fillRect(QRect(x, y + DefaultRowHeight, DefaultColWidth, GridLineWidth), line);

      // Only the start of a long text is converted and laid out: a 50 MB cell paints as
      // fast as a short one. The editor draws through the same routine, on the same pixels.
      QString shown;
      table_.forEachInRow(row, col, col,
                          [&](std::int32_t, std::string_view text) { shown = shownText(text); });
      if (!shown.isEmpty()) {
        p.setPen(textColor);
        drawCellText(p, cell, shown);
      }
      if (drawFocus && !header && col == current_.col && row == current_.row) {
        drawFocusRectangle(p, cell, pal.color(QPalette::Highlight));
      }
    };
    for (std::int32_t col = 0; col < firstBodyCol(); ++col) {
      paintCell(col);
    }
    const std::int32_t lastShown = lastVisibleCol();
    for (std::int32_t col = leftCol(); col <= lastShown; ++col) {
      paintCell(col);
    }
  };
  for (std::int32_t row = 0; row < firstBodyRow(); ++row) {
    paintRow(row);
  }
  const std::int32_t lastShown = lastVisibleRow();
  for (std::int32_t row = topRow(); row <= lastShown; ++row) {
    paintRow(row);
  }
}

// --- current cell and selection ----------------------------------------------------------

void StringGrid::moveCurrent(std::int64_t col, std::int64_t row, bool extend) {
  const Cell target = clampToBody(col, row);
  const bool moved = !(target == current_);
  if (moved && editing_) {
    closeEditor();
  }
  const CellRange before = selection();
  current_ = target;
  if (!extend) {
    anchor_ = target;
  }
  ensureVisible(current_);
  if (!(selection() == before)) {
    viewport()->update(visibleRangeRect(before));
    viewport()->update(visibleRangeRect(selection()));
  }
  if (moved) {
    emit currentCellChanged(current_.col, current_.row);
  }
}

void StringGrid::ensureVisible(Cell cell) {
  const auto scrollTo = [](QScrollBar* bar, std::int64_t bodyIndex, std::int64_t fullCount) {
    std::int64_t value = bar->value();
    if (bodyIndex < value) {
      value = bodyIndex;
    } else if (bodyIndex >= value + fullCount) {
      value = bodyIndex - fullCount + 1;
    }
    bar->setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, bar->maximum())));
  };
  scrollTo(horizontalScrollBar(), std::int64_t{cell.col} - firstBodyCol(), fullBodyCols());
  scrollTo(verticalScrollBar(), std::int64_t{cell.row} - firstBodyRow(), fullBodyRows());
}

bool StringGrid::isMovementKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

void StringGrid::handleMovementKey(QKeyEvent* e) {
  const bool extend = (e->modifiers() & Qt::ShiftModifier) != 0;
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  std::int64_t col = current_.col;
  std::int64_t row = current_.row;
  switch (e->key()) {
    case Qt::Key_Up:
      --row;
      break;
    case Qt::Key_Down:
      ++row;
      break;
    case Qt::Key_Left:
      --col;
      break;
    case Qt::Key_Right:
      ++col;
      break;
    case Qt::Key_Home:
      col = firstBodyCol();
      if (ctrl) {
        row = firstBodyRow();
      }
      break;
    case Qt::Key_End:
      col = lastCol();
      if (ctrl) {
        row = lastRow();
      }
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // A page moves the view and the current cell by the rows that fit.
      const std::int64_t page = fullBodyRows() * (e->key() == Qt::Key_PageUp ? -1 : 1);
      row += page;
      QScrollBar* v = verticalScrollBar();
      v->setValue(static_cast<int>(std::clamp<std::int64_t>(v->value() + page, 0, v->maximum())));
      break;
    }
    default:
      return;
  }
  moveCurrent(col, row, extend);
}

void StringGrid::handleTab(bool backwards) {
  if (!options_.tabs) {
    closeEditor();
    QAbstractScrollArea::focusNextPrevChild(!backwards);
    return;
  }
  // Row by row through the body cells, round from the last to the first and back: the focus
  // never leaves the grid by Tab.
  std::int64_t col = current_.col + (backwards ? -1 : 1);
  std::int64_t row = current_.row;
  if (col > lastCol()) {
    col = firstBodyCol();
    row = row + 1 > lastRow() ? firstBodyRow() : row + 1;
  } else if (col < firstBodyCol()) {
    col = lastCol();
    row = row - 1 < firstBodyRow() ? lastRow() : row - 1;
  }
  closeEditor();
  moveCurrent(col, row, false);
  char32_t c = U'\t';
  passHandler(c);
}

void StringGrid::dragTo(QPoint pos, bool autoScrollStep) {
  const std::int64_t col = dragTarget(pos.x(), firstBodyCol() * ColPitch, viewport()->width(),
                                      leftCol(), ColPitch, current_.col, autoScrollStep);
  const std::int64_t row = dragTarget(pos.y(), firstBodyRow() * RowPitch, viewport()->height(),
                                      topRow(), RowPitch, current_.row, autoScrollStep);
  moveCurrent(col, row, true);
}

// --- keyboard ----------------------------------------------------------------------------

bool StringGrid::passHandler(char32_t& c) {
  if (keyPressHandler_) {
    keyPressHandler_(c);
  }
  return c != 0;
}

bool StringGrid::event(QEvent* e) {
  // Tab is the grid's own key: QWidget would otherwise move the focus before keyPressEvent.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (isTabKey(k)) {
      handleTab(isBackwardsTab(k));
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void StringGrid::keyPressEvent(QKeyEvent* e) {
  if (editing_) {
    // A key the editor did not want; the grid has no use for it either.
    e->ignore();
    return;
  }
  const int key = e->key();
  if (isMovementKey(key)) {
    handleMovementKey(e);
    return;
  }
  if (isEnterKey(key)) {
    char32_t c = U'\r';
    if (passHandler(c) && options_.editing) {
      openEditor(EditorStart::SelectAll);
    }
    return;
  }
  if (key == Qt::Key_F2 && e->modifiers() == Qt::NoModifier) {
    if (options_.editing) {
      openEditor(EditorStart::CaretAtEnd);
    }
    return;
  }
  if ((key == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) ||
      (key == Qt::Key_Menu && e->modifiers() == Qt::NoModifier)) {
    // Qt 6.4 makes no context-menu event of Shift+F10, and of the Menu key only on X11, sent
    // before the key itself, which the open menu then takes.
    if (QApplication::activePopupWidget() == nullptr) {
      const QRect cell = cellRect(current_.col, current_.row);
      const QPoint pos = cell.isEmpty() ? viewport()->rect().center() : cell.center();
      QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, pos, viewport()->mapToGlobal(pos),
                                  e->modifiers());
      contextMenuEvent(&menuEvent);
    }
    return;
  }
  if (e->matches(QKeySequence::Copy)) {
    copySelection();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    pasteClipboard();
    return;
  }
  const QString text = e->text();
  if (isShortcut(e) || text.isEmpty()) {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  const char32_t first = text.toUcs4().value(0);
  if (options_.editing && (isPrintable(first) || first == U'\b')) {
    // The character opening the editor is raised there, once, before it is inserted.
    openEditor(EditorStart::SelectAll);
    typeIntoEditor(text);
    return;
  }
  // Characters that open nothing (Escape, or all typing where nothing is edited) still reach
  // the handler.
  for (char32_t c : text.toUcs4()) {
    if (isTypedCharacter(c)) {
      passHandler(c);
    }
  }
}

void StringGrid::inputMethodEvent(QInputMethodEvent* e) {
  // Composed text (an input method, a dead key) while browsing opens the editor like a typed
  // character and is then handed to it.
  if (options_.editing && !editing_ &&
      (!e->commitString().isEmpty() || !e->preeditString().isEmpty())) {
    openEditor(EditorStart::SelectAll);
    QCoreApplication::sendEvent(editor_, e);
    return;
  }
  QAbstractScrollArea::inputMethodEvent(e);
}

QVariant StringGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
    return cellRect(current_.col, current_.row).translated(viewport()->pos());
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

void StringGrid::typeIntoEditor(const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (!isTypedCharacter(c)) {
      continue;
    }
    if (!passHandler(c)) {
      continue;
    }
    if (c == U'\b') {
      editor_->backspace();
    } else if (isPrintable(c)) {
      editor_->insert(QString::fromUcs4(&c, 1).toStdString());
    }
  }
}

bool StringGrid::eventFilter(QObject* watched, QEvent* e) {
  if (watched != editor_ || !editing_) {
    return QAbstractScrollArea::eventFilter(watched, e);
  }
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      const int key = k->key();
      if (isTabKey(k)) {
        handleTab(isBackwardsTab(k));
        return true;
      }
      if (isEnterKey(key)) {
        char32_t c = U'\r';
        if (passHandler(c)) {
          closeEditor();
        }
        return true;
      }
      if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
          key == Qt::Key_PageDown) {
        closeEditor();
        handleMovementKey(k);
        return true;
      }
      if (isShortcut(k)) {
        return false;  // the editor's own: paste, copy, undo, select all ...
      }
      const QList<uint> chars = k->text().toUcs4();
      const bool typed =
          std::any_of(chars.begin(), chars.end(), [](uint c) { return isTypedCharacter(c); });
      if (!typed) {
        return false;  // caret keys, Delete
      }
      typeIntoEditor(k->text());
      return true;
    }
    case QEvent::InputMethod: {
      // Committed composed text is typed text: each character passes the handler, and what
      // the handler leaves is what the editor commits.
      auto* im = static_cast<QInputMethodEvent*>(e);
      if (im->commitString().isEmpty()) {
        return false;
      }
      QString committed;
      for (char32_t c : im->commitString().toUcs4()) {
        if (isPrintable(c) && passHandler(c) && isPrintable(c)) {
          committed += QString::fromUcs4(&c, 1);
        }
      }
      im->setCommitString(committed, im->replacementStart(), im->replacementLength());
      return false;
    }
    case QEvent::FocusOut: {
      // Focus leaving the grid closes the editor; a popup (the editor's context menu), the
      // window losing activation (a message box) or the grid taking the focus back do not.
      const auto reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        return false;
      }
      QWidget* next = QApplication::focusWidget();
      if (next != nullptr && (next == this || isAncestorOf(next))) {
        return false;
      }
      closeEditor();
      return false;
    }
    default:
      return false;
  }
}

// --- cell editor -------------------------------------------------------------------------

void StringGrid::openEditor(EditorStart start) {
  if (editor_ == nullptr || editing_) {
    return;
  }
  ensureVisible(current_);
  // A screen reader announces where the editor opened, as it does for the cell.
  editor_->setAccessibleName(cellPositionText(*this, current_.col, current_.row));
  editor_->setText(table_.cell(current_.col, current_.row));
  editing_ = true;
  if (start == EditorStart::SelectAll) {
    editor_->selectAll();
  } else {
    editor_->end(false);
  }
  placeEditor();
  editor_->show();
  // The grid's focus is the editor's while it is open: focus given to the grid (a click on a
  // header, the window activated again after a message box) lands in the editor.
  setFocusProxy(editor_);
  editor_->setFocus(Qt::OtherFocusReason);
  viewport()->update(visibleRangeRect({current_.col, current_.row, current_.col, current_.row}));
}

void StringGrid::closeEditor() {
  if (!editing_) {
    return;
  }
  editing_ = false;
  // Take the focus back first, or hiding the editor would hand it to the next widget. The
  // window's own record counts, not hasFocus(): in a window that Qt does not think active (no
  // window manager) the editor holds the window's focus without having Qt's, and the keys the
  // X server sends there must reach the grid once the editor is gone.
  const bool editorHeldFocus = editor_->hasFocus() || window()->focusWidget() == editor_;
  setFocusProxy(nullptr);
  if (editorHeldFocus) {
    setFocus(Qt::OtherFocusReason);
  }
  editor_->hide();
  viewport()->update(visibleRangeRect({current_.col, current_.row, current_.col, current_.row}));
}

void StringGrid::placeEditor() {
  if (!editing_) {
    return;
  }
  const QRect r = cellRect(current_.col, current_.row);
  // Scrolled out of view the editor stays open and focused, just off the viewport.
  editor_->setGeometry(r.isEmpty() ? QRect(-2 * DefaultColWidth, -2 * DefaultRowHeight,
                                           DefaultColWidth, DefaultRowHeight)
                                   : r);
}

void StringGrid::editorEdited() {
  if (!editing_) {
    return;
  }
  // The cell follows the editor at every keystroke; the grid's own write does not reload it.
  writingCell_ = true;
  table_.setCell(current_.col, current_.row, editor_->text());
  writingCell_ = false;
}

// --- mouse and focus ---------------------------------------------------------------------

void StringGrid::contextMenuEvent(QContextMenuEvent* e) {
  // Opened with popup(), not exec(): no nested event loop, and it closes like any menu.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("GridContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The shortcuts are shown, not registered: a registered Ctrl+V would take the key from an
  // open cell editor.
  menu->addAction(QStringLiteral("Kopieren\tStrg+C"), this, [this] { copySelection(); });
  if (options_.editing) {
    QAction* paste =
        menu->addAction(QStringLiteral("Einfügen\tStrg+V"), this, [this] { pasteClipboard(); });
    paste->setEnabled(!editing_ && !QGuiApplication::clipboard()->text().isEmpty());
  }
  QPoint pos = e->globalPos();
  if (e->reason() == QContextMenuEvent::Keyboard) {
    const QRect cell = cellRect(current_.col, current_.row);
    if (!cell.isEmpty()) {
      pos = viewport()->mapToGlobal(cell.bottomLeft());
    }
  }
  menu->popup(pos);
  e->accept();
}

void StringGrid::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const std::optional<Cell> hit = posAt(e->position().toPoint());
  if (!hit || !table_.isBodyCell(hit->col, hit->row)) {
    return;  // header cells and the empty area are never current
  }
  if (options_.editing) {
    if (*hit == current_ && !editing_) {
      moveCurrent(hit->col, hit->row, false);
      openEditor(EditorStart::SelectAll);
    } else {
      moveCurrent(hit->col, hit->row, false);
    }
    return;
  }
  // Only a grid without editing selects by the mouse.
  moveCurrent(hit->col, hit->row, (e->modifiers() & Qt::ShiftModifier) != 0);
  dragging_ = true;
  dragPos_ = e->position().toPoint();
  dragTimer_.start(DragScrollIntervalMs, this);
}

void StringGrid::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || (e->buttons() & Qt::LeftButton) == 0) {
    QAbstractScrollArea::mouseMoveEvent(e);
    return;
  }
  dragPos_ = e->position().toPoint();
  dragTo(dragPos_, false);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    dragTimer_.stop();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void StringGrid::timerEvent(QTimerEvent* e) {
  if (e->timerId() == dragTimer_.timerId()) {
    if (!dragging_ || (QApplication::mouseButtons() & Qt::LeftButton) == 0) {
      dragging_ = false;
      dragTimer_.stop();
      return;
    }
    dragTo(dragPos_, true);
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

void StringGrid::wheelEvent(QWheelEvent* e) {
  // One row per notch, moving the current cell; the view follows it.
  wheelRemainder_ += e->angleDelta().y();
  const int steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) {
    moveCurrent(current_.col, std::int64_t{current_.row} - steps, false);
  }
  e->accept();
}

void StringGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update(visibleRangeRect({current_.col, current_.row, current_.col, current_.row}));
}

void StringGrid::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update(visibleRangeRect({current_.col, current_.row, current_.col, current_.row}));
}

}  // namespace gauss
