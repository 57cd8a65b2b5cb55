// One axis of the string grid without a widget: which cells show, where they stand, which cell a
// pixel hits, how far the bar scrolls. Columns are 65 pixels apart (64 and a grid line), rows 25;
// the expected values are counted by hand from those pitches.
#include <QtTest>
#include <cstdint>
#include <limits>

#include "window/controls/grid_axis.h"

using gauss::GridAxis;

namespace {

// Checks the index and pixel arithmetic of one grid axis against tables of numbers. Header cells,
// as many as fixed says, stay in place; the body moves by whole cells, so body cell i stands at (i
// - scroll) * pitch and the first one shown is fixed + scroll. Some tests read a whole axis from
// the data row, through addAxisColumns in the data slot and fetchAxis in the test; others use the
// constant Scrolled and vary only an index, a pixel or a range. Tables of the largest 32-bit count
// check that the sums stay in range.
constexpr int MaxCount = std::numeric_limits<std::int32_t>::max();
constexpr int ColPitch = 65;
constexpr int RowPitch = 25;

// Data slots call this before adding columns of their own, because rows are streamed in column
// order: the five axis values first, then what is expected.
void addAxisColumns() {
  QTest::addColumn<int>("fixed");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("scroll");
  QTest::addColumn<int>("extent");
  QTest::addColumn<int>("pitch");
}

// QFETCH looks values up by name in the current data row, so this works only in a test whose data
// slot called addAxisColumns.
GridAxis fetchAxis() {
  QFETCH(int, fixed);
  QFETCH(int, count);
  QFETCH(int, scroll);
  QFETCH(int, extent);
  QFETCH(int, pitch);
  return {.fixed = fixed, .count = count, .scroll = scroll, .extent = extent, .pitch = pitch};
}

// FeldA's columns for N = 10 in a viewport 361 pixels wide, scrolled by 2: columns 3 to 6
// show whole, 7 in part.
constexpr GridAxis Scrolled{.fixed = 1, .count = 11, .scroll = 2, .extent = 361, .pitch = 65};

}  // namespace

class GridAxisTest : public QObject {
  Q_OBJECT

 private slots:
  void visibleCells_data() {
    addAxisColumns();
    QTest::addColumn<int>("first");
    QTest::addColumn<qint64>("fully");
    QTest::addColumn<int>("last");
    // The header takes 65 of the 361 pixels; the other 296 hold 4 whole columns and part of a
    // fifth, so the last one shown is 5.
    QTest::newRow("FeldA N=5") << 1 << 6 << 0 << 361 << ColPitch << 1 << qint64{4} << 5;
    QTest::newRow("FeldA N=10 scrolled by 2")
        << 1 << 11 << 2 << 361 << ColPitch << 3 << qint64{4} << 7;
    // Behind the header are 196 pixels, 3 * 65 + 1, so column 4 gets one of them; with one pixel
    // less, as in the next row, the last is 3.
    QTest::newRow("last cell one pixel in view")
        << 1 << 100 << 0 << 261 << ColPitch << 1 << qint64{3} << 4;
    QTest::newRow("cells end at the edge")
        << 1 << 100 << 0 << 260 << ColPitch << 1 << qint64{3} << 3;
    // Paging still moves by one, and no body cell is drawn.
    QTest::newRow("viewport narrower than the header")
        << 1 << 100 << 0 << 40 << ColPitch << 1 << qint64{1} << 0;
    // The whole-cell count says how many would fit, 1000 / 65 = 15, and is not cut to the 3 that
    // exist; the last visible index is.
    QTest::newRow("no header") << 0 << 3 << 0 << 1000 << ColPitch << 0 << qint64{15} << 2;
    // Scrolled to the end of the largest table: nothing overflows on the way.
    QTest::newRow("2147483647 rows at the end") << 1 << MaxCount << MaxCount - 10 << 250 << RowPitch
                                                << MaxCount - 9 << qint64{9} << MaxCount - 1;
  }
  void visibleCells() {
    const GridAxis axis = fetchAxis();
    QFETCH(int, first);
    QFETCH(qint64, fully);
    QFETCH(int, last);
    QCOMPARE(axis.firstVisible(), first);
    QCOMPARE(axis.fullyVisible(), fully);
    QCOMPARE(axis.lastVisible(), last);
  }

