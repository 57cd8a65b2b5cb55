// The main window as the user operates it, offscreen: controls are found by objectName and
// driven by key clicks and mouse clicks. Every modal window that opens is recorded and closed;
// a test that did not expect one fails.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <string_view>
#include <utility>

#include "solving/errors.h"
#include "solving/messages.h"
#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "window/error_display.h"
#include "window/locale_settings.h"
#include "window/main_window.h"
#include "window/speed_button.h"
#include "window/spin_edit.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::press;
using gauss::testing::SeenModal;
using gauss::testing::type;

namespace {

// Counts the pointer's entries into the watched buttons and the hints shown anywhere.
class HintCounter : public QObject {
 public:
  explicit HintCounter(QList<QWidget*> buttons) : buttons_(std::move(buttons)) {
    // The filter sits on the application because a hint is a top-level window of its own: a filter
    // on the buttons alone would never see it shown.
    qApp->installEventFilter(this);
  }
  // Runs before buttons_ is destroyed, so no event can reach the filter while its list is going
  // away.
  ~HintCounter() override { qApp->removeEventFilter(this); }
  HintCounter(const HintCounter&) = delete;
  HintCounter& operator=(const HintCounter&) = delete;

  int entries = 0;
  int shown = 0;

 protected:
  // Sees each event before its receiver does. The receiver may be an object that is not a widget,
  // in which case the cast gives null and the event is not counted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && event->type() == QEvent::Enter && buttons_.contains(widget)) {
      ++entries;
    }
    // A Show event comes when a hidden hint window becomes visible, so a hint that merely stays up
    // is counted once.
    if (widget != nullptr && event->type() == QEvent::Show && widget->windowType() == Qt::ToolTip) {
      ++shown;
    }
    // False passes the event on. Returning true would swallow it, and the hints being counted
    // could not work.
    return false;
  }

 private:
  // Not owned, only compared by address. An Enter delivered to a child of a button does not match.
  QList<QWidget*> buttons_;
};

}  // namespace

