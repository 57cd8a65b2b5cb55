// Long work in the window, offscreen: the main window takes no input while it runs but keeps
// its focus, its open cell editor and its close command; the progress dialog appears only
// after its delay, and each way of ending gives its own result.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "solving/cell_block.h"
#include "solving/tables.h"
#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "window/long_operation.h"
#include "window/string_grid.h"
#include "window/termination.h"

using namespace gauss;
using gauss::testing::cellCentre;
using gauss::testing::coefficientTable;
using gauss::testing::press;
using gauss::testing::UnexpectedModals;

Q_DECLARE_METATYPE(gauss::LongOperationEnd)

namespace {

// A main window with what can take input: an editing grid, a button and a window shortcut.
class MainWindow : public QWidget {
 public:
  MainWindow() {
    setWindowTitle(QStringLiteral("Gaussverfahren für lineare Gleichungssysteme"));
    grid = new StringGrid(table, gauss::testing::FeldAOptions, this);
    grid->setObjectName(QStringLiteral("FeldA"));
    button = new QPushButton(QStringLiteral("Beispiel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addWidget(button);
    shortcut = new QAction(this);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    addAction(shortcut);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcuts; });
    resize(400, 300);
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
    }
    return QWidget::event(e);
  }

  TextTable table = coefficientTable();
  StringGrid* grid = nullptr;
  QPushButton* button = nullptr;
  QAction* shortcut = nullptr;
  int clicks = 0;
  int shortcuts = 0;
  int paints = 0;
};

QDialog* progressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("LongOperationDialog") && w->isVisible()) {
      return qobject_cast<QDialog*>(w);
    }
  }
  return nullptr;
}

// Counts how often the progress dialog is shown, over the whole run.
class DialogShowCounter : public QObject {
 public:
  DialogShowCounter() { qApp->installEventFilter(this); }
  ~DialogShowCounter() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show &&
        watched->objectName() == QLatin1String("LongOperationDialog")) {
      ++shown;
    }
    return false;
  }
};

// Counts how often a window becomes the active one.
class ActivationCounter : public QObject {
 public:
  explicit ActivationCounter(QWidget* window) { window->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    count += e->type() == QEvent::WindowActivate ? 1 : 0;
    return false;
  }
};

// A step that runs for as long as the test wants: `act(ms)` is called once per step with the
// time since the start and ends the work by returning true.
struct TimedWork {
  std::function<bool(qint64 ms, int& progress)> act;
  QElapsedTimer clock;
  int calls = 0;
  qint64 lastCallMs = -1;

  LongOperationEnd run(QWidget* main, LongOperationOptions options = defaultOptions()) {
    clock.start();
    return runLongOperation(
        main, options,
        [this](int& progress) {
          ++calls;
          lastCallMs = clock.elapsed();
          return act(lastCallMs, progress);
        },
        5);
  }
  static LongOperationOptions defaultOptions() {
    return {.label = QStringLiteral("Gleichungssystem wird gelöst …"),
            .caption = QStringLiteral("Gleichungssystem lösen"),
            .cancellable = true,
            .progressMaximum = 200};
  }
};

// The dialog as assistive technology sees it: role and name of the window and of each child,
// with the value of a control that has one.
QStringList accessibleView(QWidget* dialog) {
  QStringList view;
  const auto describe = [&view](QAccessibleInterface* a) {
    QString role;
    switch (a->role()) {
      case QAccessible::Dialog:
        role = QStringLiteral("dialog");
        break;
      case QAccessible::StaticText:
        role = QStringLiteral("label");
        break;
      case QAccessible::ProgressBar:
        role = QStringLiteral("progress bar");
        break;
      case QAccessible::PushButton:
        role = QStringLiteral("button");
        break;
      default:
        role = QString::number(a->role());
    }
    QString entry = role + QLatin1Char(' ') + a->text(QAccessible::Name);
    if (QAccessibleValueInterface* value = a->valueInterface()) {
      entry += QLatin1Char(' ') + value->currentValue().toString();
    }
    view << entry;
  };
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog);
  describe(window);
  for (int i = 0; i < window->childCount(); ++i) {
    describe(window->child(i));
  }
  return view;
}

