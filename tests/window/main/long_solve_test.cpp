// A solve too large for the click, through the window: the same texts as a solve on one
// thread, errors shown as from the click, and a cancel or the end of the program leaving FeldX
// as it was, with no worker left running.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <string>

#include "solving/commands/solve.h"
#include "solving/document/state_lease.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/solving/refused_threads.h"
#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "tests/window/solve_latch.h"
#include "window/access/announcer.h"
#include "window/base/error_display.h"
#include "window/base/long_operation.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"

using namespace gauss;
using gauss::testing::ModalWatcher;
using gauss::testing::SeenModal;
using gauss::testing::SilentDialog;
using gauss::testing::SolveLatch;

namespace {

// The first equations solved inside the threaded path.
constexpr std::int32_t LargeN = SynchronousSolveLimit + 20;

// A well-conditioned system with decimal entries that round: the diagonal outweighs its row.
void fill(GaussCore& core, std::int32_t n) {
  core.SpinEditN.setText(std::to_string(n));
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t c = 1; c <= n; ++c) {
      const int digit = (r * 7 + c * 3) % 10;
      core.FeldA.setCell(c, r,
                         r == c ? std::to_string(2 * n) + ",5"
                                : (digit % 2 == 0 ? "-0," : "0,") + std::to_string(digit) + "3");
    }
    core.FeldB.setCell(1, r, std::to_string(r % 13) + ",25");
  }
}

}  // namespace

class LongSolveTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  GaussCore& core() { return window->core(); }
  void clickRechne() { QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton); }
  void markSolution(std::int32_t n) {
    for (std::int32_t r = 1; r <= n; ++r) {
      core().FeldX.setCell(1, r, "alt" + std::to_string(r));
    }
  }
  bool solutionIsMarked(std::int32_t n) {
    for (std::int32_t r = 1; r <= n; ++r) {
      if (core().FeldX.cell(1, r) != "alt" + std::to_string(r)) {
        return false;
      }
    }
    return true;
  }

 private slots:
  void initTestCase() { setApplicationTitle(); }

  void init() { open(); }
  void cleanup() { close(); }

  void largeSystemShowsTheTextsOfASolveOnOneThread_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click on Rechne") << false;
    QTest::newRow("Ctrl+Return in an open cell editor") << true;
  }
  void largeSystemShowsTheTextsOfASolveOnOneThread() {
    QFETCH(bool, byKey);
    QVERIFY(!solvesInsideClick(LargeN));
    fill(core(), LargeN);
    QSignalSpy said(control<Announcer>("Announcer"), &Announcer::announced);
    if (byKey) {
      // The key clicks Rechne: the same long command, the editor left open.
      grid("FeldB")->setFocus();
      QTest::keyClick(grid("FeldB"), Qt::Key_F2);
      QTest::keyClick(grid("FeldB")->cellEditor(), Qt::Key_Return, Qt::ControlModifier);
      QTRY_VERIFY_WITH_TIMEOUT(!core().FeldX.cell(1, 1).empty(), 60000);
      QVERIFY(grid("FeldB")->isEditing());
    } else {
      clickRechne();
    }
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(),
             QStringLiteral("Lösung für %1 Gleichungen berechnet").arg(LargeN));

    SilentDialog silent;
    GaussCore reference(silent);
    reference.decimalSeparator().set(',');
    reference.FormCreate(nullptr);
    fill(reference, LargeN);
    SolveJob job = reference.beginSolve().value();
    EliminationMonitor monitor;
    job.compute(monitor, 1);
    reference.endSolve(job);
    for (std::int32_t r = 1; r <= LargeN; ++r) {
      QCOMPARE(core().FeldX.cell(1, r), reference.FeldX.cell(1, r));
    }
    QVERIFY(core().FeldX.cell(1, 1) != "");
  }

  void errorsReachTheUserAsFromTheClick_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowsWritten");
    QTest::newRow("conversion error") << QString() << "'x' ist kein gültiger Gleitkommawert." << 0;
    QTest::newRow("keine Lösung") << "Fehler"
                                  << "keine Lösung!" << 0;
    QTest::newRow("rounding fault after four rows")
        << QString() << "Ungültige Gleitkommaoperation." << 4;
  }
  void errorsReachTheUserAsFromTheClick() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, rowsWritten);
    // The identity with x = b, and one fault.
    core().SpinEditN.setText(std::to_string(LargeN));
    for (std::int32_t r = 1; r <= LargeN; ++r) {
      for (std::int32_t c = 1; c <= LargeN; ++c) {
        core().FeldA.setCell(c, r, r == c ? "1" : "0");
      }
      core().FeldB.setCell(1, r, std::to_string(r));
    }
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    if (row == QLatin1String("conversion error")) {
      core().FeldA.setCell(7, 200, "x");
    } else if (row == QLatin1String("keine Lösung")) {
      core().FeldA.setCell(150, 150, "0");
    } else {
      core().FeldB.setCell(1, 5, "1E15");
    }
    markSolution(LargeN);
    ModalWatcher expected;
    clickRechne();
    const QList<SeenModal> seen = expected.take();
    QCOMPARE(seen.size(), 1);
    if (!caption.isEmpty()) {
      QCOMPARE(seen[0].caption, caption);
    }
    QCOMPARE(seen[0].text, text);
    for (std::int32_t r = 1; r <= rowsWritten; ++r) {
      QCOMPARE(core().FeldX.cell(1, r), std::to_string(r));
    }
    for (std::int32_t r = rowsWritten + 1; r <= LargeN; ++r) {
      QCOMPARE(core().FeldX.cell(1, r), "alt" + std::to_string(r));
    }
  }

  // Where the system gives no thread for the work beside the window, the solve is refused as
  // when its arrays do not fit, before anything of FeldX changes.
  void aLongSolveWithoutAThreadIsRefusedForMemory() {
    fill(core(), LargeN);
    markSolution(LargeN);
    ModalWatcher expected;
    {
      const gauss::testing::RefusedThreads refused(0);
      clickRechne();
    }
    const QList<SeenModal> seen = expected.take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text,
             QStringLiteral("Zu wenig Arbeitsspeicher für %1 Gleichungen.").arg(LargeN));
    QVERIFY(solutionIsMarked(LargeN));
    QVERIFY(StateLease::writesAllowed());
  }

  void abbrechenEndsTheCommandWithFeldXUnchanged() {
    fill(core(), LargeN);
    markSolution(LargeN);
    // The work waits until the test has cancelled it, however fast the machine solves.
    SolveLatch latch;
    bool shown = false;
    bool heldAtCancel = false;
    QString label;
    QString button;
    int maximum = 0;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    QSignalSpy rechneClicked(control<QAbstractButton>("Rechne"), &QAbstractButton::clicked);
    QSignalSpy beispielClicked(control<QAbstractButton>("Beispiel"), &QAbstractButton::clicked);
    // An editor open on FeldA [1, 1]: the click on Rechne leaves it open.
    StringGrid* feldA = grid("FeldA");
    feldA->setFocus();
    QTest::keyClick(feldA, Qt::Key_F2);
    QVERIFY(feldA->cellEditor() != nullptr);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* dialog = window->findChild<QWidget*>(QStringLiteral("LongOperationDialog"));
      if (dialog == nullptr || !dialog->isVisible()) {
        return;
      }
      if (!shown) {
        shown = true;
        shownAfter = clock.elapsed();
        label = dialog->findChild<QLabel*>(QStringLiteral("LongOperationLabel"))->text();
        maximum =
            dialog->findChild<QProgressBar*>(QStringLiteral("LongOperationProgress"))->maximum();
        // Assistive technology presses the buttons without input events (each click arrives
        // 100 ms after the press): neither may start a command now. A second solve would
        // resize the arrays the workers use, the example would write the table they read.
        for (const char* name : {"Rechne", "Beispiel"}) {
          QAccessibleInterface* accessible =
              QAccessible::queryAccessibleInterface(control<QWidget>(name));
          accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // Nor may it write the open cell editor or set N.
        QAccessible::queryAccessibleInterface(feldA->cellEditor())
            ->editableTextInterface()
            ->insertText(0, QStringLiteral("9"));
        QAccessible::queryAccessibleInterface(control<QWidget>("SpinEditN"))
            ->valueInterface()
            ->setCurrentValue(4);
        return;
      }
      // The presses' clicks have arrived and been refused; only then is the command cancelled.
      if (rechneClicked.isEmpty() || beispielClicked.isEmpty()) {
        return;
      }
      heldAtCancel = latch.reached() && StateLease::heldByCommand();
      auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("LongOperationCancel"));
      button = cancel->text();
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QSignalSpy said(control<Announcer>("Announcer"), &Announcer::announced);
    poll.start();
    clock.start();
    clickRechne();
    poll.stop();
    // The cancel is said, once; no solution is.
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(), QStringLiteral("Lösen abgebrochen"));
    QVERIFY(shown);
    // The dialog waits half a second; a slow or busy machine shows it later, never earlier (its
    // timer is precise, and the clock starts before the click).
    QVERIFY2(shownAfter >= LongOperationDialogDelayMs, qPrintable(QString::number(shownAfter)));
    QCOMPARE(label, QStringLiteral("Gleichungssystem wird gelöst …"));
    QCOMPARE(button, QStringLiteral("Abbrechen"));
    QVERIFY(heldAtCancel);
    QCOMPARE(maximum, SolveProgressSteps);
    QVERIFY(solutionIsMarked(LargeN));
    QCOMPARE(core().n(), LargeN);
    QCOMPARE(core().FeldA.cell(1, 1), std::to_string(2 * LargeN) + ",5");
    QVERIFY(feldA->cellEditor() != nullptr);
    QVERIFY(window->findChild<QWidget*>(QStringLiteral("LongOperationDialog")) == nullptr);
    QVERIFY(window->isEnabled());
  }

  void closingTheWindowDuringASolveEndsTheCommand() {
    fill(core(), LargeN);
    markSolution(LargeN);
    SolveLatch latch;
    bool workerWasRunning = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
      // The close lands while the worker is held in the middle of the command.
      if (latch.reached()) {
        poll.stop();
        workerWasRunning = StateLease::heldByCommand();
        window->close();
      }
    });
    poll.start();
    clickRechne();
    QVERIFY(workerWasRunning);
    // The command has returned after its worker ended, giving the state back. Nothing was
    // written and nothing shown.
    QVERIFY(!StateLease::heldByCommand());
    QVERIFY(solutionIsMarked(LargeN));
    QVERIFY(!window->isVisible());
  }

  // A small system with a cell of many digits runs beside the window, as a large one does: a
  // timer due at once fires while the solve holds the window, not after the click.
  void aSmallSystemWithALongNumberIsSolvedBesideTheWindow() {
    fill(core(), 2);
    core().FeldA.setCell(1, 1, std::string(SynchronousSolveTextBytes, '0') + "4");
    bool heldWhileSolving = false;
    QTimer::singleShot(0, window.get(), [&] { heldWhileSolving = StateLease::heldByCommand(); });
    clickRechne();
    QVERIFY(heldWhileSolving);
    QCOMPARE(core().FeldX.cell(1, 1).empty(), false);
    QVERIFY(core().solutionWritten());

    // Short texts of the same system: inside the click.
    core().FeldA.setCell(1, 1, "4");
    heldWhileSolving = false;
    bool fired = false;
    QTimer::singleShot(0, window.get(), [&] {
      fired = true;
      heldWhileSolving = StateLease::heldByCommand();
    });
    clickRechne();
    QVERIFY(!fired);
    QTRY_VERIFY(fired);
    QVERIFY(!heldWhileSolving);
  }
};

QTEST_MAIN(LongSolveTest)
#include "long_solve_test.moc"
