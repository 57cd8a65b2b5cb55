// The grid's keys and its in-place editor: which key moves, opens, closes or types, what the
// key-press handler sees of each character, and the editor opened over the current cell.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "solving/document/state_lease.h"
#include "window/access/grid_accessible.h"
#include "window/controls/cell_editor.h"
#include "window/controls/string_grid.h"
#include "window/controls/text_keys.h"

namespace gauss {

namespace {

// Characters in the sense of a key-press event: printable ones, and the control characters
// that a keyboard types (Backspace 8, Tab 9, Enter 13, Escape 27). Delete (127) is no character.
bool isTypedCharacter(char32_t c) {
  return isPrintable(c) || c == 8 || c == 9 || c == 13 || c == 27;
}

// Ctrl and Meta make a key a shortcut (Ctrl+V pastes); it types nothing and passes no handler.
bool isShortcut(const QKeyEvent* e) {
  return (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

bool isTabKey(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
         (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

bool isBackwardsTab(const QKeyEvent* e) {
  return e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier) != 0;
}

// Qt 6.4 makes no context-menu event of Shift+F10, and of the Menu key only on X11, sent before
// the key itself, which the open menu then takes.
bool isMenuKey(const QKeyEvent* e) {
  return (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) ||
         (e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier);
}

bool isEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// --- key routing -------------------------------------------------------------------------

bool StringGrid::passHandler(char32_t& c) {
  if (keyPressHandler_) {
    keyPressHandler_(c);
  }
  return c != 0;
}

bool StringGrid::event(QEvent* e) {
  // Tab is the grid's own key: QWidget would otherwise move the focus before keyPressEvent.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (isTabKey(k)) {
      handleTab(isBackwardsTab(k));
      return true;
    }
  }
  // The grid's own paint event (the viewport's goes to paintEvent) paints the frame.
  if (e->type() == QEvent::Paint) {
    const bool handled = QAbstractScrollArea::event(e);
    paintBorder();
    return handled;
  }
  return QAbstractScrollArea::event(e);
}

void StringGrid::keyPressEvent(QKeyEvent* e) {
  if (editing_) {
    // A key the editor did not want; the grid has no use for it either.
    e->ignore();
    return;
  }
  const int key = e->key();
  if (isMovementKey(key)) {
    handleMovementKey(e);
    return;
  }
  if (isEnterKey(key)) {
    char32_t c = U'\r';
    if (passHandler(c) && options_.editing) {
      openEditor(EditorStart::SelectAll);
    }
    return;
  }
  if (key == Qt::Key_F2 && e->modifiers() == Qt::NoModifier) {
    if (options_.editing) {
      openEditor(EditorStart::CaretAtEnd);
    }
    return;
  }
  if (isMenuKey(e)) {
    openMenuAtCurrentCell();
    return;
  }
  if (e->matches(QKeySequence::Copy)) {
    copySelection();
    return;
  }
  if (e->matches(QKeySequence::Cut)) {
    cutSelection();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    pasteClipboard();
    return;
  }
  const QString text = e->text();
  if (isShortcut(e) || text.isEmpty()) {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  const char32_t first = text.toUcs4().value(0);
  if (options_.editing && (isPrintable(first) || first == U'\b')) {
    // The character opening the editor is raised there, once, before it is inserted.
    openEditor(EditorStart::SelectAll);
    typeIntoEditor(text);
    return;
  }
  // Characters that open nothing (Escape, or all typing where nothing is edited) still reach
  // the handler.
  for (char32_t c : text.toUcs4()) {
    if (isTypedCharacter(c)) {
      passHandler(c);
    }
  }
}

void StringGrid::inputMethodEvent(QInputMethodEvent* e) {
  // Composed text (an input method, a dead key) while browsing opens the editor like a typed
  // character and is then handed to it.
  if (options_.editing && !editing_ &&
      (!e->commitString().isEmpty() || !e->preeditString().isEmpty())) {
    openEditor(EditorStart::SelectAll);
    QCoreApplication::sendEvent(editor_, e);
    return;
  }
  QAbstractScrollArea::inputMethodEvent(e);
}

QVariant StringGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
    return cellRect(current_.col, current_.row).translated(viewport()->pos());
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

void StringGrid::typeIntoEditor(const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (!isTypedCharacter(c)) {
      continue;
    }
    if (!passHandler(c)) {
      continue;
    }
    if (c == U'\b') {
      editor_->backspace();
    } else if (isPrintable(c)) {
      editor_->insert(QString::fromUcs4(&c, 1).toStdString());
    }
  }
}

StringGrid::EditorHint StringGrid::editorHintFor(const QKeyEvent* k) {
  const int key = k->key();
  if (isTabKey(k)) {
    return isBackwardsTab(k) ? EditorHint::PreviousCell : EditorHint::NextCell;
  }
  if (isEnterKey(key)) {
    return EditorHint::Submit;
  }
  // The table's menu for the edited cell, as from the table itself; the editor's own menu
  // (undo and the clipboard of its text) stays on the right mouse button.
  if (isMenuKey(k)) {
    return EditorHint::OpenMenu;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
      key == Qt::Key_PageDown) {
    return EditorHint::CloseAndMove;
  }
  if (isShortcut(k)) {
    return EditorHint::None;  // the editor's own: paste, copy, undo, select all ...
  }
  const QList<uint> chars = k->text().toUcs4();
  const bool typed =
      std::any_of(chars.begin(), chars.end(), [](uint c) { return isTypedCharacter(c); });
  return typed ? EditorHint::Type : EditorHint::None;  // None: caret keys, Delete
}

bool StringGrid::actOnEditorHint(EditorHint hint, QKeyEvent* k) {
  switch (hint) {
    case EditorHint::None:
      return false;
    case EditorHint::NextCell:
    case EditorHint::PreviousCell:
      handleTab(hint == EditorHint::PreviousCell);
      return true;
    case EditorHint::Submit: {
      char32_t c = U'\r';
      if (passHandler(c)) {
        closeEditor();
      }
      return true;
    }
    case EditorHint::OpenMenu:
      openMenuAtCurrentCell();
      return true;
    case EditorHint::CloseAndMove:
      closeEditor();
      handleMovementKey(k);
      return true;
    case EditorHint::Type:
      typeIntoEditor(k->text());
      return true;
  }
  return false;
}

bool StringGrid::eventFilter(QObject* watched, QEvent* e) {
  if (watched != editor_ || !editing_) {
    return QAbstractScrollArea::eventFilter(watched, e);
  }
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      return actOnEditorHint(editorHintFor(k), k);
    }
    case QEvent::ContextMenu:
      // The Menu key's own event on X11, sent before the key.
      return static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard &&
             actOnEditorHint(EditorHint::OpenMenu, nullptr);
    case QEvent::InputMethod: {
      // Committed composed text is typed text: each character passes the handler, and what
      // the handler leaves is what the editor commits.
      auto* im = static_cast<QInputMethodEvent*>(e);
      if (im->commitString().isEmpty()) {
        return false;
      }
      QString committed;
      for (char32_t c : im->commitString().toUcs4()) {
        // Checked again after the handler, which may replace the character by another or by 0.
        if (isPrintable(c) && passHandler(c) && isPrintable(c)) {
          committed += QString::fromUcs4(&c, 1);
        }
      }
      im->setCommitString(committed, im->replacementStart(), im->replacementLength());
      return false;
    }
    case QEvent::FocusOut: {
      // Focus leaving the grid closes the editor; a popup (the editor's context menu), the
      // window losing activation (a message box) or the grid taking the focus back do not.
      const auto reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        return false;
      }
      QWidget* next = QApplication::focusWidget();
      if (next != nullptr && (next == this || isAncestorOf(next))) {
        return false;
      }
      closeEditor();
      return false;
    }
    default:
      return false;
  }
}

