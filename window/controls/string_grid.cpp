// The grid's state and geometry: construction, the current cell and the selection, the
// scroll-bar ranges from the counts and the viewport, and the table's change notifications.
#include "window/controls/string_grid.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <utility>

#include "window/controls/cell_editor.h"

namespace gauss {

StringGrid::StringGrid(TextTable& table, Options options, QWidget* parent)
    : QAbstractScrollArea(parent), table_(table), options_(options) {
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
    // A spreadsheet's block pasted into the editor fills the cells from the editor's on, as
    // with the editor closed, instead of landing whole in one cell.
    editor_->setBlockPaste([this] {
      closeEditor();
      pasteClipboard();
    });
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

// --- geometry ----------------------------------------------------------------------------

GridAxis StringGrid::columns() const {
  return {.fixed = table_.fixedCols(),
          .count = table_.colCount(),
          .scroll = horizontalScrollBar()->value(),
          .extent = viewport()->width(),
          .pitch = ColPitch};
}

GridAxis StringGrid::rows() const {
  return {.fixed = table_.fixedRows(),
          .count = table_.rowCount(),
          .scroll = verticalScrollBar()->value(),
          .extent = viewport()->height(),
          .pitch = RowPitch};
}

QRect StringGrid::cellRect(int col, int row) const {
  const GridAxis across = columns();
  const GridAxis down = rows();
  if (!across.isVisible(col) || !down.isVisible(row)) {
    return {};
  }
  // Visible, so the coordinates lie within a cell of the viewport and fit an int.
  return {static_cast<int>(across.position(col)), static_cast<int>(down.position(row)),
          DefaultColWidth, DefaultRowHeight};
}

std::optional<StringGrid::Cell> StringGrid::posAt(QPoint viewportPos) const {
  const std::optional<std::int32_t> col = columns().at(viewportPos.x());
  const std::optional<std::int32_t> row = rows().at(viewportPos.y());
  if (!col || !row) {
    return std::nullopt;
  }
  return Cell{*col, *row};
}

QRect StringGrid::visibleRangeRect(const CellRange& range) const {
  // A range may reach across the header and the scrolled-away body; only its visible part
  // counts, as one rectangle from the visible header and body parts.
  const GridAxis across = columns();
  const GridAxis down = rows();
  const auto [c0, c1] = across.visibleSpan(range.col0, range.col1);
  const auto [r0, r1] = down.visibleSpan(range.row0, range.row1);
  if (c0 > c1 || r0 > r1) {
    return {};
  }
  const std::int64_t x0 = across.position(c0);
  const std::int64_t y0 = down.position(r0);
  const std::int64_t x1 = across.position(c1) + ColPitch;
  const std::int64_t y1 = down.position(r1) + RowPitch;
  return QRect(QPoint(static_cast<int>(x0), static_cast<int>(y0)),
               QPoint(static_cast<int>(x1 - 1), static_cast<int>(y1 - 1)));
}

void StringGrid::updateCurrentCell() {
  viewport()->update(visibleRangeRect({current_.col, current_.row, current_.col, current_.row}));
}

StringGrid::Cell StringGrid::clampToBody(std::int64_t col, std::int64_t row) const {
  return {columns().clampToBody(col), rows().clampToBody(row)};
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
  // Both axes are measured before either bar changes: a range that shows or hides a bar
  // resizes the viewport, and the pass that follows measures again.
  const GridAxis across = columns();
  const GridAxis down = rows();
  const auto fit = [](QScrollBar* bar, const GridAxis& axis) {
    bar->setSingleStep(1);
    bar->setPageStep(static_cast<int>(axis.pageStep()));
    bar->setRange(0, static_cast<int>(axis.maxScroll()));
  };
  fit(horizontalScrollBar(), across);
  fit(verticalScrollBar(), down);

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
  const auto scrollTo = [](QScrollBar* bar, const GridAxis& axis, std::int64_t index) {
    bar->setValue(
        static_cast<int>(std::clamp<std::int64_t>(axis.scrollShowing(index), 0, bar->maximum())));
  };
  scrollTo(horizontalScrollBar(), columns(), cell.col);
  scrollTo(verticalScrollBar(), rows(), cell.row);
}

}  // namespace gauss
