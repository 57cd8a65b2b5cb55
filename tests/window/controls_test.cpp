// The window's own controls, offscreen: the dimension selector's box over DimensionSelector,
// the no-focus speed button, the system-wide error display with dispatch(), and the error
// dialog. Every modal window that opens is recorded and closed by a watcher; a test that did
// not expect it fails.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "solving/errors.h"
#include "solving/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/window/key_counter.h"
#include "tests/window/modal_watcher.h"
#include "window/accessibility.h"
#include "window/error_display.h"
#include "window/pictures.h"
#include "window/qt_error_dialog.h"
#include "window/speed_button.h"
#include "window/spin_edit.h"

using namespace gauss;
using gauss::testing::KeyCounter;
using gauss::testing::ModalWatcher;
using gauss::testing::SeenModal;
using gauss::testing::SilentDialog;
using gauss::testing::UnexpectedModals;

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// A one-word, one-line text read at its end, where a screen reader's caret stands after typing:
// each boundary gives the whole text at once, and nothing follows it.
void wholeAtTheEnd(QAccessibleTextInterface* text, const QString& whole) {
  const int length = static_cast<int>(whole.size());
  int start = 0;
  int end = 0;
  for (const auto boundary : {QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                              QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
    QCOMPARE(text->textAtOffset(length, boundary, &start, &end), whole);
    QCOMPARE(QPoint(start, end), QPoint(0, length));
    QCOMPARE(text->textAfterOffset(length, boundary, &start, &end), QString());
  }
  // One attribute run over the whole text from any offset: a reader ends the line where the
  // run ends.
  for (int offset : {0, length - 1, length}) {
    text->attributes(offset, &start, &end);
    QCOMPARE(QPoint(start, end), QPoint(0, length));
  }
}

// A window with the selector's box, a second text box to move the focus to, and a speed
// button that takes no focus.
struct Rig {
  explicit Rig(DimensionSelector& selector, const DecimalSeparator& separator) {
    auto* layout = new QVBoxLayout(&window);
    spin = new SpinEdit(selector, separator, &window);
    spin->setFixedSize(49, 22);
    other = new QLineEdit(&window);
    other->setObjectName(QStringLiteral("Other"));
    button = new SpeedButton(&window);
    button->setFixedSize(25, 33);
    layout->addWidget(spin);
    layout->addWidget(other);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
      qWarning("the test window did not become active");
    }
    edit()->setFocus(Qt::OtherFocusReason);
  }
  QLineEdit* edit() const { return spin->lineEdit(); }

  QWidget window;
  SpinEdit* spin = nullptr;
  QLineEdit* other = nullptr;
  SpeedButton* button = nullptr;
};

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void typedCharacterFilter_data();
  void typedCharacterFilter();
  void clipboardAndUndoAreNotFiltered();
  void redoByEitherKey();
  void everyEditForwardsOnce();
  void selectorChangeIsShownNotForwarded();
  void textSetFromOutsideRunsTheChangePath();
  void valueInterfaceReadsAndSetsTheSelector();
  void theSpinButtonHoldsTheFocus();
  void aLineEditAnswersAtTheEndOfItsText();
  void arrowKeysStep_data();
  void arrowKeysStep();
  void arrowButtonStepsOnRelease();
  void arrowButtonReleasedElsewhereDoesNotStep();
  void heldArrowButtonRepeats();
  void leaveClampsWhenFocusMovesToAnotherControl();
  void noLeaveForNoFocusButtonOrDeactivation();
  void emptyTextIsLeftToTheChangeHandler();
  void emptyTextBecomesThreeThroughTheCore();
  void frameFillsTheFullHeight();

  void speedButtonClicksOnReleaseAndTakesNoFocus();
  void picturesAreBuiltIn();
  void calculatorAtOnePixelAUnit();
  void calculatorStaysSharpOnDenserScreens_data();
  void calculatorStaysSharpOnDenserScreens();
  void speedButtonDrawsThePictureAtTheScreensResolution();

  void errorDisplay_data();
  void errorDisplay();
  void dispatchShowsEveryKindOfError_data();
  void dispatchShowsEveryKindOfError();
  void nestedDispatchPassesTheErrorOutward();
  void dispatchWithoutErrorShowsNothing();

  void errorDialog_data();
  void errorDialog();

 private:
  void typeInto(QWidget* widget, const QString& keys) { QTest::keyClicks(widget, keys); }
  void setStart(const std::string& text) {
    selector_->setText(text);
    rig_->spin->showSelectorText();
    changes_ = 0;
  }

  std::unique_ptr<DimensionSelector> selector_;
  DecimalSeparator separator_;
  int changes_ = 0;
  std::unique_ptr<Rig> rig_;
  UnexpectedModals modals_;
};