bool StringGrid::isMovementKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

void StringGrid::handleMovementKey(QKeyEvent* e) {
  const bool extend = (e->modifiers() & Qt::ShiftModifier) != 0;
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  const GridAxis across = columns();
  const GridAxis down = rows();
  std::int64_t col = current_.col;
  std::int64_t row = current_.row;
  switch (e->key()) {
    case Qt::Key_Up:
      --row;
      break;
    case Qt::Key_Down:
      ++row;
      break;
    case Qt::Key_Left:
      --col;
      break;
    case Qt::Key_Right:
      ++col;
      break;
    case Qt::Key_Home:
      col = across.fixed;
      if (ctrl) {
        row = down.fixed;
      }
      break;
    case Qt::Key_End:
      col = across.last();
      if (ctrl) {
        row = down.last();
      }
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // A page moves the view and the current cell by the rows that fit.
      const std::int64_t page = down.fullyVisible() * (e->key() == Qt::Key_PageUp ? -1 : 1);
      row += page;
      QScrollBar* v = verticalScrollBar();
      v->setValue(static_cast<int>(std::clamp<std::int64_t>(v->value() + page, 0, v->maximum())));
      break;
    }
    default:
      return;
  }
  moveCurrent(col, row, extend);
}

void StringGrid::focusNextControl(bool backwards) {
  // The editor closes first, so that the grid holds the focus again and the move starts from
  // the grid's place in the tab order, not from its editor's.
  closeEditor();
  QAbstractScrollArea::focusNextPrevChild(!backwards);
}

