// How long the real window's event loop stands still during long commands, offscreen: a click
// on Rechne at N = 1000 and 2000, whose solve runs on worker threads inside a nested event
// loop, and a paste of a 2000 x 2000 block into FeldA with Ctrl+V. A 1 ms timer on the
// window's thread notes the largest interval between its ticks; a gap is time in which the
// window could neither repaint nor take the close command (goal: at most 100 ms). The anchor,
// measured in the same run right after each command, is an idle event loop over the same
// duration. Reported per benchmark:
//   max_gap_ms        the longest gap seen during the commands
//   idle_max_gap_ms   the longest gap of the idle loop
//   ratio_to_idle     max_gap_ms / idle_max_gap_ms
//   ratio_to_goal     max_gap_ms / 100 ms (at most 1 is the goal)
// and for the clicks on Rechne the whole command against the elimination alone, measured right
// after each click on the same system and workers:
//   command_ms        from the click to the window idle again, FeldX written and repainted
//   eliminate_ms      eliminate() alone
//   ratio_to_eliminate  command_ms / eliminate_ms (goal at N = 1000: at most 1.5)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/dominant_system.h"
#include "bench/elimination_anchor.h"
#include "solving/commands/solve.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"

namespace gauss {
namespace {

constexpr double GoalMs = 100;

// The largest interval between two ticks of a 1 ms timer, the stretches before the first tick
// and after the last included. The timer must not be the one whose handler runs the command:
// Qt does not call a timer's handler again while it is still inside it.
class GapMeter {
 public:
  GapMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }

  void start() {
    maxGapNs_ = 0;
    clock_.start();
    lastNs_ = 0;
    timer_.start();
  }
  // The longest gap in milliseconds.
  double stop() {
    tick();
    timer_.stop();
    return static_cast<double>(maxGapNs_) / 1e6;
  }
  qint64 elapsedNs() const { return clock_.nsecsElapsed(); }

 private:
  void tick() {
    // An error dialog would wait for a user forever; the progress dialog is not modal.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      qFatal("unexpected modal window: %s", qPrintable(modal->windowTitle()));
    }
    const qint64 now = clock_.nsecsElapsed();
    maxGapNs_ = std::max(maxGapNs_, now - lastNs_);
    lastNs_ = now;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  qint64 maxGapNs_ = 0;
};

// The longest gap of an event loop that has nothing to do for `ns`.
double idleGapMs(GapMeter& meter, qint64 ns) {
  QEventLoop loop;
  QTimer::singleShot(std::max<qint64>(1, ns / 1'000'000), Qt::PreciseTimer, &loop,
                     &QEventLoop::quit);
  meter.start();
  loop.exec();
  return meter.stop();
}

// The commands' gaps and the idle anchor's, over all iterations.
struct Gaps {
  double command = 0;
  double idle = 0;

  void report(benchmark::State& state) const {
    state.counters["max_gap_ms"] = command;
    state.counters["idle_max_gap_ms"] = idle;
    state.counters["ratio_to_idle"] = idle > 0 ? command / idle : 0;
    state.counters["ratio_to_goal"] = command / GoalMs;
  }
};

// The main window as the user sees it, with the German decimal comma.
std::unique_ptr<TGauss> shownWindow() {
  auto window = std::make_unique<TGauss>([] { return QStringLiteral(","); });
  window->showCentred();
  if (!QTest::qWaitForWindowExposed(window.get())) {
    qFatal("the window was not exposed");
  }
  return window;
}

void BM_RechneGap(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::unique_ptr<TGauss> window = shownWindow();
  bench::fillDominantSystem(window->core(), n);
  QWidget* rechne = window->findChild<QWidget*>(QStringLiteral("Rechne"));
  QApplication::processEvents();
  bench::EliminationAnchor anchor(window->core(), n);
  GapMeter meter;
  Gaps gaps;
  double commandSeconds = 0;
  double eliminateSeconds = 0;
  for (auto _ : state) {
    window->core().FeldX.setCell(1, n, "");
    QApplication::processEvents();
    meter.start();
    QTest::mouseClick(rechne, Qt::LeftButton);
    // What the command left to the event loop: the repaint, the accessibility events.
    QApplication::processEvents();
    const qint64 duration = meter.elapsedNs();
    gaps.command = std::max(gaps.command, meter.stop());
    state.PauseTiming();
    commandSeconds += static_cast<double>(duration) / 1e9;
    anchor.load();
    eliminateSeconds += anchor.eliminateSeconds();
    const bool solved = !window->core().FeldX.cell(1, n).empty();
    gaps.idle = std::max(gaps.idle, idleGapMs(meter, duration));
    state.ResumeTiming();
    if (!solved) {
      state.SkipWithError("the system was not solved");
      return;
    }
  }
  gaps.report(state);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["command_ms"] = commandSeconds * 1e3 / iterations;
  state.counters["eliminate_ms"] = eliminateSeconds * 1e3 / iterations;
  state.counters["ratio_to_eliminate"] = commandSeconds / eliminateSeconds;
}
BENCHMARK(BM_RechneGap)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RechneGap)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A block as a spreadsheet copies it: whole numbers of one and two digits, tabs between cells,
// a line break after every row (11.6 MB for 2000 x 2000).
QString blockText(std::int32_t n) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 3);
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      text += std::to_string((r * 7 + c * 3) % 100);
      text += c == n ? '\n' : '\t';
    }
  }
  return QString::fromStdString(text);
}

void BM_PasteGap(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::unique_ptr<TGauss> window = shownWindow();
  window->core().SpinEditN.setText(std::to_string(n));
  const QString text = blockText(n);
  QGuiApplication::clipboard()->setText(text);
  auto* feldA = window->findChild<StringGrid*>(QStringLiteral("FeldA"));
  feldA->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  GapMeter meter;
  Gaps gaps;
  for (auto _ : state) {
    state.PauseTiming();
    window->core().FeldA.setCell(n, n, "");
    feldA->setCurrentCell(1, 1);
    QApplication::processEvents();
    state.ResumeTiming();
    meter.start();
    QTest::keyClick(feldA, Qt::Key_V, Qt::ControlModifier);
    const qint64 duration = meter.elapsedNs();
    gaps.command = std::max(gaps.command, meter.stop());
    state.PauseTiming();
    const bool pasted = !window->core().FeldA.cell(n, n).empty();
    gaps.idle = std::max(gaps.idle, idleGapMs(meter, duration));
    state.ResumeTiming();
    if (!pasted) {
      state.SkipWithError("the block was not pasted");
      return;
    }
  }
  state.counters["text_MB"] = static_cast<double>(text.toUtf8().size()) / 1e6;
  gaps.report(state);
}
BENCHMARK(BM_PasteGap)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gauss
