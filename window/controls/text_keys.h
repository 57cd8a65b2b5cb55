// Keys that every text box of the window reads alike, whatever keyboard scheme Qt takes from
// the desktop: Qt's X11 scheme gives redo Ctrl+Shift+Z only, the Windows one Ctrl+Y too, and a
// user expects both everywhere.
//
//   isRedoKey(Ctrl+Y) -> true    isRedoKey(Ctrl+Shift+Z) -> true    isRedoKey(Ctrl+Z) -> false
//   isPrintable(U'7') -> true    isPrintable(U'\b') -> false
#pragma once

#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>

namespace gauss {

// A character that a key types into a text: no control character and not Delete (127).
inline bool isPrintable(char32_t c) {
  return c >= 32 && c != 127;
}

inline bool isRedoKey(const QKeyEvent& e) {
  // The keypad's flag says where a key is, not what it means.
  const QKeyCombination pressed(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key()));
  return e.matches(QKeySequence::Redo) || pressed == (Qt::CTRL | Qt::Key_Y) ||
         pressed == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

}  // namespace gauss