// The program installs its accessibility factory before any window exists; so do the tests.
void ControlsTest::initTestCase() {
  installAccessibilityFactory();
}

void ControlsTest::init() {
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  // A dialog that nothing expected fails the test instead of blocking it; the tests that
  // expect one watch for it themselves.
  modals_.start();
  selector_ = std::make_unique<DimensionSelector>();
  separator_.set(',');
  changes_ = 0;
  selector_->setChangeHandler([this] { ++changes_; });
  rig_ = std::make_unique<Rig>(*selector_, separator_);
  QVERIFY(rig_->edit()->hasFocus());
  QCOMPARE(rig_->edit()->text(), QStringLiteral("5"));
}

void ControlsTest::cleanup() {
  rig_.reset();
  selector_.reset();
  QVERIFY2(QApplication::activeModalWidget() == nullptr, "a modal window was left open");
  QVERIFY(modals_.noneSeen());
}

// The filter decides per typed character; a refused one leaves text and selector untouched and
// runs no change handler.
void ControlsTest::typedCharacterFilter_data() {
  QTest::addColumn<char>("separator");
  QTest::addColumn<char>("typed");
  QTest::addColumn<QString>("expected");

  QTest::newRow("7") << ',' << '7' << "57";
  QTest::newRow("0") << ',' << '0' << "50";
  QTest::newRow("+") << ',' << '+' << "5+";
  QTest::newRow("-") << ',' << '-' << "5-";
  QTest::newRow(", as separator") << ',' << ',' << "5,";
  QTest::newRow(". as separator") << '.' << '.' << "5.";
  QTest::newRow(". beside separator ,") << ',' << '.' << "5";
  QTest::newRow("a") << ',' << 'a' << "5";
  QTest::newRow("X") << ',' << 'X' << "5";
  QTest::newRow("space") << ',' << ' ' << "5";
  QTest::newRow("Enter") << ',' << '\r' << "5";
}

void ControlsTest::typedCharacterFilter() {
  QFETCH(char, separator);
  QFETCH(char, typed);
  QFETCH(QString, expected);
  ModalWatcher watcher;
  separator_.set(separator);
  rig_->edit()->end(false);
  QTest::keyClick(rig_->edit(), typed);
  QCOMPARE(rig_->edit()->text(), expected);
  QCOMPARE(QString::fromStdString(selector_->text()), expected);
  QCOMPARE(changes_, expected == "5" ? 0 : 1);
  QVERIFY(watcher.seen().isEmpty());
}

