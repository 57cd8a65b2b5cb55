// What assistive technology (AT-SPI through Qt's accessibility) sees of a StringGrid: a table
// of the body cells, with the header cells as its row and column headers, so that a screen
// reader says "Zeile 2, Spalte 3" and reads the labels. For FeldA of five equations:
//
//   tableInterface()->rowCount() -> 5, columnCount() -> 5
//   cellAt(1, 2)->text(Name)     -> the text of cell [3, 2]
//   cellAt(1, 2) row header      -> cell [0, 2], "2";  column header -> cell [3, 0], "3"
//
// The current cell is the focused child; its moves and every change of a text that an
// assistive technology has asked for are announced (Focus, NameChanged, TableModelChanged).
//
// Cost is bounded by what is asked for, whatever the counts (a table may have 2147483647
// rows): only the cells asked for get an interface, kept in a cache of CellCacheSize entries
// that drops the least recently used (its id is released with
// QAccessible::deleteAccessibleInterface).
//
// The children are what a reader reaches without a walk, as a large spreadsheet's table offers
// them (the table manages its descendants): the cells in view, row by row, the header row and
// column included, then the current cell when it is scrolled out of view. FeldA of 2000
// equations (4,004,001 cells) thus has about 60 children, and a flat review or a search of the
// window costs what the view shows; every cell, its coordinates and its headers stay exact
// through cellAt(), rowCount() and columnCount(). Outside the counts cellAt() gives one invalid
// cell without a table-cell interface, never nullptr, since Qt's AT-SPI bridge does not check.
//
// An empty body cell is named "leer"; an empty header cell (the corner, FeldB's and FeldX's
// header row) has the role of a plain cell and is no cell's header, so nothing reads it as an
// unnamed column header.
//
// The accessibility factory (window/access/accessibility.h) gives every StringGrid this interface.
#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace gauss {

class StringGrid;

// "Zeile 2, Spalte 3": a body cell's position as the table reports it, counted from 1.
QString cellPositionText(const StringGrid& grid, std::int32_t col, std::int32_t row);

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  static constexpr std::size_t CellCacheSize = 512;
  // selectedCells() lists at most this many, in row order.
  static constexpr int MaxListedSelection = 256;

  explicit GridAccessible(StringGrid* grid);
  ~GridAccessible() override;
  GridAccessible(const GridAccessible&) = delete;
  GridAccessible& operator=(const GridAccessible&) = delete;

  StringGrid* grid() const;
  // The interface of cell [col, row] (any cell inside the counts, headers included), created
  // and cached on demand; nullptr outside the counts.
  QAccessibleInterface* cellInterface(std::int32_t col, std::int32_t row) const;
  std::size_t cachedCellCount() const { return cells_.size(); }

  // QAccessibleInterface
  void* interface_cast(QAccessible::InterfaceType t) override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;

  // QAccessibleTableInterface, in body coordinates: row 0 is the first row below the header.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  // The selection is the grid's own (keys and mouse); it is not changed from outside.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  struct Cached {
    QAccessible::Id id = 0;
    std::list<std::int64_t>::iterator use;
  };
  void announceCurrentCell() const;
  void announceCells(std::int32_t col0, std::int32_t row0, std::int32_t col1,
                     std::int32_t row1) const;
  struct ShownCells;
  void dropCellsOutsideCounts();
  void dropCell(std::int64_t key) const;

  mutable std::unordered_map<std::int64_t, Cached> cells_;
  mutable std::list<std::int64_t> uses_;  // most recently asked for first
  mutable QAccessible::Id noCell_ = 0;    // what cellAt gives outside the counts
  std::unique_ptr<QObject> relay_;        // the grid's signals and focus, for as long as we live
};

}  // namespace gauss
