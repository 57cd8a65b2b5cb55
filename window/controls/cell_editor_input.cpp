// The cell editor's input: keys, input methods, the mouse (a click places the caret, a drag
// selects, a double click a word, a third click everything, the middle button pastes the
// selection), the context menu, dropped text and the focus, as in a one-line text box.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <optional>
#include <utility>

#include "window/controls/cell_editor.h"
#include "window/controls/cell_painting.h"
#include "window/controls/text_keys.h"

namespace gauss {

namespace {

// Around the caret, input methods see this much text on each side.
constexpr std::size_t NearbyBytes = 256;

// The entry's key in the menu's shortcut column, where a screen reader reads it as the entry's
// key and not as part of its name; in a menu of no menu bar it takes no key.
QAction* withShortcut(QAction* entry, QKeySequence::StandardKey key) {
  entry->setShortcut(key);
  return entry;
}

}  // namespace

// --- keyboard and input methods ----------------------------------------------------------

namespace {

struct SchemeKey {
  QKeySequence::StandardKey key;
  CellEditor::EditKey edit;
};

// The keyboard scheme's keys, in the order they are tried: the first that matches counts.
constexpr SchemeKey SchemeKeys[] = {
    {QKeySequence::MoveToNextChar, CellEditor::EditKey::Right},
    {QKeySequence::MoveToPreviousChar, CellEditor::EditKey::Left},
    {QKeySequence::SelectNextChar, CellEditor::EditKey::SelectRight},
    {QKeySequence::SelectPreviousChar, CellEditor::EditKey::SelectLeft},
    {QKeySequence::MoveToNextWord, CellEditor::EditKey::WordRight},
    {QKeySequence::MoveToPreviousWord, CellEditor::EditKey::WordLeft},
    {QKeySequence::SelectNextWord, CellEditor::EditKey::SelectWordRight},
    {QKeySequence::SelectPreviousWord, CellEditor::EditKey::SelectWordLeft},
    {QKeySequence::MoveToStartOfLine, CellEditor::EditKey::Home},
    {QKeySequence::MoveToStartOfBlock, CellEditor::EditKey::Home},
    {QKeySequence::MoveToStartOfDocument, CellEditor::EditKey::Home},
    {QKeySequence::SelectStartOfLine, CellEditor::EditKey::SelectHome},
    {QKeySequence::SelectStartOfBlock, CellEditor::EditKey::SelectHome},
    {QKeySequence::SelectStartOfDocument, CellEditor::EditKey::SelectHome},
    {QKeySequence::MoveToEndOfLine, CellEditor::EditKey::End},
    {QKeySequence::MoveToEndOfBlock, CellEditor::EditKey::End},
    {QKeySequence::MoveToEndOfDocument, CellEditor::EditKey::End},
    {QKeySequence::SelectEndOfLine, CellEditor::EditKey::SelectEnd},
    {QKeySequence::SelectEndOfBlock, CellEditor::EditKey::SelectEnd},
    {QKeySequence::SelectEndOfDocument, CellEditor::EditKey::SelectEnd},
    {QKeySequence::SelectAll, CellEditor::EditKey::SelectAll},
    {QKeySequence::Copy, CellEditor::EditKey::Copy},
    {QKeySequence::Cut, CellEditor::EditKey::Cut},
    {QKeySequence::Paste, CellEditor::EditKey::Paste},
    {QKeySequence::Undo, CellEditor::EditKey::Undo},
    {QKeySequence::Delete, CellEditor::EditKey::Delete},
    {QKeySequence::DeleteEndOfWord, CellEditor::EditKey::DeleteWordRight},
    {QKeySequence::DeleteStartOfWord, CellEditor::EditKey::DeleteWordLeft},
};

}  // namespace

CellEditor::EditKey CellEditor::editKeyFor(const QKeyEvent& e) {
  // Before the scheme's own keys: on X11 Ctrl+Y is no redo there and must not reach the
  // window, whose Ctrl+Y redoes a table entry.
  if (isRedoKey(e)) {
    return EditKey::Redo;
  }
  for (const SchemeKey& k : SchemeKeys) {
    if (e.matches(k.key)) {
      return k.edit;
    }
  }
  if (e.key() == Qt::Key_Backspace &&
      (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
    return EditKey::Backspace;
  }
  const QString typed = e.text();
  const bool shortcut = (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
  const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
    return isPrintable(c.unicode());
  });
  return shortcut || !printable ? EditKey::None : EditKey::Type;
}

void CellEditor::actOnEditKey(EditKey key, const QString& typed) {
  const std::size_t caret = model_.cursor();
  switch (key) {
    case EditKey::None:
      return;
    case EditKey::Redo:
      redo();
      return;
    case EditKey::Right:
      moveTo(hasSelectedText() ? selectionEnd() : nextPosition(caret, Boundary::Character), false);
      return;
    case EditKey::Left:
      moveTo(hasSelectedText() ? selectionStart() : previousPosition(caret, Boundary::Character),
             false);
      return;
    case EditKey::SelectRight:
      moveTo(nextPosition(caret, Boundary::Character), true);
      return;
    case EditKey::SelectLeft:
      moveTo(previousPosition(caret, Boundary::Character), true);
      return;
    case EditKey::WordRight:
      moveTo(nextPosition(caret, Boundary::Word), false);
      return;
    case EditKey::WordLeft:
      moveTo(previousPosition(caret, Boundary::Word), false);
      return;
    case EditKey::SelectWordRight:
      moveTo(nextPosition(caret, Boundary::Word), true);
      return;
    case EditKey::SelectWordLeft:
      moveTo(previousPosition(caret, Boundary::Word), true);
      return;
    case EditKey::Home:
    case EditKey::SelectHome:
      home(key == EditKey::SelectHome);
      return;
    case EditKey::End:
    case EditKey::SelectEnd:
      end(key == EditKey::SelectEnd);
      return;
    case EditKey::SelectAll:
      selectAll();
      return;
    case EditKey::Copy:
      copy();
      return;
    case EditKey::Cut:
      cut();
      return;
    case EditKey::Paste:
      paste();
      return;
    case EditKey::Undo:
      undo();
      return;
    case EditKey::Delete:
      del();
      return;
    case EditKey::DeleteWordRight:
    case EditKey::DeleteWordLeft:
      if (hasSelectedText()) {
        del();
      } else if (key == EditKey::DeleteWordRight) {
        apply(caret, nextPosition(caret, Boundary::Word), {}, false);
      } else {
        apply(previousPosition(caret, Boundary::Word), caret, {}, false);
      }
      return;
    case EditKey::Backspace:
      backspace();
      return;
    case EditKey::Type:
      insert(typed.toStdString());
      return;
  }
}

void CellEditor::keyPressEvent(QKeyEvent* e) {
  const EditKey key = editKeyFor(*e);
  if (key == EditKey::None) {
    e->ignore();
    return;
  }
  actOnEditKey(key, e->text());
  e->accept();
}

void CellEditor::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
    std::size_t from = selectionStart();
    std::size_t to = selectionEnd();
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
      // The replaced range counts UTF-16 units from the caret.
      const std::size_t caretUnits = utf16Offset(model_.cursor());
      const auto at = [&](qsizetype units) {
        const qsizetype target = static_cast<qsizetype>(caretUnits) + units;
        return byteOffset(static_cast<std::size_t>(std::max<qsizetype>(0, target)));
      };
      from = at(e->replacementStart());
      to = std::max(from, at(e->replacementStart() + e->replacementLength()));
    }
    apply(from, to, e->commitString().toStdString(), true);
  }
  preedit_ = e->preeditString();
  preeditCursor_ = clampToInt(static_cast<std::size_t>(preedit_.size()));
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = std::clamp(a.start, 0, preeditCursor_);
    }
  }
  update();
  updateMicroFocus();
  e->accept();
}