void ControlsTest::clipboardAndUndoAreNotFiltered() {
  QApplication::clipboard()->setText(QStringLiteral("ab 1.2"));
  QTest::keyClick(rig_->edit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(rig_->edit(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("ab 1.2"));
  QCOMPARE(selector_->text(), "ab 1.2");
  QCOMPARE(changes_, 1);

  QTest::keyClick(rig_->edit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(rig_->edit(), Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(selector_->text(), "");
  QCOMPARE(changes_, 2);

  QTest::keyClick(rig_->edit(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("ab 1.2"));
  QCOMPARE(selector_->text(), "ab 1.2");
  QCOMPARE(changes_, 3);

  rig_->edit()->end(false);
  QTest::keyClick(rig_->edit(), Qt::Key_Insert, Qt::ShiftModifier);
  QCOMPARE(selector_->text(), "ab 1.2ab 1.2");
  QCOMPARE(changes_, 4);
}

// Redo by Ctrl+Y as by Ctrl+Shift+Z, whichever keyboard scheme the desktop gives (on X11's,
// which the offscreen platform does not have, Ctrl+Y is no redo key of Qt's; the X11 run of
// this function is text_box_keys_x11), and the key stays in the box: the window's Ctrl+Y
// would redo a table step.
void ControlsTest::redoByEitherKey() {
  int windowKeys = 0;
  KeyCounter counter(&rig_->window, windowKeys);
  rig_->edit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
  QCOMPARE(selector_->text(), "7");
  for (const Qt::KeyboardModifiers redo :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(selector_->text(), "5");
    QTest::keyClick(QApplication::focusWidget(),
                    redo == Qt::ControlModifier ? Qt::Key_Y : Qt::Key_Z, redo);
    QCOMPARE(rig_->edit()->text(), QStringLiteral("7"));
    QCOMPARE(selector_->text(), "7");
  }
  QCOMPARE(changes_, 5);
  QCOMPARE(windowKeys, 0);
}

// Selecting "5" and typing 1, 0 passes through "1" on the way to "10", each one change.
void ControlsTest::everyEditForwardsOnce() {
  QList<std::string> seenTexts;
  selector_->setChangeHandler([&] {
    ++changes_;
    seenTexts << selector_->text();
  });
  rig_->edit()->selectAll();
  typeInto(rig_->edit(), QStringLiteral("10"));
  QCOMPARE(changes_, 2);
  QCOMPARE(seenTexts, (QList<std::string>{"1", "10"}));

  QTest::keyClick(rig_->edit(), Qt::Key_Backspace);
  QTest::keyClick(rig_->edit(), Qt::Key_Home);
  QTest::keyClick(rig_->edit(), Qt::Key_Delete);
  QCOMPARE(changes_, 4);
  QCOMPARE(seenTexts, (QList<std::string>{"1", "10", "1", ""}));
  QCOMPARE(rig_->edit()->text(), QString());
}

void ControlsTest::selectorChangeIsShownNotForwarded() {
  selector_->setText("3");  // a command, as BeispielClick does
  QCOMPARE(changes_, 1);
  rig_->spin->showSelectorText();
  QCOMPARE(rig_->edit()->text(), QStringLiteral("3"));
  QCOMPARE(changes_, 1);
  // Typing continues after the shown text.
  QTest::keyClick(rig_->edit(), '2');
  QCOMPARE(selector_->text(), "32");
  QCOMPARE(changes_, 2);
}

// A text set without typing (an assistive technology's EditableText, a plain setText) runs the
// change handler exactly as the same text typed would: once per change, none for the same text.
void ControlsTest::textSetFromOutsideRunsTheChangePath() {
  rig_->edit()->setText(QStringLiteral("4"));
  QCOMPARE(selector_->text(), "4");
  QCOMPARE(changes_, 1);
  rig_->edit()->setText(QStringLiteral("4"));
  QCOMPARE(changes_, 1);

  // The spin button carries the text box's text and its edits; the text box is no object of
  // its own, but the caret moves it reports itself need a text to be sent (Qt's bridge warns of
  // each one otherwise), and edits by it would pass the spin button by.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(rig_->spin);
  QVERIFY(box != nullptr && box->editableTextInterface() != nullptr);
  QCOMPARE(box->childCount(), 0);
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(rig_->edit());
  QVERIFY(inner->textInterface() != nullptr);
  QCOMPARE(inner->textInterface()->text(0, 1), QStringLiteral("4"));
  QVERIFY(inner->editableTextInterface() == nullptr);
  box->editableTextInterface()->replaceText(0, 1, QStringLiteral("12"));
  QCOMPARE(selector_->text(), "12");
  QCOMPARE(changes_, 2);
  box->editableTextInterface()->deleteText(0, 2);
  QCOMPARE(selector_->text(), "");
  QCOMPARE(changes_, 3);
  box->editableTextInterface()->insertText(0, QStringLiteral("2000"));
  QCOMPARE(selector_->text(), "2000");

  // The text is read whole, and a line question at its end (where a screen reader's caret
  // stands after typing) answers at once with the whole line.
  QAccessibleTextInterface* text = box->textInterface();
  QCOMPARE(text->characterCount(), 4);
  QCOMPARE(text->text(0, 4), QStringLiteral("2000"));
  QCOMPARE(box->text(QAccessible::Value), QStringLiteral("2000"));
  wholeAtTheEnd(text, QStringLiteral("2000"));
}

// The spin button's value: the selector's reading, unclamped; setting it is the selector's set
// value, clamped to 1..10, which runs the change handler only when the text changes.
void ControlsTest::valueInterfaceReadsAndSetsTheSelector() {
  QAccessibleInterface* spin = QAccessible::queryAccessibleInterface(rig_->spin);
  QVERIFY(spin != nullptr);
  QCOMPARE(spin->role(), QAccessible::SpinBox);
  QAccessibleValueInterface* value = spin->valueInterface();
  QVERIFY(value != nullptr);
  QCOMPARE(value->minimumValue().toInt(), 1);
  QCOMPARE(value->maximumValue().toInt(), 10);
  QCOMPARE(value->minimumStepSize().toInt(), 1);
  QCOMPARE(value->currentValue().toInt(), 5);

  struct Step {
    QVariant set;
    const char* text;
    int changes;
  };
  const Step steps[] = {
      {4, "4", 1}, {4.0, "4", 1},    {6.4, "6", 2},           {15, "10", 3},         {-3, "1", 4},
      {1, "1", 4}, {1e300, "10", 5}, {std::nan(""), "10", 5}, {QVariant(), "10", 5},
  };
  for (const Step& step : steps) {
    value->setCurrentValue(step.set);
    QCOMPARE(selector_->text(), step.text);
    QCOMPARE(rig_->edit()->text(), QString::fromLatin1(step.text));
    QCOMPARE(changes_, step.changes);
  }
  setStart("12");
  QCOMPARE(value->currentValue().toInt(), 12);
  setStart("abc");
  QCOMPARE(value->currentValue().toInt(), 1);
}

// The box, not its text box, is the focused control (to assistive technology the spin button);
// keys that reach it as the user's keys do (to the focus widget) type, step and are filtered.
void ControlsTest::theSpinButtonHoldsTheFocus() {
  QCOMPARE(QApplication::focusWidget(), rig_->spin);
  QVERIFY(rig_->edit()->hasFocus());
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&rig_->window);
  QCOMPARE(window->focusChild(), QAccessible::queryAccessibleInterface(rig_->spin));
  QVERIFY(QAccessible::queryAccessibleInterface(rig_->spin)->state().focused);

  rig_->edit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12x"));
  QCOMPARE(rig_->edit()->text(), QStringLiteral("12"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("10"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QCOMPARE(selector_->text(), "1");
  QCOMPARE(changes_, 4);
  // A click into the text box gives the focus to the box.
  rig_->other->setFocus(Qt::OtherFocusReason);
  QTest::mouseClick(rig_->edit(), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), rig_->spin);
}

// Any other line edit (a file dialog's name field) answers a screen reader's word and sentence
// questions at the end of its text at once; Qt's own interface loops there for good.
void ControlsTest::aLineEditAnswersAtTheEndOfItsText() {
  QLineEdit edit(QStringLiteral("2000"));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&edit);
  QCOMPARE(iface->role(), QAccessible::EditableText);
  QAccessibleTextInterface* text = iface->textInterface();
  wholeAtTheEnd(text, QStringLiteral("2000"));
  int start = 0;
  int end = 0;
  iface->editableTextInterface()->insertText(4, QStringLiteral(" 1"));
  QCOMPARE(edit.text(), QStringLiteral("2000 1"));
  QCOMPARE(text->textAtOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral("1"));
  edit.setReadOnly(true);
  QVERIFY(iface->editableTextInterface() == nullptr);
}

void ControlsTest::arrowKeysStep_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("expected");

  QTest::newRow("5 up") << "5" << int(Qt::Key_Up) << "6";
  QTest::newRow("5 down") << "5" << int(Qt::Key_Down) << "4";
  QTest::newRow("10 up") << "10" << int(Qt::Key_Up) << "10";
  QTest::newRow("1 down") << "1" << int(Qt::Key_Down) << "1";
  QTest::newRow("15 up") << "15" << int(Qt::Key_Up) << "10";
  QTest::newRow("0 down") << "0" << int(Qt::Key_Down) << "1";
  QTest::newRow("-3 up") << "-3" << int(Qt::Key_Up) << "1";
  QTest::newRow("abc up") << "abc" << int(Qt::Key_Up) << "2";
}

void ControlsTest::arrowKeysStep() {
  QFETCH(QString, start);
  QFETCH(int, key);
  QFETCH(QString, expected);
  setStart(start.toStdString());
  QTest::keyClick(rig_->edit(), static_cast<Qt::Key>(key));
  QCOMPARE(rig_->edit()->text(), expected);
  QCOMPARE(QString::fromStdString(selector_->text()), expected);
  QCOMPARE(changes_, expected == start ? 0 : 1);
}

void ControlsTest::arrowButtonStepsOnRelease() {
  rig_->other->setFocus(Qt::OtherFocusReason);
  const QPoint up = rig_->spin->upButtonRect().center();
  const QPoint down = rig_->spin->downButtonRect().center();
  QVERIFY(up.y() < down.y());

  QTest::mousePress(rig_->spin, Qt::LeftButton, {}, up);
  QVERIFY(rig_->edit()->hasFocus());
  QCOMPARE(selector_->text(), "5");
  QCOMPARE(changes_, 0);
  QTest::mouseRelease(rig_->spin, Qt::LeftButton, {}, up);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("6"));
  QCOMPARE(changes_, 1);

  QTest::mouseClick(rig_->spin, Qt::LeftButton, {}, down);
  QTest::mouseClick(rig_->spin, Qt::LeftButton, {}, down);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("4"));
  QCOMPARE(changes_, 3);

  // At the end of the range the click changes nothing and runs no handler.
  setStart("10");
  QTest::mouseClick(rig_->spin, Qt::LeftButton, {}, up);
  QCOMPARE(rig_->edit()->text(), QStringLiteral("10"));
  QCOMPARE(changes_, 0);
}

void ControlsTest::arrowButtonReleasedElsewhereDoesNotStep() {
  const QPoint up = rig_->spin->upButtonRect().center();
  QTest::mousePress(rig_->spin, Qt::LeftButton, {}, up);
  QTest::mouseMove(rig_->spin, rig_->spin->downButtonRect().center());
  QTest::mouseRelease(rig_->spin, Qt::LeftButton, {}, rig_->spin->downButtonRect().center());
  QCOMPARE(selector_->text(), "5");
  QCOMPARE(changes_, 0);
}

// Held: the first repeat comes no sooner than 400 ms after the press, the next ones no sooner
// than 100 ms apart, and the release over the button is one more step.
void ControlsTest::heldArrowButtonRepeats() {
  setStart("1");
  QList<qint64> stepTimes;
  QElapsedTimer clock;
  selector_->setChangeHandler([&] {
    ++changes_;
    stepTimes << clock.elapsed();
  });
  const QPoint up = rig_->spin->upButtonRect().center();
  clock.start();
  QTest::mousePress(rig_->spin, Qt::LeftButton, {}, up);
  QTRY_COMPARE_WITH_TIMEOUT(changes_, 2, 3000);
  QTest::mouseRelease(rig_->spin, Qt::LeftButton, {}, up);
  QCOMPARE(changes_, 3);
  QCOMPARE(selector_->text(), "4");
  QVERIFY2(stepTimes[0] >= SpinEdit::RepeatDelayMs, qPrintable(QString::number(stepTimes[0])));
  QVERIFY2(stepTimes[1] - stepTimes[0] >= SpinEdit::RepeatIntervalMs,
           qPrintable(QString::number(stepTimes[1] - stepTimes[0])));

  // Released, it repeats no more.
  QTest::qWait(SpinEdit::RepeatDelayMs + SpinEdit::RepeatIntervalMs);
  QCOMPARE(changes_, 3);
}

// The real dimension routine behind the box: "12" gives N = 12, moving the focus to another
// control clamps it to "10" and N = 10.
void ControlsTest::leaveClampsWhenFocusMovesToAnotherControl() {
  rig_.reset();
  SilentDialog dialog;
  GaussCore core(dialog);
  core.decimalSeparator().set(',');
  core.FormCreate(nullptr);
  Rig rig(core.SpinEditN, core.decimalSeparator());
  rig.edit()->selectAll();
  typeInto(rig.edit(), QStringLiteral("12"));
  QCOMPARE(core.n(), 12);
  QCOMPARE(core.FeldA.rowCount(), 13);

  QTest::mouseClick(rig.other, Qt::LeftButton);
  QVERIFY(rig.other->hasFocus());
  QCOMPARE(rig.edit()->text(), QStringLiteral("10"));
  QCOMPARE(core.n(), 10);
  QCOMPARE(core.FeldA.rowCount(), 11);

  // A text that reads as 1 stays as it is when left.
  rig.edit()->setFocus(Qt::OtherFocusReason);
  rig.edit()->selectAll();
  typeInto(rig.edit(), QStringLiteral("-"));
  rig.other->setFocus(Qt::TabFocusReason);
  QCOMPARE(rig.edit()->text(), QStringLiteral("-"));
  QCOMPARE(core.n(), 1);
  rig.window.close();
}

void ControlsTest::noLeaveForNoFocusButtonOrDeactivation() {
  rig_->edit()->selectAll();
  typeInto(rig_->edit(), QStringLiteral("12"));
  QCOMPARE(changes_, 2);

  int clicks = 0;
  connect(rig_->button, &QAbstractButton::clicked, this, [&] { ++clicks; });
  QTest::mouseClick(rig_->button, Qt::LeftButton);
  QCOMPARE(clicks, 1);
  QVERIFY(rig_->edit()->hasFocus());
  QCOMPARE(selector_->text(), "12");

  // Another window becoming active is no leave either.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
  QCOMPARE(selector_->text(), "12");
  QCOMPARE(changes_, 2);
}

// The box does not repair an empty text; that is the change handler's rule.
void ControlsTest::emptyTextIsLeftToTheChangeHandler() {
  QTest::keyClick(rig_->edit(), Qt::Key_Backspace);
  QCOMPARE(rig_->edit()->text(), QString());
  QCOMPARE(selector_->text(), "");
  QCOMPARE(changes_, 1);
  rig_->other->setFocus(Qt::TabFocusReason);
  QCOMPARE(selector_->text(), "");
}

void ControlsTest::emptyTextBecomesThreeThroughTheCore() {
  rig_.reset();
  SilentDialog dialog;
  GaussCore core(dialog);
  core.FormCreate(nullptr);
  Rig rig(core.SpinEditN, core.decimalSeparator());
  QTest::keyClick(rig.edit(), Qt::Key_Backspace);
  QCOMPARE(rig.edit()->text(), QStringLiteral("3"));
  QCOMPARE(core.n(), 3);
  QCOMPARE(core.FeldB.rowCount(), 4);
  // Deleting the "3" brings it back; typing goes on after it.
  QTest::keyClick(rig.edit(), Qt::Key_Backspace);
  QCOMPARE(rig.edit()->text(), QStringLiteral("3"));
  QTest::keyClick(rig.edit(), '1');
  QCOMPARE(rig.edit()->text(), QStringLiteral("31"));
  QCOMPARE(core.n(), 31);
  rig.window.close();
}

// The box is 22 px high and so is its drawn frame: the top and bottom rows are frame, not the
// background that the style would leave there (Fusion leaves one row each).
void ControlsTest::frameFillsTheFullHeight() {
  SpinEdit* spin = rig_->spin;
  QCOMPARE(spin->height(), 22);
  const QImage image = spin->grab().toImage();
  const QColor ground = spin->palette().color(QPalette::Window);
  for (const int x : {10, spin->width() / 2}) {
    for (const int y : {0, spin->height() - 1}) {
      QVERIFY2(image.pixelColor(x, y) != ground, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
  }
  // The arrows and the text box still lie inside the frame.
  const QRect inside = spin->rect().adjusted(1, 1, -1, -1);
  QVERIFY(inside.contains(spin->upButtonRect()));
  QVERIFY(inside.contains(spin->downButtonRect()));
  QVERIFY(inside.contains(spin->lineEdit()->geometry()));
}

void ControlsTest::speedButtonClicksOnReleaseAndTakesNoFocus() {
  rig_->button->setPicture(QPixmap(16, 16));
  int clicks = 0;
  connect(rig_->button, &QAbstractButton::clicked, this, [&] { ++clicks; });
  rig_->other->setFocus(Qt::OtherFocusReason);

  QTest::mousePress(rig_->button, Qt::LeftButton);
  QVERIFY(rig_->button->isDown());
  QCOMPARE(clicks, 0);
  QTest::mouseRelease(rig_->button, Qt::LeftButton);
  QCOMPARE(clicks, 1);
  QVERIFY(!rig_->button->isDown());
  QVERIFY(!rig_->button->isChecked());
  QVERIFY(rig_->other->hasFocus());

  // Released outside: no click.
  QTest::mousePress(rig_->button, Qt::LeftButton);
  const QPoint outside(rig_->button->width() + 5, rig_->button->height() + 5);
  QTest::mouseMove(rig_->button, outside);
  QVERIFY(!rig_->button->isDown());
  QTest::mouseRelease(rig_->button, Qt::LeftButton, {}, outside);
  QCOMPARE(clicks, 1);

  // The keyboard never reaches it: Tab goes round the two text boxes only.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY(QApplication::focusWidget() != rig_->button);
  }
}

// The program icon comes in every size that the resources were built with, and a screen of
// device pixel ratio 2 gets the 32 px drawing for 16 logical pixels, not the 16 px one enlarged.
void ControlsTest::picturesAreBuiltIn() {
  const QIcon icon = applicationIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 22, 32, 48, 64, 128}) {
    QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
  }
  const QPixmap dense = icon.pixmap(QSize(16, 16), 2.0);
  QCOMPARE(dense.size(), QSize(32, 32));
  QCOMPARE(dense.devicePixelRatio(), 2.0);
  QImage pixels = dense.toImage().convertToFormat(QImage::Format_ARGB32);
  pixels.setDevicePixelRatio(1);
  QCOMPARE(pixels,
           QImage(QStringLiteral(":/icons/gauss-32.png")).convertToFormat(QImage::Format_ARGB32));
}

namespace {

// The solve button's calculator in 16 colours, one character a pixel: a light grey
// body lit from the top left (W) with a grey shadow edge (D) in a black outline, a black display
// with two cyan dots, four rows of black keys and the wide red key; "." is transparent.
constexpr const char* CalculatorPixels[16] = {
    "..KKKKKKKKKKKK..", "..KWWWWWWWWWSK..", "..KWKKKKKKKKDK..", "..KWKKKKCKCKDK..",
    "..KWKKKKKKKKDK..", "..KWSSSSSSSSDK..", "..KWSSSSSSSSDK..", "..KWKKSKKSKKDK..",
    "..KWSSSSSSSSDK..", "..KWKKSKKSKKDK..", "..KWSSSSSSSSDK..", "..KWKKSKKSKKDK..",
    "..KWSSSSSSSSDK..", "..KWKKSRRRRRDK..", "..KSDDDDDDDDDK..", "..KKKKKKKKKKKK..",
};

QRgb pixelColour(char c) {
  switch (c) {
    case 'K':
      return qRgb(0, 0, 0);
    case 'W':
      return qRgb(255, 255, 255);
    case 'S':
      return qRgb(192, 192, 192);
    case 'D':
      return qRgb(128, 128, 128);
    case 'C':
      return qRgb(0, 255, 255);
    case 'R':
      return qRgb(255, 0, 0);
    default:
      return qRgba(0, 0, 0, 0);
  }
}

QImage argb(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

void ControlsTest::calculatorAtOnePixelAUnit() {
  const QImage image = argb(calculatorPicture().pixmap(QSize(16, 16), 1.0));
  QCOMPARE(image.size(), QSize(16, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char c = CalculatorPixels[y][x];
      QVERIFY2(
          image.pixel(x, y) == pixelColour(c),
          qPrintable(QStringLiteral("%1,%2 is not %3").arg(x).arg(y).arg(QChar::fromLatin1(c))));
    }
  }
}

// On a denser screen the calculator is drawn for that screen: every pixel one of the picture's
// colours (no smoothing, so every edge is sharp), an outline one device pixel wide, so finer
// than two screen pixels, and so not the 16 px picture enlarged. Disabled, it is embossed.
void ControlsTest::calculatorStaysSharpOnDenserScreens_data() {
  QTest::addColumn<qreal>("ratio");
  QTest::newRow("1.5") << 1.5;
  QTest::newRow("2") << 2.0;
  QTest::newRow("3") << 3.0;
}

void ControlsTest::calculatorStaysSharpOnDenserScreens() {
  QFETCH(qreal, ratio);
  const int side = qRound(16 * ratio);
  const QPixmap pixmap = calculatorPicture().pixmap(QSize(16, 16), ratio);
  QCOMPARE(pixmap.size(), QSize(side, side));
  QCOMPARE(pixmap.devicePixelRatio(), ratio);
  const QImage image = argb(pixmap);

  QSet<QRgb> palette;
  for (const char c : QByteArrayLiteral(".KWSDCR")) {
    palette.insert(pixelColour(c));
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      QVERIFY2(palette.contains(image.pixel(x, y)),
               qPrintable(QStringLiteral("a blended pixel at %1,%2").arg(x).arg(y)));
    }
  }

  // Across the middle: transparent, then the black outline, then the lit white edge.
  const int y = side / 2;
  int x = 0;
  while (qAlpha(image.pixel(x, y)) == 0) {
    ++x;
  }
  QCOMPARE(x, qRound(2 * ratio));
  QCOMPARE(image.pixel(x, y), pixelColour('K'));
  QCOMPARE(image.pixel(x + 1, y), pixelColour('W'));

  const QImage enlarged = argb(calculatorPicture().pixmap(QSize(16, 16), 1.0))
                              .scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QVERIFY(image != enlarged);

  const QImage disabled = argb(calculatorPicture().pixmap(QSize(16, 16), ratio, QIcon::Disabled));
  QSet<QRgb> embossed;
  for (int yy = 0; yy < side; ++yy) {
    for (int xx = 0; xx < side; ++xx) {
      embossed.insert(disabled.pixel(xx, yy));
    }
  }
  QCOMPARE(embossed, (QSet<QRgb>{pixelColour('.'), pixelColour('D'), pixelColour('W')}));
}

// The button takes the picture at its own device pixel ratio when it paints, pixel for pixel.
void ControlsTest::speedButtonDrawsThePictureAtTheScreensResolution() {
  SpeedButton* button = rig_->button;
  button->setPicture(calculatorPicture());
  const QImage face = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const qreal ratio = button->devicePixelRatioF();
  const QImage picture = argb(calculatorPicture().pixmap(QSize(16, 16), ratio));
  const QPoint origin(qRound((button->width() - 16) / 2 * ratio),
                      qRound((button->height() - 16) / 2 * ratio));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (qAlpha(picture.pixel(x, y)) == 255) {
        QVERIFY2(face.pixel(origin + QPoint(x, y)) == picture.pixel(x, y),
                 qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      }
    }
  }
}

void ControlsTest::errorDisplay_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");

  QTest::newRow("conversion error") << "'1.5' ist kein gültiger Gleitkommawert"
                                    << "'1.5' ist kein gültiger Gleitkommawert.";
  QTest::newRow("Integerüberlauf") << "Integerüberlauf"
                                   << "Integerüberlauf.";
  QTest::newRow("keine Lösung!") << "keine Lösung!"
                                 << "keine Lösung!";
  QTest::newRow("Ende.") << "Ende."
                         << "Ende.";
}

