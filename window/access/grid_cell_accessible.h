// One cell of a grid to assistive technology (window/access/grid_accessible.h makes and caches
// them): a body cell (Cell, with the table-cell interface and a focus action) or a header cell
// (ColumnHeader for row 0, RowHeader for column 0). It has no QObject of its own; it reads the
// grid whenever it is asked, so it never shows a stale text. For FeldA of five equations:
//
//   GridCellAccessible(feldA, 3, 2).text(Name) -> the text of cell [3, 2], "leer" when empty
//   GridCellAccessible(feldA, 0, 2).role()     -> RowHeader, text "2"
//   GridCellAccessible(feldB, 1, 0).role()     -> Cell: FeldB's empty header row names nothing
//   GridCellAccessible(feldA, -1, -1)          -> invalid, still with its table-cell interface
#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace gauss {

class StringGrid;

class GridCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
 public:
  GridCellAccessible(StringGrid* grid, std::int32_t col, std::int32_t row);

  StringGrid* grid() const { return grid_.data(); }
  std::int32_t col() const { return col_; }
  std::int32_t row() const { return row_; }

  // QAccessibleInterface
  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  void* interface_cast(QAccessible::InterfaceType t) override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* parent() const override;
  // The open cell editor is the current cell's one child.
  QAccessibleInterface* child(int index) const override;
  int childCount() const override { return openEditor() != nullptr ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override;
  QString text(QAccessible::Text t) const override;
  // Texts are written by typing into the cell editor, never behind the key-press handler.
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;

  // QAccessibleTableCellInterface
  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override { return headerCell(true); }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return headerCell(false); }
  int columnIndex() const override;
  int rowIndex() const override;
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // QAccessibleActionInterface: focusing a cell makes it current, as a click would, without
  // opening the editor.
  QStringList actionNames() const override { return {setFocusAction()}; }
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  bool isBody() const;
  bool isEmptyText() const;
  bool isCurrent() const;
  QAccessibleInterface* openEditor() const;
  QList<QAccessibleInterface*> headerCell(bool columnHeader) const;

  QPointer<StringGrid> grid_;
  std::int32_t col_;
  std::int32_t row_;
};

}  // namespace gauss
