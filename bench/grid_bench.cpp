// Scrolling a string grid page by page through a long table, repainting every page, offscreen.
// The cost of a page must not depend on the number of rows: compare the per-page figure of
// the 1000-row table with that of the 1000000-row one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstdint>

#include "window/controls/string_grid.h"

namespace gauss {
namespace {

// FeldX's shape: 2 columns, the labels X1..Xn down the header column, 153 x 250 pixels.
struct ScrollFixture {
  explicit ScrollFixture(std::int32_t n) : table(2, n + 1, "X"), grid(table, {}) {
    table.writeRowLabels(n);
    table.setCell(1, n, "1,5");
    grid.setGeometry(0, 0, 153, 250);
    grid.show();
    QApplication::processEvents();
  }

  // One Page Down, painted at once; false when the last row was already current.
  bool pageDown() {
    const int before = grid.currentRow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&grid, &press);
    grid.viewport()->repaint();
    return grid.currentRow() != before;
  }

  TextTable table;
  StringGrid grid;
};

// A whole pass from the first to the last row.
void BM_ScrollThroughByPages(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  ScrollFixture f(n);
  std::int64_t pages = 0;
  for (auto _ : state) {
    f.grid.setCurrentCell(1, 1);
    while (f.pageDown()) {
      ++pages;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["pages"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
  state.counters["page_time"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollThroughByPages)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One page, anywhere in a table of n rows.
void BM_OnePage(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  ScrollFixture f(n);
  f.grid.setCurrentCell(1, n / 2);
  for (auto _ : state) {
    if (!f.pageDown()) {
      f.grid.setCurrentCell(1, 1);
    }
  }
}
BENCHMARK(BM_OnePage)->Arg(1000)->Arg(1000000)->Arg(2147483646)->Unit(benchmark::kMicrosecond);

// The grid's own share of a page: the same scrolling, painted into an image instead of the
// window's backing store, whose flush is the toolkit's cost.
void BM_OnePagePaintOnly(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  ScrollFixture f(n);
  f.grid.setCurrentCell(1, n / 2);
  QImage image(f.grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    const int before = f.grid.currentRow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&f.grid, &press);
    if (f.grid.currentRow() == before) {
      f.grid.setCurrentCell(1, 1);
    }
    f.grid.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_OnePagePaintOnly)
    ->Arg(1000)
    ->Arg(1000000)
    ->Arg(2147483646)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gauss