void ControlsTest::errorDisplay() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCoreApplication::setApplicationName(QStringLiteral("Linsolve"));
  ModalWatcher watcher;
  showErrorDisplay(message.toStdString());
  QCOMPARE(watcher.seen().size(), 1);
  const SeenModal& box = watcher.seen().front();
  QCOMPARE(box.objectName, QStringLiteral("ErrorDisplay"));
  QCOMPARE(box.accessibleRole, QAccessible::AlertMessage);
  QCOMPARE(box.caption, QStringLiteral("Linsolve"));
  QCOMPARE(box.text, shown);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
  QVERIFY(!box.stayedOpen);
  // None of the program's windows takes input while it is open.
  QCOMPARE(box.modality, Qt::ApplicationModal);
  // Closed, the focus is back where it was.
  QTRY_VERIFY(rig_->edit()->hasFocus());
}

void ControlsTest::dispatchShowsEveryKindOfError_data() {
  QTest::addColumn<std::function<void()>>("raise");
  QTest::addColumn<QString>("shown");

  QTest::newRow("GaussError") << std::function<void()>([] { throw RangeError(); })
                              << "Fehler bei Bereichsprüfung.";
  QTest::newRow("ConversionError") << std::function<void()>([] { throw ConversionError(""); })
                                   << "'' ist kein gültiger Gleitkommawert.";
  QTest::newRow("bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); })
                             << "Zu wenig Arbeitsspeicher.";
  QTest::newRow("std::exception") << std::function<void()>([] {
    throw std::runtime_error("Ein Fehler!");
  }) << "Ein Fehler!";
}

void ControlsTest::dispatchShowsEveryKindOfError() {
  QFETCH(std::function<void()>, raise);
  QFETCH(QString, shown);
  ModalWatcher watcher;
  dispatch(raise);
  QCOMPARE(watcher.seen().size(), 1);
  QCOMPARE(watcher.seen().front().text, shown);
  QCOMPARE(watcher.seen().front().objectName, QStringLiteral("ErrorDisplay"));
}

// An error in a handler that another handler called ends both, and is shown once.
void ControlsTest::nestedDispatchPassesTheErrorOutward() {
  ModalWatcher watcher;
  bool outerContinued = false;
  dispatch([&] {
    dispatch([] { throw IntegerOverflowError(); });
    outerContinued = true;
  });
  QVERIFY(!outerContinued);
  QCOMPARE(watcher.seen().size(), 1);
  QCOMPARE(watcher.seen().front().text, QStringLiteral("Integerüberlauf."));

  // The depth is back at the outermost level: the next error is caught and shown again.
  dispatch([] { throw RangeError(); });
  QCOMPARE(watcher.seen().size(), 2);
}

void ControlsTest::dispatchWithoutErrorShowsNothing() {
  ModalWatcher watcher;
  int runs = 0;
  dispatch([&] { dispatch([&] { ++runs; }); });
  QCOMPARE(runs, 1);
  QTest::qWait(30);
  QVERIFY(watcher.seen().isEmpty());
}

void ControlsTest::errorDialog_data() {
  QTest::addColumn<QString>("closeBy");
  QTest::newRow("Enter") << "Enter";
  QTest::newRow("Escape") << "Escape";
  QTest::newRow("OK") << "OK";
  QTest::newRow("close box") << "close box";
}

void ControlsTest::errorDialog() {
  QFETCH(QString, closeBy);
  ModalWatcher watcher([closeBy](QWidget* modal) {
    if (closeBy == "Enter") {
      QTest::keyClick(modal, Qt::Key_Return);
    } else if (closeBy == "Escape") {
      QTest::keyClick(modal, Qt::Key_Escape);
    } else if (closeBy == "OK") {
      QTest::mouseClick(modal->findChild<QPushButton*>(), Qt::LeftButton);
    } else {
      modal->close();
    }
  });
  QtErrorDialog dialog(&rig_->window);
  dialog.showError("keine Lösung!");
  QCOMPARE(watcher.seen().size(), 1);
  const SeenModal& seen = watcher.seen().front();
  QCOMPARE(seen.objectName, QStringLiteral("ErrorDialog"));
  QCOMPARE(seen.caption, QStringLiteral("Fehler"));
  QCOMPARE(seen.text, QStringLiteral("keine Lösung!"));
  QCOMPARE(seen.accessibleRole, QAccessible::AlertMessage);
  QCOMPARE(seen.iconSize, QSize(32, 32));
  QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
  QVERIFY(seen.firstButtonIsDefault);
  QVERIFY2(!seen.stayedOpen, qPrintable(closeBy + " did not close the dialog"));
  QCOMPARE(seen.modality, Qt::ApplicationModal);
  // Centred on the screen that shows the main window.
  const QPoint offCentre =
      seen.geometry.center() - rig_->window.screen()->availableGeometry().center();
  QVERIFY2(offCentre.manhattanLength() <= 2,
           qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
  QVERIFY(seen.fixedSize);
  QVERIFY(!seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!seen.flags.testFlag(Qt::WindowContextHelpButtonHint));
  QVERIFY(seen.flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
