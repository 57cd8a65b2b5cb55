// The cell editor on its own, offscreen. For texts that fit, a QLineEdit of the same size and
// font is the reference: the same keys and clicks must leave the same text, caret and
// selection. Beyond that: texts far longer than a cell, input methods, the clipboard and what
// assistive technology sees.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>
#include <chrono>
#include <string>
#include <string_view>

#include "solving/document/state_lease.h"
#include "tests/window/caret_blink.h"
#include "tests/window/key_counter.h"
#include "tests/window/modal_watcher.h"
#include "window/access/accessibility.h"
#include "window/controls/cell_editor.h"
#include "window/controls/cell_editor_text.h"
#include "window/controls/cell_painting.h"

using gauss::CellEditor;
using gauss::testing::KeyCounter;
using gauss::testing::UnexpectedModals;

namespace {

// A step of a script: "End", "Shift+Home", "Ctrl+Left", "type:abc", "click:20", "dclick:20".
struct Step {
  QString name;
  void applyTo(QWidget* w) const {
    if (name.startsWith(QLatin1String("type:"))) {
      QTest::keyClicks(w, name.mid(5));
      return;
    }
    if (name.startsWith(QLatin1String("click:")) || name.startsWith(QLatin1String("dclick:"))) {
      const QPoint at(name.section(u':', 1).toInt(), 10);
      if (name.startsWith(u'd')) {
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
      } else {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
      }
      return;
    }
    const QKeySequence seq = QKeySequence::fromString(name);
    const QKeyCombination k = seq[0];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
  }
};

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// A shown, active window holding an editor and a line edit of a cell's size.
struct Pair {
  Pair() {
    // The program installs its accessibility factory from the top, before any editor exists.
    gauss::installAccessibilityFactory();
    editor = new CellEditor(&window);
    editor->setGeometry(0, 0, 64, 24);
    reference = new QLineEdit(&window);
    reference->setFrame(false);
    reference->setGeometry(0, 40, 64, 24);
    window.resize(100, 100);
    window.show();
    window.activateWindow();
    active = QTest::qWaitForWindowActive(&window);
  }
  QWidget window;
  CellEditor* editor = nullptr;
  QLineEdit* reference = nullptr;
  bool active = false;
};

}  // namespace

class CellEditorTest : public QObject {
  Q_OBJECT

  UnexpectedModals modals;

 private slots:
  // A dialog that nothing expected fails the test instead of blocking it.
  void init() { modals.start(); }
  void cleanup() { QVERIFY(modals.noneSeen()); }

  void behavesAsALineEdit_data();
  void behavesAsALineEdit();
  void doubleClickSelectsTheWholeNumber_data();
  void doubleClickSelectsTheWholeNumber();
  void undoAndRedo();
  void caretBlinksWhereverItStands();
  void editedOnlyForEdits();
  void longTextScrollsWithTheCaret();
  void hugeText();
  void inputMethod();
  void clipboard();
  void contextMenu();
  void accessibleText();
  void offsetsAgreeFromBothEnds();
};

void CellEditorTest::behavesAsALineEdit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("steps");
  const auto row = [](const char* name, const QString& text, const QString& steps) {
    QTest::newRow(name) << text << steps.split(u' ');
  };
  // Characters of more than one byte and of more than one UTF-16 unit, clusters.
  row("Backspace after an umlaut", QString::fromUtf8("aä"), "Backspace");
  row("Backspace after an emoji", QString::fromUtf8("a😀"), "Backspace");
  row("Backspace takes a combining mark alone", QString::fromUtf8("e\u0301"), "Backspace");
  row("Delete takes a cluster", QString::fromUtf8("e\u0301x"), "Home Del");
  row("Right steps over a cluster", QString::fromUtf8("e\u0301x"), "Home Right type:y");
  row("Left steps over an emoji", QString::fromUtf8("1😀2"), "Left Left type:y");
  // Selections and the caret at their ends.
  row("Shift+Home then type", "12,5", "Shift+Home type:7");
  row("Left collapses to the start", "12,5", "Shift+Left Shift+Left Left type:x");
  row("Right collapses to the end", "12,5", "Home Shift+Right Right type:x");
  row("Select all, Backspace", "12,5", "Ctrl+A Backspace");
  row("Shift+End from the middle", "12,5", "Home Right Shift+End Del");
  // Words.
  row("Ctrl+Right twice", "1 22 333", "Home Ctrl+Right Ctrl+Right type:|");
  row("Ctrl+Left", "1 22 333", "Ctrl+Left Ctrl+Left type:|");
  row("Shift+Ctrl+Left", "1 22 333", "Ctrl+Shift+Left Del");
  row("Ctrl+Backspace", "1 22 333", "Ctrl+Backspace");
  row("Ctrl+Delete", "1 22 333", "Home Ctrl+Del");
  row("numbers are words", "12,5 3", "Home Ctrl+Right type:|");
  // The mouse.
  row("click in the text", "123456", "click:20 type:|");
  row("Shift+click selects", "123456", "click:8 Shift+End Del");
  row("double click selects a word", "12 345 6", "dclick:25 Del");
  row("triple click selects all", "12 345 6", "dclick:25 click:25 type:x");
}

