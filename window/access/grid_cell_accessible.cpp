#include "window/access/grid_cell_accessible.h"

#include <QWidget>
#include <QWindow>
#include <string_view>

#include "window/access/grid_accessible.h"
#include "window/controls/cell_editor_text.h"
#include "window/controls/cell_painting.h"
#include "window/controls/string_grid.h"

namespace gauss {

GridCellAccessible::GridCellAccessible(StringGrid* grid, std::int32_t col, std::int32_t row)
    : grid_(grid), col_(col), row_(row) {}

bool GridCellAccessible::isValid() const {
  return grid_ && col_ >= 0 && row_ >= 0 && col_ < grid_->table().colCount() &&
         row_ < grid_->table().rowCount();
}

QWindow* GridCellAccessible::window() const {
  return grid_ ? grid_->window()->windowHandle() : nullptr;
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType t) {
  // The stand-in for a cell outside the table keeps its cell interface too: the bridge asks
  // it for selection and extents without checking (it answers not selected, at -1, -1).
  if (t == QAccessible::TableCellInterface && (isBody() || !isValid())) {
    return static_cast<QAccessibleTableCellInterface*>(this);
  }
  if (t == QAccessible::ActionInterface && isBody()) {
    return static_cast<QAccessibleActionInterface*>(this);
  }
  return nullptr;
}

QAccessibleInterface* GridCellAccessible::childAt(int x, int y) const {
  QAccessibleInterface* editor = openEditor();
  return editor != nullptr && editor->rect().contains(x, y) ? editor : nullptr;
}

QAccessibleInterface* GridCellAccessible::parent() const {
  return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
}

QAccessibleInterface* GridCellAccessible::child(int index) const {
  return index == 0 ? openEditor() : nullptr;
}

int GridCellAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return child != nullptr && child == openEditor() ? 0 : -1;
}

QString GridCellAccessible::text(QAccessible::Text t) const {
  if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) {
    return {};
  }
  // No more of the text than a cell can show: a screen reader asks for the name of every
  // cell it passes, and a cell may hold megabytes. The open editor gives the whole text.
  QString name;
  grid_->table().forEachInRow(row_, col_, col_, [&](std::int32_t, std::string_view text) {
    name = toQString(text.substr(0, cutAtCharacter(text, MaxLaidOutBytes)));
  });
  // An empty body cell is read as such, not as silence; an empty header cell is no header.
  if (name.isEmpty() && t == QAccessible::Name && isBody()) {
    return QStringLiteral("leer");
  }
  return name;
}

QRect GridCellAccessible::rect() const {
  if (!isValid()) {
    return {};
  }
  const QRect r = grid_->cellRect(col_, row_);
  return r.isEmpty() ? QRect() : QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role GridCellAccessible::role() const {
  // The empty corner and the never written header row of FeldB and FeldX name nothing: a
  // header role would have them read as "column header" with no name.
  if (isBody() || !isValid() || isEmptyText()) {
    return QAccessible::Cell;
  }
  return row_ < grid_->table().fixedRows() ? QAccessible::ColumnHeader : QAccessible::RowHeader;
}

QAccessible::State GridCellAccessible::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  if (grid_->cellRect(col_, row_).isEmpty()) {
    s.invisible = true;
    s.offscreen = true;
  }
  if (!isBody()) {
    s.readOnly = true;
    return s;
  }
  s.focusable = true;
  s.selectable = true;
  s.selected = isSelected();
  s.focused = isCurrent() && grid_->hasFocus() && !grid_->isEditing();
  s.readOnly = !grid_->acceptsPaste();
  s.editable = grid_->acceptsPaste();
  return s;
}

bool GridCellAccessible::isSelected() const {
  return isValid() && grid_->selection().contains(col_, row_);
}

int GridCellAccessible::columnIndex() const {
  return isValid() ? col_ - grid_->table().fixedCols() : -1;
}

int GridCellAccessible::rowIndex() const {
  return isValid() ? row_ - grid_->table().fixedRows() : -1;
}

void GridCellAccessible::doAction(const QString& name) {
  if (name == setFocusAction() && isValid()) {
    grid_->setFocus(Qt::OtherFocusReason);
    grid_->setCurrentCell(col_, row_);
  }
}

bool GridCellAccessible::isBody() const {
  return grid_ && grid_->table().isBodyCell(col_, row_);
}

bool GridCellAccessible::isEmptyText() const {
  bool empty = true;
  grid_->table().forEachInRow(row_, col_, col_,
                              [&](std::int32_t, std::string_view text) { empty = text.empty(); });
  return empty;
}

bool GridCellAccessible::isCurrent() const {
  return grid_->currentColumn() == col_ && grid_->currentRow() == row_;
}

QAccessibleInterface* GridCellAccessible::openEditor() const {
  if (!grid_ || !isCurrent() || grid_->cellEditor() == nullptr) {
    return nullptr;
  }
  return QAccessible::queryAccessibleInterface(grid_->cellEditor());
}

QList<QAccessibleInterface*> GridCellAccessible::headerCell(bool columnHeader) const {
  if (!isValid() || (columnHeader ? grid_->table().fixedRows() : grid_->table().fixedCols()) == 0) {
    return {};
  }
  auto* table = static_cast<GridAccessible*>(parent());
  // An assistive technology reaches a cell by its id, which does not count as a use: were
  // this cell the least recently used, making its header would drop this very cell.
  table->cellInterface(col_, row_);
  QAccessibleInterface* header =
      columnHeader ? table->cellInterface(col_, 0) : table->cellInterface(0, row_);
  return header != nullptr && header->role() != QAccessible::Cell
             ? QList<QAccessibleInterface*>{header}
             : QList<QAccessibleInterface*>{};
}

}  // namespace gauss