// Safety net: no test may hang on a loop that never ends. A minute, which no sound run reaches
// however busy the machine (every loop here ends on a state, the dialog or a cancel).
constexpr qint64 GiveUpMs = 60000;

}  // namespace

class LongOperationTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> main;
  UnexpectedModals modals;

  // A click as the window system delivers it: to the window first, which hands it on to the
  // widget under the pointer (and gives that widget the focus).
  void clickInMainWindow(QWidget* widget, QPoint pos) {
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, widget->mapTo(main.get(), pos));
  }

 private slots:
  void init();
  void cleanup();

  void shortWorkFinishesWithoutDialog();
  void dialogAppearsAfterTheDelay_data();
  void dialogAppearsAfterTheDelay();
  void endings_data();
  void endings();
  void closingTheMainWindowQuits();
  void terminationSignalQuits();
  void inputIsHeldBackAndComesBackAfterwards();
  void focusAndOpenEditorSurvive();
  void actsModalWithoutBeingModal();
  void hintOfTheMainWindowIsTakenAway();
  void errorOfAStepReachesTheCaller();
  void largePasteRunsInStepsSmallPasteAtOnce_data();
  void largePasteRunsInStepsSmallPasteAtOnce();
};

void LongOperationTest::init() {
  // A dialog that nothing expected fails the test instead of blocking it.
  modals.start();
  main = std::make_unique<MainWindow>();
  main->show();
  main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(main.get()));
  main->grid->setFocus(Qt::OtherFocusReason);
  QVERIFY(main->grid->hasFocus());
}

void LongOperationTest::cleanup() {
  main.reset();
  QVERIFY(progressDialog() == nullptr);
  QVERIFY(modals.noneSeen());
}

void LongOperationTest::shortWorkFinishesWithoutDialog() {
  DialogShowCounter counter;
  TimedWork work;
  work.act = [](qint64 ms, int& progress) {
    progress += 10;
    return progress == 30 || ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::Finished);
  QCOMPARE(work.calls, 3);
  QCOMPARE(counter.shown, 0);
  QVERIFY(main->isActiveWindow());
}

void LongOperationTest::dialogAppearsAfterTheDelay_data() {
  QTest::addColumn<bool>("cancellable");
  QTest::newRow("cancellable") << true;
  QTest::newRow("not cancellable") << false;
}

void LongOperationTest::dialogAppearsAfterTheDelay() {
  QFETCH(bool, cancellable);
  DialogShowCounter counter;
  qint64 appearedMs = -1;
  QString label, title, barText, accessibleName;
  int barMaximum = -1, barValue = -1;
  QStringList buttons;
  Qt::WindowModality modality = Qt::ApplicationModal;
  QWidget* transientFor = nullptr;
  bool closeBox = false;
  QStringList accessible;
  TimedWork work;
  work.act = [&](qint64 ms, int& progress) {
    progress = 42;
    QDialog* dialog = progressDialog();
    if (dialog == nullptr) {
      return ms > GiveUpMs;
    }
    if (appearedMs < 0) {
      appearedMs = ms;
      return false;  // one more step, so that the bar shows the progress of a step
    }
    label = dialog->findChild<QLabel*>(QStringLiteral("LongOperationLabel"))->text();
    title = dialog->windowTitle();
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("LongOperationProgress"));
    barMaximum = bar->maximum();
    barValue = bar->value();
    barText = bar->text();
    accessibleName = bar->accessibleName();
    for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
      buttons << b->text();
    }
    accessible = accessibleView(dialog);
    modality = dialog->windowModality();
    transientFor = dialog->parentWidget();
    closeBox = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
    return true;
  };
  LongOperationOptions options = TimedWork::defaultOptions();
  options.cancellable = cancellable;
  QCOMPARE(work.run(main.get(), options), LongOperationEnd::Finished);
  QVERIFY2(appearedMs >= LongOperationDialogDelayMs, qPrintable(QString::number(appearedMs)));
  QCOMPARE(counter.shown, 1);
  QCOMPARE(label, QStringLiteral("Gleichungssystem wird gelöst …"));
  QCOMPARE(title, QStringLiteral("Gleichungssystem lösen"));
  QCOMPARE(barMaximum, 200);
  QCOMPARE(barValue, 42);
  QCOMPARE(barText, QStringLiteral("21 %"));
  QCOMPARE(accessibleName, QStringLiteral("Fortschritt"));
  QCOMPARE(buttons, cancellable ? QStringList{QStringLiteral("Abbrechen")} : QStringList{});
  QCOMPARE(closeBox, cancellable);
  // What a screen reader finds in the dialog: the window, the label, the bar with its value,
  // and the button.
  QStringList expectedAccessible = {QStringLiteral("dialog Gleichungssystem lösen"),
                                    QStringLiteral("label Gleichungssystem wird gelöst …"),
                                    QStringLiteral("progress bar Fortschritt 42")};
  if (cancellable) {
    expectedAccessible << QStringLiteral("button Abbrechen");
  }
  QCOMPARE(accessible, expectedAccessible);
  // Acts modal through the input guard, but is not modal for Qt, which would then refuse the
  // main window's close command.
  QCOMPARE(modality, Qt::NonModal);
  QCOMPARE(transientFor, main.get());
  QVERIFY(progressDialog() == nullptr);
}