QVariant CellEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods see the text near the caret, not the whole of a huge cell.
  const std::size_t nearBegin =
      model_.charStart(model_.cursor() - std::min(model_.cursor(), NearbyBytes));
  const std::size_t nearEnd = model_.charStart(
      model_.cursor() + std::min(model_.text().size() - model_.cursor(), NearbyBytes));
  const std::string_view nearby =
      std::string_view(model_.text()).substr(nearBegin, nearEnd - nearBegin);
  const auto nearbyOffset = [&](std::size_t pos) {
    return clampToInt(unitsOf(nearby.substr(0, std::clamp(pos, nearBegin, nearEnd) - nearBegin)));
  };
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
      return cursorRect();
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText:
      return toQString(nearby);
    case Qt::ImCursorPosition:
      return nearbyOffset(model_.cursor());
    case Qt::ImAnchorPosition:
      return nearbyOffset(model_.anchor());
    case Qt::ImCurrentSelection:
      return toQString(std::string_view(model_.text())
                           .substr(std::clamp(selectionStart(), nearBegin, nearEnd),
                                   std::clamp(selectionEnd(), nearBegin, nearEnd) -
                                       std::clamp(selectionStart(), nearBegin, nearEnd)));
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QWidget::inputMethodQuery(query);
  }
}