// Qt Test calls the private slots in the order of declaration, with init() before and cleanup()
// after each test, and again for each data row. A slot named like a test plus "_data" supplies
// that test's rows. QObject has to stay the first base, as moc requires, and the rig is inherited
// privately.
class MainWindowTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

 private:
  // What the window is told the desktop's decimal point is. A test that changes it in mid-run also
  // sends a LocaleChange event, so that the window reads it again.
  QString decimalPoint = QStringLiteral(",");

  // Column first, then row, both counted with the headings: column 0 and row 0 are headings, so
  // cell("FeldB", 0, 5) is the heading "B5" and the first value is at (1, 1).
  std::string cell(const char* name, int col, int row) { return table(name).cell(col, row); }

 private slots:
  void initTestCase() { setApplicationTitle(); }

  void init() {
    // One object serves all the tests, so a "." left behind by a test, even one that stopped at a
    // failure, would otherwise carry over into the next.
    decimalPoint = QStringLiteral(",");
    // The lambda captures this, not the string, so a later assignment to decimalPoint is what the
    // window gets on its next reading.
    open([this] { return decimalPoint; });
  }

  void cleanup() { close(); }

  void startUpFocusesFeldAAndTypingFillsTheFirstCell() {
    QCOMPARE(window->core().n(), 5);
    // Five unknowns and the heading column make 6. The same sum gives FeldX its 6 rows.
    QCOMPARE(table("FeldA").colCount(), 6);
    QCOMPARE(table("FeldX").rowCount(), 6);
    QCOMPARE(cell("FeldB", 0, 5), "B5");
    QVERIFY(grid("FeldA")->hasFocus());
    QCOMPARE(grid("FeldA")->currentColumn(), 1);
    QCOMPARE(grid("FeldA")->currentRow(), 1);
    QCOMPARE(selectorBox()->text(), QStringLiteral("5"));
    // No cell is clicked first: the key reaches (1, 1) only because the grid has the focus and
    // that cell is current.
    type(QStringLiteral("7"));
    QCOMPARE(cell("FeldA", 1, 1), "7");
  }

  void controlsSitAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("FeldA") << "FeldA" << QRect(16, 16, 361, 250);
    QTest::newRow("FeldX") << "FeldX" << QRect(419, 16, 153, 250);
    QTest::newRow("FeldB") << "FeldB" << QRect(619, 16, 153, 250);
    QTest::newRow("SpinEditN") << "SpinEditN" << QRect(216, 296, 49, 22);
    QTest::newRow("Rechne") << "Rechne" << QRect(352, 296, 25, 33);
    QTest::newRow("Beispiel") << "Beispiel" << QRect(424, 296, 81, 33);
  }
  void controlsSitAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The temporary byte array lives until the end of the whole expression, so the pointer into it
    // is still valid while control() searches.
    QCOMPARE(control<QWidget>(name.toLatin1().constData())->geometry(), geometry);
  }

  void windowIsFixedGreenAndCentred() {
    QCOMPARE(window->size(), QSize(799, 341));
    QCOMPARE(window->minimumSize(), QSize(799, 341));
    QCOMPARE(window->maximumSize(), QSize(799, 341));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(window->windowTitle(), QStringLiteral("Gaussverfahren für lineare Gleichungssysteme"));
    QCOMPARE(window->palette().color(QPalette::Window), QColor(0, 128, 0));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window->frameGeometry();
    // Whole-number halving, with 0 as the floor. A 799 wide frame on a 1920 wide screen starts at
    // 1121 / 2 = 560; on a 640 wide one the difference is negative and the frame starts at 0,
    // keeping its left edge in view.
    QCOMPARE(frame.left(), std::max(0, (screen.width() - frame.width()) / 2));
    QCOMPARE(frame.top(), std::max(0, (screen.height() - frame.height()) / 2));
    // The labels size themselves to their text at their places.
    const auto* mal = control<QLabel>("LabelMal");
    QCOMPARE(mal->pos(), QPoint(392, 144));
    QCOMPARE(mal->size(), mal->sizeHint());
    QCOMPARE(control<QLabel>("Label1")->pos(), QPoint(592, 144));
    QCOMPARE(control<QLabel>("Label2")->pos(), QPoint(16, 296));
    QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("Anzahl der Gleichungen"));
    QCOMPARE(control<QLabel>("Label2")->font().pixelSize(), 16);
    QVERIFY(control<QLabel>("Label2")->font().bold());
    // Whatever face stands in for the preferred one, the label must not run under the selector.
    QVERIFY(control<QLabel>("Label2")->geometry().right() <
            control<QWidget>("SpinEditN")->geometry().left());
    // Without this a click on the button would take the focus from a cell being edited;
    // rechneReadsTheTextOfAnOpenEditor relies on the editor staying open.
    QCOMPARE(control<QWidget>("Rechne")->focusPolicy(), Qt::NoFocus);
  }

  // The green is the window's own background and the labels' (which stand on it), nothing
  // more: every control and every part of it (scroll bars, their corner, the selector's text
  // box, the buttons) keeps the desktop's colours, as on a grey dialog.
  void onlyTheWindowIsGreen() {
    typeIntoSelector(QStringLiteral("10"));  // both of FeldA's scroll bars and their corner
    const QColor green(0, 128, 0);
    for (const char* name : {"LabelMal", "Label1", "Label2"}) {
      QCOMPARE(control<QWidget>(name)->palette().color(QPalette::Window), green);
    }
    for (const char* name : {"FeldA", "FeldX", "FeldB", "SpinEditN", "Rechne", "Beispiel"}) {
      auto* c = control<QWidget>(name);
      // The search goes down through all levels of children but leaves out the control itself,
      // which is why it is put in front.
      QList<QWidget*> parts = c->findChildren<QWidget*>();
      parts.prepend(c);
      for (const QWidget* part : parts) {
        // A palette holds its colours separately for each group, so a green set for only one
        // state, say Disabled, would slip past a check of the current one.
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
          // The expected colour is the application's palette for that widget's class, not a fixed
          // grey, so the test holds under whatever style is running.
          QVERIFY2(part->palette().color(group, QPalette::Window) ==
                       QApplication::palette(part).color(group, QPalette::Window),
                   qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name),
                                                          part->metaObject()->className())));
        }
      }
    }
    // The corner between FeldA's two scroll bars, as painted.
    auto* feldA = control<QAbstractScrollArea>("FeldA");
    // The corner exists only while both bars are visible; with one missing, the pixel tested below
    // would belong to something else.
    QVERIFY(feldA->horizontalScrollBar()->isVisible() && feldA->verticalScrollBar()->isVisible());
    const QImage shot = feldA->grab().toImage();
    // The vertical bar's x and the horizontal bar's y meet in the square that neither bar covers.
    const QPoint corner(feldA->verticalScrollBar()->geometry().center().x(),
                        feldA->horizontalScrollBar()->geometry().center().y());
    // The image is in device pixels: at a ratio of 2 the point (100, 50) is pixel (200, 100).
    QVERIFY(shot.pixelColor(corner * shot.devicePixelRatio()) != green);
  }

  void fontsPointersAndHints_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("hint");
    // Held as int because a streamed value must have exactly the type of its column; the other
    // cursors are converted for the same reason. String literals are stored as QString.
    const int arrow = Qt::ArrowCursor;
    QTest::newRow("LabelMal") << "LabelMal" << 24 << true << arrow << "";
    QTest::newRow("Label1") << "Label1" << 24 << true << arrow << "";
    QTest::newRow("Label2") << "Label2" << 16 << true << arrow << "";
    QTest::newRow("Rechne") << "Rechne" << 11 << false << int(Qt::PointingHandCursor)
                            << "löse das Gleichungssystem";
    QTest::newRow("FeldA") << "FeldA" << 11 << false << arrow << "";
    QTest::newRow("SpinEditN") << "SpinEditN" << 11 << false << arrow << "";
    QTest::newRow("FeldX") << "FeldX" << 11 << false << arrow << "";
    QTest::newRow("FeldB") << "FeldB" << 11 << false << arrow << "";
    QTest::newRow("Beispiel") << "Beispiel" << 13 << true << int(Qt::CrossCursor)
                              << "Standardaufgabe";
  }
  void fontsPointersAndHints() {
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, cursor);
    QFETCH(QString, hint);
    const QWidget* widget = control<QWidget>(name.toLatin1().constData());
    QCOMPARE(widget->font().family(), windowFontFamily());
    QCOMPARE(widget->font().pixelSize(), pixelSize);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(int(widget->cursor().shape()), cursor);
    QCOMPARE(widget->toolTip(), hint);
  }

  // An ordinary push button: a click gives it the focus and clicks it, Space and Enter click it
  // while it has the focus, and it is neither the window's default nor its cancel button.
  void beispielIsAnOrdinaryButton() {
    auto* beispiel = control<QPushButton>("Beispiel");
    // Three equations are the sign of a loaded example: the window starts with 5, and the loop
    // below goes back to 5 before each key.
    const auto exampleLoaded = [this] { return window->core().n() == 3; };
    // With the focus in a grid, Return or Escape could load the example only through a default or
    // cancel button.
    clickCell("FeldX", 1, 1);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    QVERIFY(!exampleLoaded());

    QTest::mouseClick(beispiel, Qt::LeftButton);
    QVERIFY(beispiel->hasFocus());
    QVERIFY(exampleLoaded());

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
      // Undoes the previous round's example, so that the key under test must load it anew to pass.
      typeIntoSelector(QStringLiteral("5"));
      QVERIFY(!exampleLoaded());
      // FeldB comes just before the button in the tab order, so one Tab gives it the focus without
      // a click, which would itself load the example.
      clickCell("FeldB", 1, 1);
      press(Qt::Key_Tab);
      QVERIFY(beispiel->hasFocus());
      press(key);
      QVERIFY2(exampleLoaded(), qPrintable(QKeySequence(key).toString()));
    }
  }

  void fullStopBecomesCommaInFeldAOnly() {
    type(QStringLiteral("3"));
    // Closes the editor with "3" in the cell, so the next character starts a new text instead of
    // adding to the old one.
    press(Qt::Key_Return);
    QVERIFY(!grid("FeldA")->isEditing());
    type(QStringLiteral("."));
    QCOMPARE(cell("FeldA", 1, 1), ",");
    // Now the editor is open and the keys are appended: "," followed by "5.25" gives ",5,25". Each
    // full stop is turned as it is typed, and whether the result is a number plays no part.
    type(QStringLiteral("5.25"));
    QCOMPARE(cell("FeldA", 1, 1), ",5,25");

    clickCell("FeldB", 1, 2);
    QVERIFY(grid("FeldB")->hasFocus());
    type(QStringLiteral("3"));
    press(Qt::Key_Return);
    type(QStringLiteral("2.5"));
    QCOMPARE(cell("FeldB", 1, 2), "2.5");
  }

  // On a desktop whose separator is the full stop, a typed "." stays one, and the decimal it
  // makes is one the solve command reads there (it once became "2,5", a conversion error).
  void fullStopStaysOnAFullStopDesktop() {
    decimalPoint = QStringLiteral(".");
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    // One equation is enough to solve with a single coefficient and a single right-hand side.
    typeIntoSelector(QStringLiteral("1"));
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("2.5"));
    QCOMPARE(cell("FeldA", 1, 1), "2.5");
    press(Qt::Key_Return);
    // The full stop is tried both inside a text, as in "2.5", and as the key that opens the editor
    // and replaces the old text.
    type(QStringLiteral("."));
    QCOMPARE(cell("FeldA", 1, 1), ".");
    type(QStringLiteral("5"));
    clickCell("FeldB", 1, 1);
    type(QStringLiteral("1"));
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    // The cell holds "." and "5", so the equation is .5 x = 1 and x is 2.
    QCOMPARE(cell("FeldX", 1, 1), "2");
  }

  void pasteIntoFeldAKeepsTheFullStop() {
    QGuiApplication::clipboard()->setText(QStringLiteral("2.5"));
    type(QStringLiteral("1"));
    QVERIFY(grid("FeldA")->isEditing());
    // The clipboard's text arrives in one piece, not as a typed full stop, and joins the "1"
    // already there: "12.5".
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell("FeldA", 1, 1), "12.5");
  }

  void rechneReadsTheTextOfAnOpenEditor() {
    typeIntoSelector(QStringLiteral("1"));
    QCOMPARE(window->core().n(), 1);
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("3"));
    clickCell("FeldB", 1, 1);
    type(QStringLiteral("1"));
    // The right-hand side is still in the open editor at the click. The result below is 1 / 3, so
    // the solver must have read that text.
    QVERIFY(grid("FeldB")->isEditing());
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), "0,33333333");
    // The solve button took no focus and left the editor open.
    QVERIFY(grid("FeldB")->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(grid("FeldB")->isEditing());
  }

  void exampleThenSolveShowsThreeMinusTwoOne() {
    QTest::mouseClick(control<QWidget>("Beispiel"), Qt::LeftButton);
    QCOMPARE(selectorBox()->text(), QStringLiteral("3"));
    QCOMPARE(window->core().n(), 3);
    // Column 1, row 3: the first coefficient of the third equation.
    QCOMPARE(cell("FeldA", 1, 3), "-2");
    QCOMPARE(cell("FeldB", 1, 2), "11");
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), "3");
    QCOMPARE(cell("FeldX", 1, 2), "-2");
    QCOMPARE(cell("FeldX", 1, 3), "1");
  }

  void tabStaysInsideFeldA() {
    StringGrid* a = grid("FeldA");
    press(Qt::Key_Tab);
    QCOMPARE(a->currentColumn(), 2);
    // The first step goes back from column 2 to 1, the second wraps from the first value cell to
    // the last, (5, 5).
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(a->currentColumn(), 5);
    QCOMPARE(a->currentRow(), 5);
    press(Qt::Key_Tab);
    QCOMPARE(a->currentColumn(), 1);
    QCOMPARE(a->currentRow(), 1);
    // The grid has 25 value cells, so 60 steps pass the wrap at its end twice; the focus must
    // survive each one.
    for (int i = 0; i < 60; ++i) {
      press(Qt::Key_Tab);
    }
    QVERIFY(a->hasFocus());
  }

  void tabOrderAroundFeldB() {
    // The order is a ring: FeldA, selector, FeldX, FeldB, Beispiel and back to FeldA. Unlike in
    // FeldA, one Tab leaves FeldX or FeldB, and Rechne is not in the ring.
    QTest::mouseClick(selectorBox(), Qt::LeftButton);
    press(Qt::Key_Tab);
    QVERIFY(grid("FeldX")->hasFocus());
    press(Qt::Key_Tab);
    QVERIFY(grid("FeldB")->hasFocus());
    QTest::mouseClick(selectorBox(), Qt::LeftButton);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(grid("FeldA")->hasFocus());

    clickCell("FeldB", 1, 1);
    press(Qt::Key_Tab);
    QVERIFY(control<QWidget>("Beispiel")->hasFocus());
    press(Qt::Key_Tab);
    QVERIFY(grid("FeldA")->hasFocus());
    clickCell("FeldB", 1, 1);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(grid("FeldX")->hasFocus());
  }

  void headerCellsNeverBecomeCurrent() {
    StringGrid* a = grid("FeldA");
    press(Qt::Key_Up);
    press(Qt::Key_Left);
    press(Qt::Key_Home);
    QCOMPARE(a->currentColumn(), 1);
    QCOMPARE(a->currentRow(), 1);
    // Moves away from (1, 1) first, so that a heading click that is ignored can be told from one
    // that jumps back to the first cell.
    clickCell("FeldA", 3, 2);
    QCOMPARE(a->currentColumn(), 3);
    QCOMPARE(a->currentRow(), 2);
    clickCell("FeldA", 0, 0);
    clickCell("FeldA", 0, 4);
    clickCell("FeldA", 4, 0);
    QCOMPARE(a->currentColumn(), 3);
    QCOMPARE(a->currentRow(), 2);
    QVERIFY(!a->isEditing());
    QCOMPARE(cell("FeldA", 0, 4), "4");
  }

  void feldXIgnoresTyping() {
    clickCell("FeldX", 1, 1);
    QVERIFY(grid("FeldX")->hasFocus());
    type(QStringLiteral("5"));
    press(Qt::Key_Return);
    press(Qt::Key_F2);
    QVERIFY(!grid("FeldX")->isEditing());
    QCOMPARE(cell("FeldX", 1, 1), "");
  }

  void selectorFiltersStepsAndLeaves() {
    typeIntoSelector(QStringLiteral("8"));
    // The letters and the space between them are dropped one by one, and the number already there
    // stays.
    type(QStringLiteral("a x"));
    QCOMPARE(selectorBox()->text(), QStringLiteral("8"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QCOMPARE(selectorBox()->text(), QStringLiteral("10"));
    // The arrow keys stop at 10, so a third step from 8 changes nothing.
    press(Qt::Key_Up);
    QCOMPARE(selectorBox()->text(), QStringLiteral("10"));
    QCOMPARE(table("FeldA").colCount(), 11);
    press(Qt::Key_Down);
    QCOMPARE(window->core().n(), 9);

    // Typing, unlike stepping, may pass 10: the tables grow to 12 at once, with 13 rows including
    // the heading. Only leaving the selector brings the text, n and the tables back to 10.
    typeIntoSelector(QStringLiteral("12"));
    QCOMPARE(window->core().n(), 12);
    QCOMPARE(table("FeldA").rowCount(), 13);
    QCOMPARE(cell("FeldX", 0, 12), "X12");
    clickCell("FeldA", 1, 1);
    QCOMPARE(selectorBox()->text(), QStringLiteral("10"));
    QCOMPARE(window->core().n(), 10);
    QCOMPARE(table("FeldA").rowCount(), 11);
  }

  void emptySelectorShowsThree() {
    // An emptied box does not stay empty: it takes 3, and the tables follow with 3 + 1 rows.
    typeIntoSelector(QString());
    QCOMPARE(selectorBox()->text(), QStringLiteral("3"));
    QCOMPARE(window->core().n(), 3);
    QCOMPARE(table("FeldB").rowCount(), 4);
  }

  void conversionErrorIsShownWithTheApplicationTitleAndAFullStop() {
    // The cells of a new window are empty, so the conversion fails on an empty text. The click
    // returns only after the watcher has closed the box, since the box runs an event loop of its
    // own.
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    // take() also empties the record, so a window that the test expected is not counted as
    // unexpected at the end.
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].caption, QCoreApplication::applicationName());
    QCOMPARE(seen[0].caption, QStringLiteral("main_window_test"));
    QCOMPARE(seen[0].text, QStringLiteral("'' ist kein gültiger Gleitkommawert."));
    QCOMPARE(cell("FeldX", 1, 1), "");
    // The program goes on: the example can be loaded and solved at once.
    QTest::mouseClick(control<QWidget>("Beispiel"), Qt::LeftButton);
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), "3");
  }

  // The box names a cell's text by what fits a line of it (it used to lay out a 1 MB cell for
  // 26 s and grow past the screen), as plain text, whatever it looks like.
  void aLongCellIsNamedByItsStartInABoxThatFitsTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The cell's text is cut to 79 characters and the ellipsis makes 80, so the x at the end is
    // never shown.
    QTest::newRow("a million digits and an x")
        << QString(1'000'000, '7') + 'x'
        << "'" + QString(79, '7') + "…' ist kein gültiger Gleitkommawert.";
    // Here the line break makes the cut: only "1" stands on the first line, and the ellipsis says
    // that more follows.
    QTest::newRow("a thousand lines") << QStringLiteral("1\n").repeated(1000)
                                      << QStringLiteral("'1…' ist kein gültiger Gleitkommawert.");
    // Eight characters on one line fit whole, and the tags must appear as typed.
    QTest::newRow("markup") << QStringLiteral("<b>1</b>")
                            << QStringLiteral("'<b>1</b>' ist kein gültiger Gleitkommawert.");
  }
  void aLongCellIsNamedByItsStartInABoxThatFitsTheScreen() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Set in the core's table directly, without a million key clicks through the editor.
    window->core().FeldA.setCell(1, 1, text.toStdString());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    // Printed for information only; no limit is checked, as the time depends on the machine.
    qInfo("from the click to the box closed: %lld ms", clock.elapsed());
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, shown);
    // The text alone would not prove this: text() returns the tags unchanged even when the box
    // renders them as bold type.
    QCOMPARE(seen[0].textFormat, Qt::PlainText);
    QVERIFY2(window->screen()->availableGeometry().contains(seen[0].geometry),
             qPrintable(QStringLiteral("%1 x %2")
                            .arg(seen[0].geometry.width())
                            .arg(seen[0].geometry.height())));
    // Only the message is shortened; the cell keeps its full text.
    QCOMPARE(cell("FeldA", 1, 1), text.toStdString());
  }

  void errorDisplayFullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Integerüberlauf") << "Integerüberlauf"
                                     << "Integerüberlauf.";
    QTest::newRow("Ende.") << "Ende."
                           << "Ende.";
    QTest::newRow("Halt!") << "Halt!"
                           << "Halt!";
  }
  void errorDisplayFullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // dispatch() must catch the exception and show it; one that escaped would fail the test. The
    // rows show that a full stop is added unless the message ends in "." or "!".
    dispatch([&] { throw GaussError(message.toStdString()); });
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].caption, QCoreApplication::applicationName());
    QCOMPARE(seen[0].text, shown);
  }

  void overflowingSelectorTextIsShownAndTheWindowGoesOn() {
    // The largest 32-bit signed number. It can still be read as an int, but the heading's extra
    // column, n + 1, no longer fits in one.
    QGuiApplication::clipboard()->setText(QStringLiteral("2147483647"));
    QTest::mouseClick(selectorBox(), Qt::LeftButton);
    press(Qt::Key_A, Qt::ControlModifier);
    // Pasted over the selected text, so the number arrives as one change. Typed digit by digit it
    // would pass through 2, 21, 214 and so on, each a size of its own.
    press(Qt::Key_V, Qt::ControlModifier);
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, QStringLiteral("Integerüberlauf."));
    // Still 5 + 1 columns: the failed change has left the table as it was.
    QCOMPARE(table("FeldA").colCount(), 6);
    reactivate();
    QVERIFY(selectorBox()->hasFocus());
    clickCell("FeldA", 1, 1);
    QCOMPARE(selectorBox()->text(), QStringLiteral("10"));
    QCOMPARE(window->core().n(), 10);
  }

  void singularSystemOpensTheErrorDialog() {
    typeIntoSelector(QStringLiteral("1"));
    clickCell("FeldA", 1, 1);
    // Not zero, yet small enough for the solver to treat the equation as having no solution
    // instead of returning 1e11.
    type(QStringLiteral("1e-11"));
    clickCell("FeldB", 1, 1);
    type(QStringLiteral("1"));
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen.size(), 1);
    // This dialog has a caption of its own, where the conversion and overflow messages carry the
    // application's name.
    QCOMPARE(seen[0].caption, QStringLiteral("Fehler"));
    QCOMPARE(seen[0].text, QStringLiteral("keine Lösung!"));
    QCOMPARE(cell("FeldX", 1, 1), "");
  }

  void separatorFollowsALocaleChange() {
    typeIntoSelector(QStringLiteral("1"));
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("3"));
    clickCell("FeldB", 1, 1);
    type(QStringLiteral("1"));
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), "0,33333333");

    decimalPoint = QStringLiteral(".");
    QEvent change(QEvent::LocaleChange);
    // sendEvent() delivers before it returns and does not take ownership, so one event on the
    // stack can serve all three sends.
    QCoreApplication::sendEvent(qApp, &change);
    // The inputs "3" and "1" contain no separator, so they read the same under either one and only
    // the result's format changes.
    QTest::mouseClick(control<QWidget>("Rechne"), Qt::LeftButton);
    QCOMPARE(cell("FeldX", 1, 1), "0.33333333");

    // A decimal point of more than one character is not usable; "." stands in for it.
    decimalPoint = QStringLiteral(",,");
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(window->core().decimalSeparator().get(), '.');
    decimalPoint = QStringLiteral(",");
    // Sent to the window this time instead of the application; either receiver must lead to a new
    // reading.
    QCoreApplication::sendEvent(window.get(), &change);
    QCOMPARE(window->core().decimalSeparator().get(), ',');
  }

  void hintsAppearAfterAPause() {
    QWidget* rechne = control<QWidget>("Rechne");
    // Made before the pointer first moves, so that the first entry and its hint are both counted.
    HintCounter hints({rechne, control<QWidget>("Beispiel")});
    QCOMPARE(rechne->toolTip(), QStringLiteral("löse das Gleichungssystem"));
    QCOMPARE(control<QWidget>("Beispiel")->toolTip(), QStringLiteral("Standardaufgabe"));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseMove(rechne, rechne->rect().center());
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 30000);
    // Lower bounds only: a loaded machine can make the hint late, never early.
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(QToolTip::text(), QStringLiteral("löse das Gleichungssystem"));
    // Restarted only once the hint has been seen, so the time measured is at most the time it was
    // really up and the lower bound stays fair.
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 30000);
    QVERIFY(clock.elapsed() >= 2000);
    // Resting on the button brings it back only with a new entry. (The offscreen platform
    // sends the button an Enter of its own when the hint's window closes; X11 sends none.)
    QTest::qWait(1000);
    // Compared with the entries counted, not with a fixed 1, so the test holds whether or not the
    // platform sends that extra Enter.
    QCOMPARE(hints.shown, hints.entries);

    // Inside the 799 x 341 window but on no control: right of the selector, which ends before x =
    // 265, and left of Rechne, which starts at 352.
    const QPoint bare(300, 320);
    QWidget* beispiel = control<QWidget>("Beispiel");
    // Two rounds, because the second shows that a hint cut short by leaving comes back on the next
    // entry.
    for (int entry = 0; entry < 2; ++entry) {
      QTest::mouseMove(window.get(), bare);
      QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
      clock.restart();
      QTest::mouseMove(beispiel, beispiel->rect().center());
      QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 30000);
      QVERIFY(clock.elapsed() >= 450);
      QCOMPARE(QToolTip::text(), QStringLiteral("Standardaufgabe"));
      // Leaving the button hides it before its time is up.
      QTest::mouseMove(window.get(), bare);
      QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
    }
    QCOMPARE(hints.shown, hints.entries);
  }

  // German whatever the desktop's language: the text boxes' context menus and the standard
  // buttons speak German like the rest of the window.
  void germanStandardTexts() {
    QVERIFY(installQtTranslations(*qApp));
    // translate() returns the source text when it finds no translation, so a missing catalogue
    // would show up here as "Cancel".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Rückgängig"));
  }

  void closingAsksNothing() {
    type(QStringLiteral("7"));
    QVERIFY(grid("FeldA")->isEditing());
    // close() returns true only if the window accepted it. A question box would be recorded by the
    // watcher as a window nobody expected.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    // The core outlives the closed window's visibility, and the text of the open editor is already
    // in its table.
    QCOMPARE(cell("FeldA", 1, 1), "7");
  }
};

// Supplies a main() that creates the QApplication before the test object. The include after it
// brings in moc's output, needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