void CellEditorTest::behavesAsALineEdit() {
  QFETCH(QString, text);
  QFETCH(QStringList, steps);
  Pair p;
  QVERIFY(p.active);
  p.editor->setText(text.toStdString());
  p.reference->setText(text);
  for (const QString& name : steps) {
    // Each takes the focus for its step (a text box drops its selection when it loses it).
    const Step step{name};
    p.editor->setFocus();
    step.applyTo(p.editor);
    const QString shown = qs(p.editor->text());
    const std::size_t cursor = p.editor->utf16Offset(p.editor->cursorPosition());
    const QString selected = qs(p.editor->selectedText());
    p.reference->setFocus();
    step.applyTo(p.reference);
    QCOMPARE(shown, p.reference->text());
    QCOMPARE(cursor, std::size_t(p.reference->cursorPosition()));
    QCOMPARE(selected, p.reference->selectedText());
  }
}

// Where a text box's word ends at the comma of 12,5, the cell editor selects the number: sign,
// digits, separator and exponent; elsewhere a word as before.
void CellEditorTest::doubleClickSelectsTheWholeNumber_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("on");  // the character clicked, by its index
  QTest::addColumn<QString>("selected");
  QTest::newRow("12,5 on the 1") << "12,5" << 0 << "12,5";
  QTest::newRow("12,5 on the 5") << "12,5" << 3 << "12,5";
  QTest::newRow("-1,5E-3 on the E") << "-1,5E-3 x" << 4 << "-1,5E-3";
  QTest::newRow("-1,5E-3 on the sign") << "-1,5E-3 x" << 0 << "-1,5E-3";
  QTest::newRow("a word") << "ab cd" << 3 << "cd";
}

void CellEditorTest::doubleClickSelectsTheWholeNumber() {
  QFETCH(QString, text);
  QFETCH(int, on);
  QFETCH(QString, selected);
  // Both halves of the character, each in an editor of its own (a second double click so soon
  // would be a triple click).
  for (const bool rightHalf : {false, true}) {
    Pair p;
    QVERIFY(p.active);
    p.editor->setFocus();
    p.editor->setText(text.toStdString());
    const auto xOf = [&](int index) {
      p.editor->setCursorPosition(static_cast<std::size_t>(index));
      return p.editor->cursorRect().x();
    };
    const int x = rightHalf ? xOf(on + 1) - 1 : xOf(on) + 1;
    p.editor->home(false);
    QTest::mouseDClick(p.editor, Qt::LeftButton, {}, QPoint(x, 10));
    QCOMPARE(qs(p.editor->selectedText()), selected);
  }
}

