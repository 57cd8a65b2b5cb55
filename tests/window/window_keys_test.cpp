// The main window's own keys, offscreen, pressed where the focus is: Ctrl+Tab and Ctrl+Shift+Tab
// out of every control, Ctrl+Return and Ctrl+Enter as a click on Rechne, and what a screen
// reader is told: Rechne's key and the outcome of a solve.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <tuple>

#include "solving/messages.h"
#include "tests/window/grid_fixture.h"
#include "tests/window/modal_watcher.h"
#include "window/announcer.h"
#include "window/main_window.h"
#include "window/spin_edit.h"
#include "window/string_grid.h"

using namespace gauss;
using gauss::testing::ModalWatcher;
using gauss::testing::press;
using gauss::testing::SeenModal;
using gauss::testing::type;

class WindowKeysTest : public QObject, gauss::testing::MainWindowRig {
  Q_OBJECT

  QWidget* focus() const { return QApplication::focusWidget(); }
  bool focusIn(QWidget* control) const {
    return focus() != nullptr && (focus() == control || control->isAncestorOf(focus()));
  }
  QWidget* named(const char* name) const { return control<QWidget>(name); }
  // One equation 3x = 1, typed; the right-hand side's editor is left open.
  void typeOneEquation() {
    typeIntoSelector(QStringLiteral("1"));
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("3"));
    clickCell("FeldB", 1, 1);
    type(QStringLiteral("1"));
    QVERIFY(grid("FeldB")->isEditing());
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationName(QString::fromStdString(
        applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  }
  void init() { open(); }
  void cleanup() { close(); }

  void ctrlTabLeavesEveryControl_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("to");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("FeldA") << "FeldA" << false << Qt::Key_Tab << ctrl << "SpinEditN";
    QTest::newRow("FeldA editing") << "FeldA" << true << Qt::Key_Tab << ctrl << "SpinEditN";
    QTest::newRow("FeldB editing") << "FeldB" << true << Qt::Key_Tab << ctrl << "Beispiel";
    QTest::newRow("SpinEditN") << "SpinEditN" << false << Qt::Key_Tab << ctrl << "FeldX";
    QTest::newRow("Beispiel") << "Beispiel" << false << Qt::Key_Tab << ctrl << "FeldA";
    // Backwards in every form the platform reports Ctrl+Shift+Tab in.
    for (const auto& [form, key, modifiers] :
         {std::tuple{"Ctrl+Shift+Backtab", Qt::Key_Backtab, ctrlShift},
          std::tuple{"Ctrl+Backtab", Qt::Key_Backtab, ctrl},
          std::tuple{"Ctrl+Shift+Tab", Qt::Key_Tab, ctrlShift}}) {
      const auto row = [&](const char* from, bool editing, const char* to) {
        QTest::addRow("%s %s%s", from, form, editing ? " editing" : "")
            << from << editing << key << modifiers << to;
      };
      row("FeldA", false, "Beispiel");
      row("FeldA", true, "Beispiel");
      row("FeldX", false, "SpinEditN");
      row("SpinEditN", false, "FeldA");
      row("Beispiel", false, "FeldB");
    }
  }
  void ctrlTabLeavesEveryControl() {
    QFETCH(QString, from);
    QFETCH(bool, editing);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, to);
    QWidget* start = named(from.toLatin1().constData());
    start->setFocus(Qt::OtherFocusReason);
    QVERIFY(focusIn(start));
    if (editing) {
      type(QStringLiteral("7"));
      QVERIFY(grid(from.toLatin1().constData())->isEditing());
    }
    press(key, modifiers);
    QVERIFY2(focusIn(named(to.toLatin1().constData())),
             qPrintable(QStringLiteral("the focus is on %1").arg(focus()->objectName())));
    if (editing) {
      // Closed as leaving the grid closes it, the text kept.
      QVERIFY(!grid(from.toLatin1().constData())->isEditing());
      QCOMPARE(table(from.toStdString()).cell(1, 1), "7");
    }
  }

  void tabStillCyclesInsideFeldA() {
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(grid("FeldA")->hasFocus());
    QCOMPARE(grid("FeldA")->currentColumn(), 5);
    QCOMPARE(grid("FeldA")->currentRow(), 5);
  }

  void ctrlTabLeavesTheSelectorAsTabDoes() {
    typeIntoSelector(QStringLiteral("12"));
    QCOMPARE(window->core().n(), 12);
    press(Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(grid("FeldX")->hasFocus());
    QCOMPARE(selectorBox()->text(), QStringLiteral("10"));
  }

  void ctrlReturnSolvesAsAClickOnRechne_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Enter on the keypad")
        << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
  }
  void ctrlReturnSolvesAsAClickOnRechne() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    typeOneEquation();
    press(key, modifiers);
    // The text of the open editor counted; the editor and the focus stayed.
    QTRY_COMPARE(table("FeldX").cell(1, 1), "0,33333333");
    QVERIFY(grid("FeldB")->isEditing());
    QVERIFY(focusIn(grid("FeldB")));
  }

  void ctrlReturnKeepsATypedNAboveTen() {
    typeIntoSelector(QStringLiteral("12"));
    press(Qt::Key_Return, Qt::ControlModifier);
    // The solve ran on twelve empty equations: the first empty cell's error, and the selector
    // was not left, so N stayed 12.
    QTRY_COMPARE(modals->seen().size(), 1);
    const QList<SeenModal> seen = modals->take();
    QCOMPARE(seen[0].text, QStringLiteral("'' ist kein gültiger Gleitkommawert."));
    QCOMPARE(selectorBox()->text(), QStringLiteral("12"));
    QCOMPARE(window->core().n(), 12);
  }

  void rechneTellsItsKeyAndWhatItDoes() {
    QAccessibleInterface* rechne = QAccessible::queryAccessibleInterface(named("Rechne"));
    QVERIFY(rechne != nullptr);
    QAccessibleActionInterface* actions = rechne->actionInterface();
    QVERIFY(actions != nullptr);
    QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QStringLiteral("Ctrl+Return")});
    const QString description = rechne->text(QAccessible::Description);
    QVERIFY2(description != rechne->text(QAccessible::Name), qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("Strg+Eingabe")), qPrintable(description));
  }

  // The keys are discoverable: each table names its own in its description, and F1 opens the
  // help from wherever the focus is, an open cell editor too; Escape closes it and the focus is
  // back, the editor still open.
  void eachTableNamesItsKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("FeldA") << "FeldA"
                           << QStringList{"Tab", "Strg+Tab", "Strg+Eingabe", "F2", "Strg+Z", "F1"};
    QTest::newRow("FeldX") << "FeldX" << QStringList{"Tab", "Strg+Tab", "Strg+Eingabe", "F1"};
    QTest::newRow("FeldB") << "FeldB"
                           << QStringList{"Tab", "Strg+Tab", "Strg+Eingabe", "F2", "Strg+Z", "F1"};
  }
  void eachTableNamesItsKeys() {
    QFETCH(QString, name);
    QFETCH(QStringList, keys);
    const QString description =
        QAccessible::queryAccessibleInterface(named(name.toLatin1().constData()))
            ->text(QAccessible::Description);
    for (const QString& key : keys) {
      QVERIFY2(description.contains(key), qPrintable(description));
    }
  }

  void f1OpensTheHelpAndEscapeClosesIt() {
    ModalWatcher watcher([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    clickCell("FeldA", 2, 2);
    type(QStringLiteral("4"));
    QVERIFY(grid("FeldA")->isEditing());
    press(Qt::Key_F1);
    QTRY_COMPARE(watcher.seen().size(), 1);
    const SeenModal help = watcher.take()[0];
    QCOMPARE(help.objectName, QStringLiteral("Help"));
    QCOMPARE(help.caption, QStringLiteral("Hilfe"));
    QVERIFY(!help.stayedOpen);
    QCOMPARE(help.buttons, QStringList{QStringLiteral("Schließen")});
    // Lines, each a label of its own: a reader reads each label, but a message box's text only
    // when it is one line.
    const QString text = help.labels.join('\n');
    for (const QString& line : help.labels) {
      QVERIFY2(!line.contains('\n'), qPrintable(line));
    }
    for (const char* part : {"Strg+Tab", "Strg+Umschalt+Tab", "F2", "Strg+Eingabe", "Strg+Z",
                             "Umschalt+F10", "Anzahl der Gleichungen", "1.", "4.", "Escape"}) {
      QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    }
    reactivate();
    QVERIFY(grid("FeldA")->isEditing());
    QVERIFY(focusIn(grid("FeldA")));
    QCOMPARE(table("FeldA").cell(2, 2), "4");
  }

  void solveIsAnnouncedWithoutMovingTheFocus() {
    auto* announcer = control<Announcer>("Announcer");
    QSignalSpy said(announcer, &Announcer::announced);
    QTest::mouseClick(named("Beispiel"), Qt::LeftButton);
    QVERIFY(focusIn(named("Beispiel")));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.takeFirst()[0].toString(), QStringLiteral("Beispiel geladen"));
    press(Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(), QStringLiteral("X1 3, X2 -2, X3 1"));
    QVERIFY(focusIn(named("Beispiel")));
    // To assistive technology a notification that carries the message.
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(announcer);
    QCOMPARE(notification->role(), QAccessible::Notification);
    QCOMPARE(notification->text(QAccessible::Name), QStringLiteral("X1 3, X2 -2, X3 1"));

    // "keine Lösung!" is its dialog's alone, and so is an error.
    said.clear();
    typeOneEquation();
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("0"));
    QTest::mouseClick(named("Rechne"), Qt::LeftButton);
    QCOMPARE(modals->take().size(), 1);
    reactivate();
    clickCell("FeldA", 1, 1);
    type(QStringLiteral("x"));
    QTest::mouseClick(named("Rechne"), Qt::LeftButton);
    QCOMPARE(modals->take().size(), 1);
    QCOMPARE(said.size(), 0);
  }
};

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