  // What gets painted: the header cells, then the body from the scroll position on.
  void cellsInView() {
    const auto visited = [](const GridAxis& axis) {
      QList<int> cells;
      // Indices are collected in the order of the calls, so the lists below fix the order as well
      // as the choice.
      axis.forEachVisible([&](std::int32_t i) { cells << i; });
      return cells;
    };
    QCOMPARE(visited(Scrolled), QList<int>({0, 3, 4, 5, 6, 7}));
    QCOMPARE(visited({.fixed = 1, .count = 100, .extent = 40, .pitch = ColPitch}), QList<int>{0});
    QCOMPARE(visited({.fixed = 0, .count = 3, .extent = 1000, .pitch = ColPitch}),
             QList<int>({0, 1, 2}));
    QCOMPARE(visited({.fixed = 1, .count = 1, .extent = 361, .pitch = ColPitch}), QList<int>{0});
  }

  void visibility_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("visible");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0 (header)") << 0 << true;
    QTest::newRow("1 (scrolled away)") << 1 << false;
    QTest::newRow("3 (first shown)") << 3 << true;
    QTest::newRow("7 (partly shown)") << 7 << true;
    QTest::newRow("8 (past the viewport)") << 8 << false;
    QTest::newRow("11 (past the table)") << 11 << false;
  }
  void visibility() {
    QFETCH(int, index);
    QFETCH(bool, visible);
    QCOMPARE(Scrolled.isVisible(index), visible);
  }

  void positions_data() {
    addAxisColumns();
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("position");
    QTest::newRow("header") << 1 << 11 << 2 << 361 << ColPitch << 0 << qint64{0};
    QTest::newRow("first shown body cell") << 1 << 11 << 2 << 361 << ColPitch << 3 << qint64{65};
    QTest::newRow("scrolled away") << 1 << 11 << 2 << 361 << ColPitch << 1 << qint64{-65};
    // Header cells ignore the scroll of 5 and stand at index * pitch.
    QTest::newRow("second header row") << 2 << 11 << 5 << 361 << RowPitch << 1 << qint64{25};
    // 2147483645 rows below the first body row: past what an int holds.
    QTest::newRow("last of 2147483647 rows")
        << 1 << MaxCount << 0 << 250 << RowPitch << MaxCount - 1 << qint64{53'687'091'150};
  }
  void positions() {
    const GridAxis axis = fetchAxis();
    QFETCH(int, index);
    QFETCH(qint64, position);
    QCOMPARE(axis.position(index), position);
  }

  void hits_data() {
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("index");  // -1: no cell
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("64 (the header's grid line)") << 64 << 0;
    QTest::newRow("65") << 65 << 3;
    QTest::newRow("300") << 300 << 6;
    QTest::newRow("360 (last pixel in view)") << 360 << 7;
    // The hit test does not stop at the viewport's edge at 361: 584 / 65 is 8, and the scroll of 2
    // makes it column 10. One pixel further would be column 11, which the table does not have.
    QTest::newRow("584 (column 10's grid line)") << 584 << 10;
    QTest::newRow("585 (past column 10)") << 585 << -1;
  }
  void hits() {
    QFETCH(int, pixel);
    QFETCH(int, index);
    const std::optional<std::int32_t> hit = Scrolled.at(pixel);
    QCOMPARE(hit.value_or(-1), index);
  }

  // Every visible cell's own pixels hit it, its first and its last (the grid line after it).
  void hitsInvertPositions() {
    for (const GridAxis& axis :
         {Scrolled, GridAxis{.fixed = 0, .count = 3, .extent = 1000, .pitch = ColPitch},
          GridAxis{.fixed = 1,
          .count = MaxCount,
          .scroll = MaxCount - 10,
          .extent = 250,
          .pitch = RowPitch}}) {
      // A failed QCOMPARE returns from this lambda only; the failure is recorded for the test, and
      // the loops go on to the next cell.
      const auto check = [&](std::int32_t i) {
        const std::int64_t edge = axis.position(i);
        QCOMPARE(axis.at(edge).value_or(-1), i);
        QCOMPARE(axis.at(edge + axis.pitch - 1).value_or(-1), i);
      };
      for (std::int32_t i = 0; i < axis.fixed; ++i) {
        check(i);
      }
      for (std::int32_t i = axis.firstVisible(); i <= axis.lastVisible(); ++i) {
        check(i);
        if (i == axis.last()) {
          break;  // the next index would overflow at 2147483647 rows
        }
      }
    }
  }

  void visibleSpans_data() {
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("first");  // first > last: nothing shows
    QTest::addColumn<int>("last");
    QTest::newRow("header and scrolled-away body") << 0 << 2 << 0 << 0;
    // The span gives its two ends and not the gap: columns 1 and 2 lie between 0 and 4 but are
    // scrolled away.
    QTest::newRow("header through shown body") << 0 << 4 << 0 << 4;
    QTest::newRow("scrolled away only") << 1 << 2 << 1 << 0;
    QTest::newRow("past the viewport only") << 8 << 10 << 1 << 0;
    QTest::newRow("across the whole view") << 2 << 9 << 3 << 7;
    QTest::newRow("one shown cell") << 5 << 5 << 5 << 5;
  }
  void visibleSpans() {
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(int, first);
    QFETCH(int, last);
    const auto [a, b] = Scrolled.visibleSpan(lo, hi);
    if (first > last) {
      QVERIFY2(a > b, qPrintable(QStringLiteral("%1..%2 shows").arg(a).arg(b)));
    } else {
      QCOMPARE(a, first);
      QCOMPARE(b, last);
    }
  }

  void scrollingACellIntoView_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("scroll");
    QTest::newRow("2 (above the view)") << 2 << qint64{1};
    QTest::newRow("3 (first shown)") << 3 << qint64{2};
    QTest::newRow("6 (last shown whole)") << 6 << qint64{2};
    // The view moves just far enough: four whole columns fit, so column 7 becomes the last of 4 to
    // 7, which is a scroll of 3.
    QTest::newRow("7 (partly shown)") << 7 << qint64{3};
    QTest::newRow("10 (far below)") << 10 << qint64{6};
  }
  void scrollingACellIntoView() {
    QFETCH(int, index);
    QFETCH(qint64, scroll);
    QCOMPARE(Scrolled.scrollShowing(index), scroll);
  }

  void scrollRanges_data() {
    addAxisColumns();
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("page");
    // The maximum is the body less the cells that fit whole, 10 - 4 = 6, so the last column can
    // come fully into view.
    QTest::newRow("FeldA N=10") << 1 << 11 << 0 << 361 << ColPitch << qint64{6} << qint64{4};
    // Two body cells stand in a view with room for four: the maximum stays at 0 rather than going
    // negative, and the page is cut to 2.
    QTest::newRow("body shorter than the view")
        << 1 << 3 << 0 << 361 << ColPitch << qint64{0} << qint64{2};
    QTest::newRow("no body") << 1 << 1 << 0 << 361 << ColPitch << qint64{0} << qint64{0};
    QTest::newRow("2147483647 rows")
        << 1 << MaxCount << 0 << 250 << RowPitch << qint64{MaxCount - 10} << qint64{9};
  }
  void scrollRanges() {
    const GridAxis axis = fetchAxis();
    QFETCH(qint64, maximum);
    QFETCH(qint64, page);
    QCOMPARE(axis.maxScroll(), maximum);
    QCOMPARE(axis.pageStep(), page);
  }

  void dragTargets_data() {
    QTest::addColumn<int>("pointer");
    QTest::addColumn<bool>("autoScrollStep");
    QTest::addColumn<qint64>("target");  // with column 5 current
    QTest::newRow("in the body") << 100 << false << qint64{3};
    QTest::newRow("in the body, auto-scroll step") << 200 << true << qint64{5};
    QTest::newRow("over the header") << 10 << false << qint64{5};
    QTest::newRow("over the header, auto-scroll step") << 10 << true << qint64{4};
    // Pixel 361 is the first outside the view. The hit test alone would give column 7 here, but a
    // drag keeps the current column until an auto-scroll step moves it by one.
    QTest::newRow("past the viewport") << 361 << false << qint64{5};
    QTest::newRow("past the viewport, auto-scroll step") << 400 << true << qint64{6};
  }
  void dragTargets() {
    QFETCH(int, pointer);
    QFETCH(bool, autoScrollStep);
    QFETCH(qint64, target);
    QCOMPARE(Scrolled.dragTarget(pointer, 5, autoScrollStep), target);
  }

  void clampingToTheBody() {
    QCOMPARE(Scrolled.clampToBody(-5), 1);
    QCOMPARE(Scrolled.clampToBody(0), 1);
    QCOMPARE(Scrolled.clampToBody(5), 5);
    // The sum is made in 64 bits, as one more than MaxCount overflows an int; the result is the
    // last index, 10.
    QCOMPARE(Scrolled.clampToBody(std::int64_t{MaxCount} + 1), 10);
  }
};

QTEST_APPLESS_MAIN(GridAxisTest)
#include "grid_axis_test.moc"