void CellEditorTest::undoAndRedo() {
  Pair p;
  p.editor->setFocus();
  p.editor->setText("1");
  QVERIFY(!p.editor->isUndoAvailable());  // loading is not an edit
  QTest::keyClicks(p.editor, "234");
  QTest::keyClick(p.editor, Qt::Key_Backspace);
  QCOMPARE(p.editor->text(), "123");
  QTest::keyClick(p.editor, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(p.editor->text(), "1234");
  QTest::keyClick(p.editor, Qt::Key_Z, Qt::ControlModifier);  // the typing was one step
  QCOMPARE(p.editor->text(), "1");
  QVERIFY(!p.editor->isUndoAvailable());
  QTest::keyClick(p.editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(p.editor->text(), "1234");
  QCOMPARE(p.editor->cursorPosition(), std::size_t{4});
  // Ctrl+Y as well, whichever keyboard scheme the desktop gives (on X11's, which the offscreen
  // platform does not have, it is no redo key of Qt's; the X11 run of this function is
  // text_box_keys_x11); the editor keeps it, since the window's Ctrl+Y redoes a table step.
  int windowKeys = 0;
  const KeyCounter counter(&p.window, windowKeys);
  QTest::keyClick(p.editor, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(p.editor->text(), "123");
  QCOMPARE(windowKeys, 0);
  // A new edit drops what could be redone.
  QTest::keyClick(p.editor, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClicks(p.editor, "x");
  QVERIFY(!p.editor->isRedoAvailable());
  QCOMPARE(p.editor->text(), "1234x");
}

// The caret blinks on the screen at every position, at the desktop's rate even when that
// changes while the editor is open. It used to stand still at every other position: drawn at
// its fractional x rounded, and repainted one pixel to the left of it.
void CellEditorTest::caretBlinksWhereverItStands() {
  using gauss::testing::blinksOnScreen;
  using std::chrono::milliseconds;
  QStyleHints* hints = QGuiApplication::styleHints();
  const int desktopRate = hints->cursorFlashTime();
  hints->setCursorFlashTime(100);
  Pair p;
  QVERIFY(p.active);
  p.editor->setFocus();
  for (const char* text : {"12,5", "-1,5E-3", "1111"}) {
    p.editor->setText(text);
    for (std::size_t pos = 0; pos <= std::string_view(text).size(); ++pos) {
      p.editor->setCursorPosition(pos);
      QVERIFY2(blinksOnScreen(p.editor, milliseconds(1000)),
               qPrintable(QStringLiteral("%1 at %2").arg(text).arg(pos)));
    }
  }
  // From a blink every 100 s to one every 50 ms, without a move of the caret.
  hints->setCursorFlashTime(200'000);
  p.editor->setCursorPosition(1);
  QVERIFY(!blinksOnScreen(p.editor, milliseconds(300)));
  hints->setCursorFlashTime(100);
  QVERIFY(blinksOnScreen(p.editor, milliseconds(1000)));
  hints->setCursorFlashTime(desktopRate);
}

void CellEditorTest::editedOnlyForEdits() {
  Pair p;
  QSignalSpy edited(p.editor, &CellEditor::edited);
  p.editor->setText("abc");
  p.editor->selectAll();
  p.editor->home(false);
  p.editor->setCursorPosition(2);
  QCOMPARE(edited.count(), 0);
  p.editor->insert("x");
  p.editor->backspace();
  p.editor->del();
  p.editor->undo();
  p.editor->insert({});  // nothing inserted, nothing selected: no change
  QCOMPARE(edited.count(), 4);
  QCOMPARE(p.editor->text(), "abc");
}

void CellEditorTest::longTextScrollsWithTheCaret() {
  Pair p;
  QVERIFY(p.active);
  p.editor->setFocus();
  const std::string text = "0123456789012345678901234567890123456789";
  p.editor->setText(text);  // caret at the end: the view shows the end
  const auto caretInside = [&] {
    const QRect caret = p.editor->cursorRect();
    return !caret.isEmpty() && caret.left() >= gauss::CellTextMargin &&
           caret.right() < p.editor->width();
  };
  QVERIFY(p.editor->firstShownPosition() > 0);
  QVERIFY(caretInside());
  QTest::keyClick(p.editor, Qt::Key_Home);
  QCOMPARE(p.editor->firstShownPosition(), std::size_t{0});
  QCOMPARE(p.editor->cursorRect().left(), gauss::CellTextMargin);
  for (int i = 0; i < 30; ++i) {
    QTest::keyClick(p.editor, Qt::Key_Right);
    QVERIFY(caretInside());
  }
  QVERIFY(p.editor->firstShownPosition() > 0);
  // Deleting at the end brings text back in from the left instead of leaving a gap.
  QTest::keyClick(p.editor, Qt::Key_End);
  const std::size_t before = p.editor->firstShownPosition();
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(p.editor, Qt::Key_Backspace);
  }
  QVERIFY(p.editor->firstShownPosition() < before);
  QVERIFY(caretInside());

  // Dragging past either edge selects on and scrolls the view with it.
  const auto dragTo = [&](int x) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), p.editor->mapToGlobal(QPointF(x, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.editor, &move);
  };
  const std::string shortened = p.editor->text();
  QTest::mousePress(p.editor, Qt::LeftButton, {}, QPoint(30, 10));
  const std::size_t pressed = p.editor->cursorPosition();
  for (int i = 0; i < 60; ++i) {
    dragTo(-5);
  }
  QCOMPARE(p.editor->firstShownPosition(), std::size_t{0});
  QCOMPARE(p.editor->selectedText(), shortened.substr(0, pressed));
  for (int i = 0; i < 60; ++i) {
    dragTo(p.editor->width() + 5);
  }
  QTest::mouseRelease(p.editor, Qt::LeftButton, {}, QPoint(p.editor->width() + 5, 10));
  QCOMPARE(p.editor->selectedText(), shortened.substr(pressed));
  QVERIFY(caretInside());
}

void CellEditorTest::hugeText() {
  // 50 MB of digits: one "word", so a word step goes at most a few kilobytes at a time; every
  // step lays out a window near the caret, never the text.
  Pair p;
  p.editor->setFocus();
  std::string huge(50'000'000, '7');
  p.editor->setText(huge);
  QVERIFY(!p.editor->cursorRect().isEmpty());
  QTest::keyClick(p.editor, Qt::Key_Left, Qt::ControlModifier);
  const std::size_t at = p.editor->cursorPosition();
  QVERIFY(at < huge.size());
  QVERIFY(at >= huge.size() - 8192);
  QVERIFY(!p.editor->cursorRect().isEmpty());
  QTest::keyClick(p.editor, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClicks(p.editor, "1");
  QVERIFY(p.editor->text() == "1" + huge.substr(at));
  p.editor->setText(huge);
  p.editor->home(false);
  QTest::keyClicks(p.editor, "1");
  QVERIFY(p.editor->text() == "1" + huge);
  QVERIFY(!p.editor->grab().isNull());
}

void CellEditorTest::inputMethod() {
  Pair p;
  p.editor->setFocus();
  p.editor->setText("ab");
  QInputMethodEvent composing(QStringLiteral("e"), {});
  QApplication::sendEvent(p.editor, &composing);
  QCOMPARE(p.editor->text(), "ab");  // composed text is not text yet
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("é"), -1, 1);  // replaces the "b" before the caret
  QApplication::sendEvent(p.editor, &commit);
  QCOMPARE(qs(p.editor->text()), QString::fromUtf8("aé"));
  // What an input method asks, the way it asks it.
  const QWidget* widget = p.editor;
  QCOMPARE(widget->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("aé"));
  QCOMPARE(widget->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  QCOMPARE(widget->inputMethodQuery(Qt::ImCursorRectangle).toRect(), p.editor->cursorRect());
}

void CellEditorTest::clipboard() {
  Pair p;
  p.editor->setFocus();
  QClipboard* clipboard = QGuiApplication::clipboard();
  p.editor->setText("12,5\xC3\xA4");
  QTest::keyClick(p.editor, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(p.editor, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), QString::fromUtf8("ä"));
  QTest::keyClick(p.editor, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(p.editor, Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), QString::fromUtf8("12,5ä"));
  QCOMPARE(p.editor->text(), "");
  // A pasted text keeps its tabs and line breaks; they show as blanks.
  clipboard->setText(QStringLiteral("1\t2\n3"));
  QTest::keyClick(p.editor, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(p.editor->text(), "1\t2\n3");
  QCOMPARE(gauss::shownText(p.editor->text()), QStringLiteral("1 2 3"));

  // Text dropped on the editor goes in where it lands.
  p.editor->setText("12");
  QMimeData dropped;
  dropped.setText(QStringLiteral("9"));
  const QPointF left(1, 10);
  QDragEnterEvent enter(left.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, {});
  QApplication::sendEvent(p.editor, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(left, Qt::CopyAction, &dropped, Qt::LeftButton, {});
  QApplication::sendEvent(p.editor, &drop);
  QCOMPARE(p.editor->text(), "912");
}

void CellEditorTest::contextMenu() {
  Pair p;
  p.editor->setFocus();
  p.editor->setText("12");
  p.editor->insert("3");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                          p.editor->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(p.editor, &event);
  auto* menu = p.editor->findChild<QMenu*>(QStringLiteral("CellEditorMenu"));
  QVERIFY(menu != nullptr);
  QStringList enabled;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator() && a->isEnabled()) {
      enabled << a->text().section(u'\t', 0, 0);
    }
  }
  // Nothing selected: undo and select all; paste only with text on the clipboard.
  QGuiApplication::clipboard()->clear();
  QCOMPARE(enabled.first(), QCoreApplication::translate("QLineEdit", "&Undo"));
  QVERIFY(enabled.contains(QCoreApplication::translate("QLineEdit", "Select All")));
  QVERIFY(!enabled.contains(QCoreApplication::translate("QLineEdit", "Cu&t")));
  for (QAction* a : menu->actions()) {
    if (a->text().startsWith(QCoreApplication::translate("QLineEdit", "Select All"))) {
      a->trigger();
    }
  }
  QCOMPARE(p.editor->selectedText(), "123");
  menu->close();
}

void CellEditorTest::accessibleText() {
  Pair p;
  p.editor->setAccessibleName(QStringLiteral("Zeile 1, Spalte 1"));
  p.editor->setText("a\xF0\x9F\x98\x80\xC3\xA4");  // a, an emoji (two UTF-16 units), ä
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p.editor);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::EditableText);
  QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Zeile 1, Spalte 1"));
  QVERIFY(iface->state().editable);
  QAccessibleTextInterface* text = iface->textInterface();
  QVERIFY(text != nullptr);
  QCOMPARE(text->characterCount(), 4);
  QCOMPARE(text->cursorPosition(), 4);
  QCOMPARE(text->text(1, 3), QString::fromUtf8("😀"));
  text->setSelection(0, 1, 4);
  QCOMPARE(p.editor->selectedText(), "\xF0\x9F\x98\x80\xC3\xA4");
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  QCOMPARE(QPoint(start, end), QPoint(1, 4));
  // Boundary questions at the end of the text answer at once (Qt's own word and sentence
  // search never ends there).
  for (const auto boundary :
       {QAccessible::SentenceBoundary, QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
    QCOMPARE(text->textAtOffset(4, boundary, &start, &end), QString::fromUtf8("a😀ä"));
    QCOMPARE(QPoint(start, end), QPoint(0, 4));
    QCOMPARE(text->textAfterOffset(4, boundary, &start, &end), QString());
  }
  QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QString::fromUtf8("ä"));
  QCOMPARE(QPoint(start, end), QPoint(3, 4));
  // The text is one attribute run, from any offset: a reader ends the line where the run ends.
  for (int offset : {0, 3, 4}) {
    text->attributes(offset, &start, &end);
    QCOMPARE(QPoint(start, end), QPoint(0, 4));
  }
  QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
  QVERIFY(editable != nullptr);
  QSignalSpy edited(p.editor, &CellEditor::edited);
  editable->insertText(3, QStringLiteral("x"));
  QCOMPARE(qs(p.editor->text()), QString::fromUtf8("a😀xä"));
  editable->replaceText(0, 1, QStringLiteral("b"));
  editable->deleteText(3, 4);
  QCOMPARE(qs(p.editor->text()), QString::fromUtf8("b😀ä"));
  QCOMPARE(edited.count(), 3);

  // While a long command holds the state, each write is a handler that dispatch() refuses: the
  // editor is not touched at all, not changed and changed back.
  {
    const gauss::StateLease lease(gauss::StateLease::Reading);
    editable->insertText(0, QStringLiteral("x"));
    editable->replaceText(0, 1, QStringLiteral("c"));
    editable->deleteText(0, 1);
  }
  QCOMPARE(qs(p.editor->text()), QString::fromUtf8("b😀ä"));
  QCOMPARE(edited.count(), 3);
  editable->insertText(0, QStringLiteral("x"));
  QCOMPARE(edited.count(), 4);
}

// The offsets of Qt's text interfaces are counted from the nearer end of the text; they must
// be those counted from the start, after edits too (the whole text's count is kept through
// them).
void CellEditorTest::offsetsAgreeFromBothEnds() {
  Pair p;
  p.editor->setText(
      "a\xF0\x9F\x98\x80\xC3\xA4"
      "bc\xE2\x82\xAC\xF0\x9F\x98\x80");  // a😀äbc€😀
  const auto check = [&p] {
    const std::string& text = p.editor->text();
    for (std::size_t b = 0; b <= text.size(); ++b) {
      QCOMPARE(p.editor->utf16Offset(b), gauss::unitsOf(std::string_view(text).substr(0, b)));
    }
    for (std::size_t u = 0; u <= gauss::unitsOf(text) + 1; ++u) {
      QCOMPARE(p.editor->byteOffset(u), gauss::bytesOfUnits(text, u));
    }
  };
  check();
  p.editor->end(false);
  p.editor->insert("\xC3\xB6\xF0\x9F\x98\x80");  // ö😀 typed at the end
  check();
  p.editor->backspace();
  p.editor->home(false);
  p.editor->del();
  check();
  p.editor->undo();
  check();
}

QTEST_MAIN(CellEditorTest)
#include "cell_editor_test.moc"