// --- mouse, menu and focus ---------------------------------------------------------------

void CellEditor::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (e->button() == Qt::LeftButton && tripleClick_.isActive() &&
      (e->position().toPoint() - doubleClickPos_).manhattanLength() <
          QApplication::startDragDistance()) {
    // A third click soon after a double click selects the whole text.
    tripleClick_.stop();
    selectAll();
  } else if (e->button() == Qt::LeftButton) {
    moveTo(positionAt(x), (e->modifiers() & Qt::ShiftModifier) != 0);
    selecting_ = true;
  } else if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    moveTo(positionAt(x), false);
    paste(QClipboard::Selection);
  }
  e->accept();
}

void CellEditor::mouseMoveEvent(QMouseEvent* e) {
  if (selecting_ && (e->buttons() & Qt::LeftButton) != 0) {
    // Past the right edge the caret reaches the first hidden character, so the view follows.
    moveTo(positionAt(e->position().toPoint().x()), true);
  }
  e->accept();
}

void CellEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    selecting_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection()) {
      clipboard->setText(toQString(selectedText()), QClipboard::Selection);
    }
  }
  e->accept();
}

void CellEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->accept();
    return;
  }
  // The number under the pointer, sign, separator and exponent included (a word would end at
  // the comma of 12,5); elsewhere the word, without the blanks after it.
  const std::size_t at = positionAt(e->position().toPoint().x());
  // The caret position nearest the pointer lies after the character under it when the right
  // half of that character was hit.
  std::optional<std::pair<std::size_t, std::size_t>> number = numberAt(model_.text(), at);
  if (!number && at > 0) {
    number = numberAt(model_.text(), model_.charStart(at - 1));
  }
  if (number) {
    selectFrom(number->first, number->second);
    doubleClickPos_ = e->position().toPoint();
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    e->accept();
    return;
  }
  const std::size_t after = at < model_.text().size() ? nextPosition(at, Boundary::Character) : at;
  const std::size_t start = previousPosition(after, Boundary::Word);
  std::size_t stop = nextPosition(start, Boundary::Word);
  while (stop > at && stop > start && model_.text()[stop - 1] == ' ') {
    --stop;
  }
  selectFrom(start, stop);
  doubleClickPos_ = e->position().toPoint();
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  e->accept();
}

void CellEditor::contextMenuEvent(QContextMenuEvent* e) {
  // The standard menu of a one-line text box, in the toolkit's own (translated) words.
  const auto tr = [](const char* text) { return QCoreApplication::translate("QLineEdit", text); };
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("CellEditorMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  withShortcut(menu->addAction(tr("&Undo"), this, &CellEditor::undo), QKeySequence::Undo)
      ->setEnabled(isUndoAvailable());
  withShortcut(menu->addAction(tr("&Redo"), this, &CellEditor::redo), QKeySequence::Redo)
      ->setEnabled(isRedoAvailable());
  menu->addSeparator();
  withShortcut(menu->addAction(tr("Cu&t"), this, &CellEditor::cut), QKeySequence::Cut)
      ->setEnabled(hasSelectedText());
  withShortcut(menu->addAction(tr("&Copy"), this, &CellEditor::copy), QKeySequence::Copy)
      ->setEnabled(hasSelectedText());
  withShortcut(menu->addAction(tr("&Paste"), this, [this] { paste(); }), QKeySequence::Paste)
      ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu->addAction(tr("Delete"), this, &CellEditor::del)->setEnabled(hasSelectedText());
  menu->addSeparator();
  withShortcut(menu->addAction(tr("Select All"), this, &CellEditor::selectAll),
               QKeySequence::SelectAll)
      ->setEnabled(!model_.text().empty() &&
                   selectionEnd() - selectionStart() < model_.text().size());
  menu->popup(e->globalPos());
  e->accept();
}

void CellEditor::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasText()) {
    e->acceptProposedAction();
  }
}

void CellEditor::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasText()) {
    e->acceptProposedAction();
  }
}

void CellEditor::dropEvent(QDropEvent* e) {
  // Dropped text goes in where it was dropped, as pasted text does: not through the keys.
  if (!e->mimeData()->hasText()) {
    return;
  }
  moveTo(positionAt(e->position().toPoint().x()), false);
  apply(model_.cursor(), model_.cursor(), e->mimeData()->text().toStdString(), false);
  e->acceptProposedAction();
}

void CellEditor::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  restartBlink();
  update();
}

void CellEditor::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  blinkTimer_.stop();
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
    model_.moveCursor(model_.cursor(), false);
  }
  update();
}

}  // namespace gauss
