// Keys that every text box of the window reads alike, whatever keyboard scheme Qt takes from
// the desktop: Qt's X11 scheme gives redo Ctrl+Shift+Z only, the Windows one Ctrl+Y too, and a
// user expects both everywhere.
//
//   isRedoKey(Ctrl+Y) -> true    isRedoKey(Ctrl+Shift+Z) -> true    isRedoKey(Ctrl+Z) -> false
#pragma once

#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>

namespace gauss {

inline bool isRedoKey(const QKeyEvent& e) {
  // The keypad's flag says where a key is, not what it means.
  const QKeyCombination pressed(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key()));
  return e.matches(QKeySequence::Redo) || pressed == (Qt::CTRL | Qt::Key_Y) ||
         pressed == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

}  // namespace gauss