void LongOperationTest::endings_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("cancellable");
  QTest::addColumn<LongOperationEnd>("expected");
  for (const char* way : {"Abbrechen", "Escape", "close box"}) {
    QTest::addRow("%s, cancellable", way) << way << true << LongOperationEnd::Cancelled;
  }
  // Return presses no button of the dialog whatever the modifiers: a second Ctrl+Return for
  // the solve must not throw the solve away.
  for (const char* way : {"Return", "Ctrl+Return", "Enter"}) {
    QTest::addRow("%s, cancellable", way) << way << true << LongOperationEnd::Finished;
  }
  // Without "Abbrechen" the work goes on to its end.
  for (const char* way : {"Escape", "close box"}) {
    QTest::addRow("%s, not cancellable", way) << way << false << LongOperationEnd::Finished;
  }
}

void LongOperationTest::endings() {
  QFETCH(QString, way);
  QFETCH(bool, cancellable);
  QFETCH(LongOperationEnd, expected);
  qint64 triedMs = -1;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    QDialog* dialog = progressDialog();
    if (dialog != nullptr && triedMs < 0) {
      triedMs = ms;
      if (way == QLatin1String("Abbrechen")) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
      } else if (way == QLatin1String("Escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else if (way.contains(QLatin1String("Return")) || way == QLatin1String("Enter")) {
        const Qt::Key key = way == QLatin1String("Enter") ? Qt::Key_Enter : Qt::Key_Return;
        const Qt::KeyboardModifiers modifiers =
            way.startsWith(QLatin1String("Ctrl")) ? Qt::ControlModifier : Qt::NoModifier;
        // Where the keyboard focus is, the button, and the dialog's own handling.
        QTest::keyClick(dialog->findChild<QPushButton*>(), key, modifiers);
        QTest::keyClick(dialog, key, modifiers);
      } else {
        dialog->close();
      }
      return false;
    }
    // The work that was not cancelled ends by itself a little later.
    return (triedMs >= 0 && ms > triedMs + 100) || ms > GiveUpMs;
  };
  LongOperationOptions options = TimedWork::defaultOptions();
  options.cancellable = cancellable;
  QCOMPARE(work.run(main.get(), options), expected);
  QVERIFY(triedMs >= 0);
  if (expected == LongOperationEnd::Cancelled) {
    // No step after the cancel.
    QCOMPARE(work.lastCallMs, triedMs);
  }
  QVERIFY(main->isVisible());
}

void LongOperationTest::closingTheMainWindowQuits() {
  // Once with the dialog up, once before it appears.
  for (const qint64 closeAtMs : {qint64{700}, qint64{100}}) {
    main->show();
    qint64 closedMs = -1;
    TimedWork work;
    work.act = [&](qint64 ms, int&) {
      if (ms >= closeAtMs && closedMs < 0) {
        closedMs = ms;
        // As the window manager's close box does: a close event, outside the step.
        QTimer::singleShot(0, main.get(), [this] { main->close(); });
      }
      return ms > GiveUpMs;
    };
    QCOMPARE(work.run(main.get()), LongOperationEnd::ApplicationQuit);
    QVERIFY(!main->isVisible());
    QCOMPARE(work.lastCallMs, closedMs);
  }
}

