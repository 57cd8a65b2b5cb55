// The window „Rechenweg“: the way of a solve of the tables as they stand (solving/solve_steps.h,
// told by solving/rechenweg_report.h), beside the main window. It only renders the report: each
// heading a label that assistive technology knows as a heading, each paragraph a label whose
// text can be selected, each table a table with row and column headers.
//
//   Strg+R in the main window, or „Rechenweg …“ in a table's context menu
//     -> the window shows "Rechenweg für 3 Gleichungen", "Spalte 1", ... for the example;
//        FeldX is not touched
//   Strg+R or „Neu berechnen“ in it   -> the tables as they are now
//   Strg+A, then Strg+C               -> the whole report on the clipboard, as text and HTML
//   cells selected in a scheme, Strg+C -> those cells with their headers, tab-separated and as
//                                        an HTML table
//   Escape                            -> closes it; opened again, it has its size and place
//
// Not modal; resizable; it lives as long as the main window, hidden while closed. A system
// too large for a moment (more than SynchronousSolveLimit equations) is worked out on a thread
// of its own, as the solve is: behind the long-work dialog with „Abbrechen“, under a reading
// lease of the state, so that no command and no edit runs meanwhile, the window alive
// throughout.
#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "solving/elimination.h"
#include "solving/gauss_core.h"
#include "solving/rechenweg_report.h"
#include "solving/solve_steps.h"

class QCheckBox;
class QKeyEvent;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace gauss {

// A heading of the report: a label whose text can be selected, known to assistive technology
// as a heading (window/accessibility.cpp); `level` 1..3 as the report gives it.
class RechenwegHeading : public QLabel {
  Q_OBJECT

 public:
  RechenwegHeading(const QString& text, int level, QWidget* parent);
  int level() const { return level_; }

 private:
  int level_;
};

class RechenwegWindow : public QWidget {
  Q_OBJECT

 public:
  // `mainWindow` owns it and is the long-work dialog's parent; `core` holds the tables.
  RechenwegWindow(QWidget* mainWindow, const GaussCore& core);

  // The tables as they are now, then the window shown and brought forward. Raises the
  // command's errors (a system too large for the memory) before anything changes.
  void showForTables();
  // The tables as they are now, in the window as it is.
  void recompute();

  const Report& report() const { return report_; }

  // For tests: above `equations` the work runs on its own thread (SynchronousSolveLimit by
  // default), and `latch` runs on that thread before it starts, with the work's monitor.
  void setSynchronousLimit(std::int32_t equations) { synchronousLimit_ = equations; }
  void setWorkerLatch(std::function<void(const EliminationMonitor&)> latch) {
    latch_ = std::move(latch);
  }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;
  // Whether `e` is one of the window's own keys, and if so what it did.
  bool ownKey(QKeyEvent* e);
  // The steps of the tables as they are now; nullopt when the work was cancelled.
  std::optional<SolveSteps> compute();
  // compute() into the window; false when the work was cancelled and nothing changed.
  bool refresh();
  void render();
  void selectAll();
  void copy();
  QWidget* blockWidget(const ReportBlock& block);

  QWidget* mainWindow_;
  const GaussCore& core_;
  std::int32_t synchronousLimit_;
  std::function<void(const EliminationMonitor&)> latch_;

  QPushButton* recomputeButton_ = nullptr;
  QCheckBox* allDigits_ = nullptr;
  QScrollArea* area_ = nullptr;
  QWidget* content_ = nullptr;

  std::optional<SolveSteps> steps_;
  Report report_;
  // The widget of each block of report_, in order.
  std::vector<QWidget*> blocks_;
  // Strg+A selected everything, and nothing has changed the selection since.
  bool allSelected_ = false;
  bool selectingAll_ = false;
  bool placed_ = false;
};

}  // namespace gauss
