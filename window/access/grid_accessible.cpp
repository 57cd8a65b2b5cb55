#include "window/access/grid_accessible.h"

#include <QAccessible>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "window/access/grid_cell_accessible.h"
#include "window/controls/string_grid.h"

namespace gauss {

namespace {

constexpr std::int64_t IntMax = std::numeric_limits<int>::max();

std::int64_t cellKey(std::int32_t col, std::int32_t row) {
  return (std::int64_t{row} << 32) | static_cast<std::uint32_t>(col);
}

// The selection rectangle's extent along one axis, beside the table's lines on that axis.
struct SelectionSpan {
  std::int32_t first;
  std::int32_t last;
  std::int32_t fixed;
  std::int32_t count;

  bool spansBody() const { return first == fixed && last == count - 1; }
};

SelectionSpan selectionSpan(const StringGrid& grid, Qt::Orientation axis) {
  const CellRange s = grid.selection();
  const TextTable& table = grid.table();
  return axis == Qt::Horizontal
             ? SelectionSpan{s.col0, s.col1, table.fixedCols(), table.colCount()}
             : SelectionSpan{s.row0, s.row1, table.fixedRows(), table.rowCount()};
}

// A line along `axis` (a column along the horizontal one, a row along the vertical one) is
// selected whole when the rectangle spans it and every body line across it. Lines are counted
// in body coordinates, as the table reports them.
class WholeLines {
 public:
  WholeLines(const StringGrid& grid, Qt::Orientation axis)
      : along_(selectionSpan(grid, axis)),
        spansAcross_(selectionSpan(grid, axis == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal)
                         .spansBody()) {}

  // At most MaxListedSelection, in order.
  QList<int> list() const {
    QList<int> lines;
    for (std::int64_t i = along_.first;
         spansAcross_ && i <= along_.last && lines.size() < GridAccessible::MaxListedSelection;
         ++i) {
      lines.append(static_cast<int>(i - along_.fixed));
    }
    return lines;
  }

  bool contains(int index) const {
    const std::int64_t line = std::int64_t{index} + along_.fixed;
    return spansAcross_ && along_.first <= line && line <= along_.last;
  }

 private:
  SelectionSpan along_;
  bool spansAcross_;
};

// Forwards the grid's signals and its focus to the interface; destroyed with it, which ends
// the connections.
class Relay : public QObject {
 public:
  explicit Relay(std::function<void()> focusIn) : focusIn_(std::move(focusIn)) {}