void StringGrid::handleTab(bool backwards) {
  if (!options_.tabs) {
    focusNextControl(backwards);
    return;
  }
  // Row by row through the body cells, round from the last to the first and back: the focus
  // never leaves the grid by Tab.
  const GridAxis across = columns();
  const GridAxis down = rows();
  std::int64_t col = current_.col + (backwards ? -1 : 1);
  std::int64_t row = current_.row;
  if (col > across.last()) {
    col = across.fixed;
    row = row + 1 > down.last() ? down.fixed : row + 1;
  } else if (col < across.fixed) {
    col = across.last();
    row = row - 1 < down.fixed ? down.last() : row - 1;
  }
  closeEditor();
  moveCurrent(col, row, false);
  char32_t c = U'\t';
  passHandler(c);
}

// --- the in-place editor ----------------------------------------------------------------

void StringGrid::openEditor(EditorStart start) {
  if (editor_ == nullptr || editing_) {
    return;
  }
  ensureVisible(current_);
  // A screen reader announces where the editor opened, as it does for the cell.
  editor_->setAccessibleName(cellPositionText(*this, current_.col, current_.row));
  editor_->setText(table_.cell(current_.col, current_.row));
  editing_ = true;
  // Everything typed until the editor closes is one step of undo.
  if (history_ != nullptr) {
    history_->begin("Eingabe", {&table_, current_.col, current_.row});
  }
  if (start == EditorStart::SelectAll) {
    editor_->selectAll();
  } else {
    editor_->end(false);
  }
  placeEditor();
  editor_->show();
  // The grid's focus is the editor's while it is open: focus given to the grid (a click on a
  // header, the window activated again after a message box) lands in the editor.
  setFocusProxy(editor_);
  editor_->setFocus(Qt::OtherFocusReason);
  updateCurrentCell();
}

void StringGrid::closeEditor() {
  if (!editing_) {
    return;
  }
  editing_ = false;
  if (history_ != nullptr) {
    history_->commit();
  }
  // Take the focus back first, or hiding the editor would hand it to the next widget. The
  // window's own record counts, not hasFocus(): in a window that Qt does not think active (no
  // window manager) the editor holds the window's focus without having Qt's, and the keys the
  // X server sends there must reach the grid once the editor is gone.
  const bool editorHeldFocus = editor_->hasFocus() || window()->focusWidget() == editor_;
  setFocusProxy(nullptr);
  if (editorHeldFocus) {
    setFocus(Qt::OtherFocusReason);
  }
  editor_->hide();
  updateCurrentCell();
}

void StringGrid::placeEditor() {
  if (!editing_) {
    return;
  }
  const QRect r = cellRect(current_.col, current_.row);
  // Scrolled out of view the editor stays open and focused, just off the viewport.
  editor_->setGeometry(r.isEmpty() ? QRect(-2 * DefaultColWidth, -2 * DefaultRowHeight,
                                           DefaultColWidth, DefaultRowHeight)
                                   : r);
}

void StringGrid::editorEdited() {
  if (!editing_) {
    return;
  }
  // The cell follows the editor at every keystroke; the grid's own write does not reload it.
  // While a long command holds the tables (solving/document/state_lease.h) the write is refused,
  // and the editor shows the cell's text again instead of a text that is not in the table.
  if (!StateLease::writesAllowed()) {
    editor_->setText(table_.cell(current_.col, current_.row));
    return;
  }
  writingCell_ = true;
  table_.setCell(current_.col, current_.row, editor_->text());
  writingCell_ = false;
}

}  // namespace gauss