void LongOperationTest::terminationSignalQuits() {
  closeMainWindowOnTermination(main.get());
  bool raised = false;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    if (ms > 100 && !raised) {
      raised = true;
      std::raise(SIGTERM);
    }
    return ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::ApplicationQuit);
  QVERIFY(raised);
  QVERIFY(!main->isVisible());
}

void LongOperationTest::inputIsHeldBackAndComesBackAfterwards() {
  main->grid->setCurrentCell(1, 1);
  QMenu* menuBefore = main->grid->findChild<QMenu*>();
  int paintsDuring = -1;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    if (work.calls == 1) {
      press(Qt::Key_7);
      press(Qt::Key_Down);
      press(Qt::Key_K, Qt::ControlModifier);
      press(Qt::Key_Menu);
      clickInMainWindow(main->button, main->button->rect().center());
      clickInMainWindow(main->grid->viewport(), cellCentre(3, 3));
      QWheelEvent wheel(QPointF(cellCentre(2, 2)),
                        QPointF(main->grid->mapToGlobal(cellCentre(2, 2))), {}, {0, -120},
                        Qt::NoButton, {}, Qt::NoScrollPhase, false);
      QApplication::sendEvent(main->grid->viewport(), &wheel);
      paintsDuring = main->paints;
      main->update();
      return false;
    }
    // Painting goes on: the update asked for in the first step has been painted.
    return (main->paints > paintsDuring && ms > 50) || ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::Finished);
  QVERIFY(main->paints > paintsDuring);
  QCOMPARE(main->table.cell(1, 1), std::string());
  QVERIFY(!main->grid->isEditing());
  QCOMPARE(main->grid->currentColumn(), 1);
  QCOMPARE(main->grid->currentRow(), 1);
  QCOMPARE(main->clicks, 0);
  QCOMPARE(main->shortcuts, 0);
  QMenu* menu = main->grid->findChild<QMenu*>();
  QVERIFY(menu == menuBefore || menu == nullptr || !menu->isVisible());
  QVERIFY(main->grid->hasFocus());

  // The same input afterwards takes effect: the guard is gone.
  press(Qt::Key_K, Qt::ControlModifier);
  clickInMainWindow(main->button, main->button->rect().center());
  main->grid->setFocus(Qt::OtherFocusReason);
  press(Qt::Key_7);
  QCOMPARE(main->table.cell(1, 1), std::string("7"));
  QCOMPARE(main->clicks, 1);
  QCOMPARE(main->shortcuts, 1);
}

void LongOperationTest::focusAndOpenEditorSurvive() {
  main->grid->setCurrentCell(2, 1);
  press(Qt::Key_5);
  QWidget* editor = main->grid->cellEditor();
  QVERIFY(editor != nullptr);
  QVERIFY(editor->hasFocus());
  bool dialogHadFocus = false;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    QDialog* dialog = progressDialog();
    if (dialog != nullptr && dialog->isActiveWindow()) {
      dialogHadFocus = true;
      press(Qt::Key_9);  // to the dialog: no effect on the editor
      return true;
    }
    return ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::Finished);
  QVERIFY(dialogHadFocus);
  QVERIFY(QTest::qWaitForWindowActive(main.get()));
  QCOMPARE(main->grid->cellEditor(), editor);
  QCOMPARE(QApplication::focusWidget(), editor);
  QCOMPARE(main->table.cell(2, 1), std::string("5"));
  press(Qt::Key_3);
  QCOMPARE(main->table.cell(2, 1), std::string("53"));
}