 private:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      // Qt announces the grid itself right after its focus-in event; the current cell comes
      // after that, or the reader would land on the table instead of the cell.
      QMetaObject::invokeMethod(
          this, [this] { focusIn_(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }

  std::function<void()> focusIn_;
};

}  // namespace

QString cellPositionText(const StringGrid& grid, std::int32_t col, std::int32_t row) {
  return QStringLiteral("Zeile %1, Spalte %2")
      .arg(std::int64_t{row} - grid.table().fixedRows() + 1)
      .arg(std::int64_t{col} - grid.table().fixedCols() + 1);
}

GridAccessible::GridAccessible(StringGrid* grid)
    : QAccessibleWidget(grid, QAccessible::Table),
      relay_(std::make_unique<Relay>([this] { announceCurrentCell(); })) {
  QObject* relay = relay_.get();
  QObject::connect(grid, &StringGrid::currentCellChanged, relay, [this] { announceCurrentCell(); });
  QObject::connect(grid, &StringGrid::cellsChanged, relay, [this](const CellRange& cells) {
    announceCells(cells.col0, cells.row0, cells.col1, cells.row1);
  });
  QObject::connect(grid, &StringGrid::countsChanged, relay, [this] {
    dropCellsOutsideCounts();
    QAccessibleTableModelChangeEvent event(this->grid(),
                                           QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
  });
  grid->installEventFilter(relay);
  // Made on the grid's first focus event, after its focus-in: the current cell is announced
  // all the same.
  if (grid->hasFocus()) {
    QMetaObject::invokeMethod(
        relay, [this] { announceCurrentCell(); }, Qt::QueuedConnection);
  }
}

GridAccessible::~GridAccessible() {
  relay_.reset();
  if (noCell_ != 0) {
    QAccessible::deleteAccessibleInterface(noCell_);
  }
  for (const auto& [key, cached] : cells_) {
    QAccessible::deleteAccessibleInterface(cached.id);
  }
}

StringGrid* GridAccessible::grid() const {
  return static_cast<StringGrid*>(widget());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) {
    return static_cast<QAccessibleTableInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* GridAccessible::cellInterface(std::int32_t col, std::int32_t row) const {
  const TextTable& table = grid()->table();
  if (col < 0 || row < 0 || col >= table.colCount() || row >= table.rowCount()) {
    return nullptr;
  }
  const std::int64_t key = cellKey(col, row);
  if (const auto it = cells_.find(key); it != cells_.end()) {
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second.id)) {
      uses_.splice(uses_.begin(), uses_, it->second.use);
      return iface;
    }
    // Deleted behind our back (the cache of Qt going down): make it anew.
    uses_.erase(it->second.use);
    cells_.erase(it);
  }
  auto* iface = new GridCellAccessible(grid(), col, row);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
  uses_.push_front(key);
  cells_.emplace(key, Cached{id, uses_.begin()});
  while (cells_.size() > CellCacheSize) {
    dropCell(uses_.back());
  }
  return iface;
}

void GridAccessible::dropCell(std::int64_t key) const {
  const auto it = cells_.find(key);
  if (it == cells_.end()) {
    return;
  }
  const QAccessible::Id id = it->second.id;
  uses_.erase(it->second.use);
  cells_.erase(it);
  QAccessible::deleteAccessibleInterface(id);
}

void GridAccessible::dropCellsOutsideCounts() {
  const TextTable& table = grid()->table();
  std::vector<std::int64_t> gone;
  for (const auto& [key, cached] : cells_) {
    const auto col = static_cast<std::int32_t>(key & 0xFFFFFFFF);
    const auto row = static_cast<std::int32_t>(key >> 32);
    if (col >= table.colCount() || row >= table.rowCount()) {
      gone.push_back(key);
    }
  }
  for (const std::int64_t key : gone) {
    dropCell(key);
  }
}

void GridAccessible::announceCurrentCell() const {
  StringGrid* g = grid();
  if (!g->hasFocus() || g->isEditing()) {
    return;
  }
  if (QAccessibleInterface* cell = cellInterface(g->currentColumn(), g->currentRow())) {
    QAccessibleEvent event(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

void GridAccessible::announceCells(std::int32_t col0, std::int32_t row0, std::int32_t col1,
                                   std::int32_t row1) const {
  // Without a listener on the bus the events go nowhere; a command that writes cell after cell
  // (a solve's solution) pays nothing for them then.
  if (!QAccessible::isActive()) {
    return;
  }
  // Only the cells an assistive technology holds can have been read: the cached ones, however
  // large the changed rectangle.
  std::vector<QAccessible::Id> changed;
  for (const auto& [key, cached] : cells_) {
    const auto col = static_cast<std::int32_t>(key & 0xFFFFFFFF);
    const auto row = static_cast<std::int32_t>(key >> 32);
    if (col0 <= col && col <= col1 && row0 <= row && row <= row1) {
      changed.push_back(cached.id);
    }
  }
  for (const QAccessible::Id id : changed) {
    if (QAccessibleInterface* cell = QAccessible::accessibleInterface(id)) {
      QAccessibleEvent event(cell, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }
  // The part inside the table's body, in body coordinates, for readers that track the table as
  // a whole. A paste reaches beyond the counts and commands write hidden cells: what lies
  // outside is no cell of the table.
  const TextTable& table = grid()->table();
  const std::int32_t firstRow = std::max(row0, table.fixedRows());
  const std::int32_t lastRow = std::min(row1, table.rowCount() - 1);
  const std::int32_t firstCol = std::max(col0, table.fixedCols());
  const std::int32_t lastCol = std::min(col1, table.colCount() - 1);
  if (firstRow > lastRow || firstCol > lastCol) {
    return;
  }
  QAccessibleTableModelChangeEvent event(grid(), QAccessibleTableModelChangeEvent::DataChanged);
  event.setFirstRow(firstRow - table.fixedRows());
  event.setFirstColumn(firstCol - table.fixedCols());
  event.setLastRow(lastRow - table.fixedRows());
  event.setLastColumn(lastCol - table.fixedCols());
  QAccessible::updateAccessibility(&event);
}

// --- children ----------------------------------------------------------------------------

// The children are the cells a reader reaches without a walk over the table: those in view,
// row by row, the header row and column included, then the current cell when it is scrolled out
// of view. So a flat review or a search of the window costs what the view shows, for any
// count, while cellAt() reaches every cell.
struct GridAccessible::ShownCells {
  std::vector<std::int32_t> cols;
  std::vector<std::int32_t> rows;
  std::optional<StringGrid::Cell> current;  // when outside the view

  explicit ShownCells(const StringGrid& grid) {
    grid.columns().forEachVisible([this](std::int32_t c) { cols.push_back(c); });
    grid.rows().forEachVisible([this](std::int32_t r) { rows.push_back(r); });
    const StringGrid::Cell at{grid.currentColumn(), grid.currentRow()};
    if (grid.table().isBodyCell(at.col, at.row) && position(at) < 0) {
      current = at;
    }
  }
  int viewCount() const { return static_cast<int>(cols.size() * rows.size()); }
  int count() const { return viewCount() + (current ? 1 : 0); }
  // The child index of a cell in view, -1 for one outside it.
  int position(StringGrid::Cell cell) const {
    const auto c = std::find(cols.begin(), cols.end(), cell.col);
    const auto r = std::find(rows.begin(), rows.end(), cell.row);
    if (c == cols.end() || r == rows.end()) {
      return -1;
    }
    return static_cast<int>((r - rows.begin()) * std::ssize(cols) + (c - cols.begin()));
  }
};

int GridAccessible::childCount() const {
  return ShownCells(*grid()).count();
}

QAccessibleInterface* GridAccessible::child(int index) const {
  const ShownCells shown(*grid());
  if (index < 0 || index >= shown.count()) {
    return nullptr;
  }
  if (index >= shown.viewCount()) {
    return cellInterface(shown.current->col, shown.current->row);
  }
  const auto across = static_cast<int>(shown.cols.size());
  return cellInterface(shown.cols[static_cast<std::size_t>(index % across)],
                       shown.rows[static_cast<std::size_t>(index / across)]);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
  if (cell == nullptr || cell->grid() != grid() || !cell->isValid()) {
    return -1;
  }
  const ShownCells shown(*grid());
  const StringGrid::Cell at{cell->col(), cell->row()};
  if (const int index = shown.position(at); index >= 0) {
    return index;
  }
  return shown.current && shown.current->col == at.col && shown.current->row == at.row
             ? shown.viewCount()
             : -1;
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
  StringGrid* g = grid();
  const QPoint pos = g->viewport()->mapFromGlobal(QPoint(x, y));
  if (!g->viewport()->rect().contains(pos)) {
    return nullptr;
  }
  const auto cell = g->posAt(pos);
  return cell ? cellInterface(cell->col, cell->row) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
  StringGrid* g = grid();
  if (QWidget* editor = g->cellEditor(); editor != nullptr && editor->hasFocus()) {
    return QAccessible::queryAccessibleInterface(editor);
  }
  if (!g->hasFocus()) {
    return nullptr;
  }
  return cellInterface(g->currentColumn(), g->currentRow());
}

// --- table -------------------------------------------------------------------------------

int GridAccessible::rowCount() const {
  const TextTable& table = grid()->table();
  return table.rowCount() - table.fixedRows();
}

int GridAccessible::columnCount() const {
  const TextTable& table = grid()->table();
  return table.colCount() - table.fixedCols();
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) {
    // Qt's AT-SPI bridge uses what cellAt returns without a check (GetRowColumnExtentsAtIndex
    // even divides a child index by the body's column count), so a null here ends the
    // program. A cell that does not exist answers instead: invalid, with no cell position.
    if (noCell_ == 0) {
      noCell_ = QAccessible::registerAccessibleInterface(new GridCellAccessible(grid(), -1, -1));
    }
    return QAccessible::accessibleInterface(noCell_);
  }
  const TextTable& table = grid()->table();
  return cellInterface(column + table.fixedCols(), row + table.fixedRows());
}

QString GridAccessible::columnDescription(int column) const {
  const TextTable& table = grid()->table();
  if (column < 0 || column >= columnCount() || table.fixedRows() == 0) {
    return {};
  }
  return grid()->cellText(column + table.fixedCols(), 0);
}

QString GridAccessible::rowDescription(int row) const {
  const TextTable& table = grid()->table();
  if (row < 0 || row >= rowCount() || table.fixedCols() == 0) {
    return {};
  }
  return grid()->cellText(0, row + table.fixedRows());
}

// The selection is one rectangle of body cells; the counts below follow from its corners.

int GridAccessible::selectedCellCount() const {
  const CellRange s = grid()->selection();
  const std::int64_t cells =
      (std::int64_t{s.col1} - s.col0 + 1) * (std::int64_t{s.row1} - s.row0 + 1);
  return static_cast<int>(std::min(cells, IntMax));
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
  const CellRange s = grid()->selection();
  QList<QAccessibleInterface*> cells;
  for (std::int64_t r = s.row0; r <= s.row1 && cells.size() < MaxListedSelection; ++r) {
    for (std::int64_t c = s.col0; c <= s.col1 && cells.size() < MaxListedSelection; ++c) {
      if (QAccessibleInterface* cell =
              cellInterface(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r))) {
        cells.append(cell);
      }
    }
  }
  return cells;
}

int GridAccessible::selectedColumnCount() const {
  return static_cast<int>(selectedColumns().size());
}

int GridAccessible::selectedRowCount() const {
  return static_cast<int>(selectedRows().size());
}

QList<int> GridAccessible::selectedColumns() const {
  return WholeLines(*grid(), Qt::Horizontal).list();
}

QList<int> GridAccessible::selectedRows() const {
  return WholeLines(*grid(), Qt::Vertical).list();
}

bool GridAccessible::isColumnSelected(int column) const {
  return WholeLines(*grid(), Qt::Horizontal).contains(column);
}

bool GridAccessible::isRowSelected(int row) const {
  return WholeLines(*grid(), Qt::Vertical).contains(row);
}

}  // namespace gauss
