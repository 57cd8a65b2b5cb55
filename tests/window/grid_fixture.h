// Tables shaped like the main window's, the grids' options and the input helpers the widget
// tests share.
//
//   coefficientTable()          -> 6 x 6, "1".."5" across row 0 and down column 0 (FeldA, N = 5)
//   vectorTable("X", 3)         -> 2 x 4, "X1".."X3" down column 0 (FeldX, N = 3)
//   cellCentre(1, 2)            -> (97, 62): body cell [1, 2] of a grid scrolled to its origin
//   press(Qt::Key_C, Qt::ControlModifier)   // to the widget with the keyboard focus
#pragma once

#include <QPoint>
#include <QWidget>
#include <QtTest>
#include <cstdint>
#include <limits>

#include "window/string_grid.h"

namespace gauss::testing {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

// FeldA for five equations: 6 x 6, labels 1..5 across row 0 and down column 0.
inline TextTable coefficientTable() {
  TextTable t(6, 6);
  t.writeColumnLabels(5);
  t.writeRowLabels(5);
  return t;
}

// FeldB or FeldX for `n` equations: 2 columns, labels prefix1..prefixN down column 0.
inline TextTable vectorTable(const char* prefix, std::int32_t n = 5) {
  TextTable t(2, n + 1, prefix);
  t.writeRowLabels(n);
  return t;
}

constexpr StringGrid::Options FeldAOptions{.editing = true, .tabs = true};
constexpr StringGrid::Options FeldBOptions{.editing = true, .horizontalScrollBar = false};
constexpr StringGrid::Options FeldXOptions{.horizontalScrollBar = false};

// The centre of body or header cell [col, row] in the grid's viewport, with the grid scrolled
// to its origin: 64 x 24 cells and 1-pixel lines.
inline QPoint cellCentre(int col, int row) {
  return {col * (StringGrid::DefaultColWidth + StringGrid::GridLineWidth) +
              StringGrid::DefaultColWidth / 2,
          row * (StringGrid::DefaultRowHeight + StringGrid::GridLineWidth) +
              StringGrid::DefaultRowHeight / 2};
}

// Keys go where the user's keys go: to the widget that has the keyboard focus.
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

}  // namespace gauss::testing