void LongOperationTest::actsModalWithoutBeingModal() {
  // The main window made active during the work, as a window manager does on a click that it
  // does not hand to the modal dialog: the dialog comes forward with the keyboard. Escape typed
  // into the main window then cancels as Escape in the dialog does. A busy pointer shows all
  // the while, and only then.
  ActivationCounter mainActivations(main.get());
  enum class Phase { DialogFirstActive, MainActivated, Escaped } phase = Phase::DialogFirstActive;
  bool cameForward = false;
  bool busyAllTheWhile = true;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    const QCursor* cursor = QApplication::overrideCursor();
    busyAllTheWhile = busyAllTheWhile && cursor != nullptr && cursor->shape() == Qt::BusyCursor;
    QDialog* dialog = progressDialog();
    if (phase == Phase::DialogFirstActive && dialog != nullptr && dialog->isActiveWindow()) {
      mainActivations.count = 0;
      main->activateWindow();
      clickInMainWindow(main->grid->viewport(), cellCentre(2, 2));
      phase = Phase::MainActivated;
    } else if (phase == Phase::MainActivated && mainActivations.count > 0 && dialog != nullptr &&
               dialog->isActiveWindow()) {
      cameForward = true;
      QTest::keyClick(main.get(), Qt::Key_Escape);
      phase = Phase::Escaped;
    }
    return ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::Cancelled);
  QVERIFY(cameForward);
  QVERIFY(busyAllTheWhile);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void LongOperationTest::hintOfTheMainWindowIsTakenAway() {
  const auto hintShown = [] {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowType() == Qt::ToolTip && w->isVisible()) {
        return true;
      }
    }
    return false;
  };
  bool shownMeanwhile = false;
  TimedWork work;
  work.act = [&](qint64 ms, int&) {
    if (work.calls == 1) {
      // As a hint timer that started before the work would.
      QToolTip::showText(main->button->mapToGlobal(QPoint(2, 2)), QStringLiteral("Standardaufgabe"),
                         main->button);
      shownMeanwhile = hintShown();
      return false;
    }
    return !hintShown() || ms > GiveUpMs;
  };
  QCOMPARE(work.run(main.get()), LongOperationEnd::Finished);
  QVERIFY(shownMeanwhile);
  // Gone by the next step: the hide was posted as the hint showed, and the event loop delivers
  // what is posted before the step's timer, however slow the machine.
  QCOMPARE(work.calls, 2);
  QVERIFY(!hintShown());
}

void LongOperationTest::errorOfAStepReachesTheCaller() {
  TimedWork work;
  work.act = [](qint64 ms, int&) -> bool {
    if (ms > LongOperationDialogDelayMs + 100) {
      throw std::runtime_error("Zu wenig Arbeitsspeicher");
    }
    return ms > GiveUpMs;
  };
  bool thrown = false;
  try {
    work.run(main.get());
  } catch (const std::runtime_error& e) {
    thrown = true;
    QCOMPARE(e.what(), "Zu wenig Arbeitsspeicher");
  }
  QVERIFY(thrown);
  // Loop and dialog are gone, and the guard with them.
  QVERIFY(progressDialog() == nullptr);
  QVERIFY(QTest::qWaitForWindowActive(main.get()));
  press(Qt::Key_4);
  QCOMPARE(main->table.cell(1, 1), std::string("4"));
}

void LongOperationTest::largePasteRunsInStepsSmallPasteAtOnce_data() {
  QTest::addColumn<int>("side");
  QTest::addColumn<bool>("inSteps");
  QTest::newRow("10 x 10") << 10 << false;
  QTest::newRow("600 x 600") << 600 << true;
}

void LongOperationTest::largePasteRunsInStepsSmallPasteAtOnce() {
  QFETCH(int, side);
  QFETCH(bool, inSteps);
  std::string text;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      text += c == 0 ? "" : "\t";
      text += (r + c) % 97 == 0 ? "\"a\tb\"" : std::to_string(r * side + c);
    }
    text += "\r\n";
  }
  TextTable expected = coefficientTable();
  pasteBlock(expected, 1, 1, text);
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));

  // Looks at the table from the event loop while the paste runs.
  bool sawPartBlock = false;
  QTimer sampler;
  sampler.setInterval(0);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    sawPartBlock =
        sawPartBlock || (!main->table.cell(1, 1).empty() && main->table.cell(side, side).empty());
  });
  sampler.start();
  main->grid->setCurrentCell(1, 1);
  press(Qt::Key_V, Qt::ControlModifier);
  sampler.stop();

  QCOMPARE(sawPartBlock, inSteps);
  const CellRange block{1, 1, side + 1, side + 1};
  QVERIFY(copyBlock(main->table, block) == copyBlock(expected, block));
  QVERIFY(progressDialog() == nullptr);
}

QTEST_MAIN(LongOperationTest)
#include "long_operation_test.moc"
