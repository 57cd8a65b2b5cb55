// What assistive technology sees of the cell editor: an editable text whose offsets count
// UTF-16 units over the whole text, as Qt's do, and whose boundary questions read only a piece
// around their offset, so that a 50 MB cell answers as fast as a short one.
//
//   editor holding "a😀b":  role EditableText, characterCount() -> 4 (the emoji is two units)
//   textAtOffset(1, CharBoundary)  -> "😀", 1..3
//   insertText(0, "9")             -> the editor holds "9a😀b" (refused during a long command)
//
// The accessibility factory (window/access/accessibility.h) gives every CellEditor this interface.
#pragma once

class QAccessibleInterface;

namespace gauss {

class CellEditor;

QAccessibleInterface* newCellEditorAccessible(CellEditor* editor);

}  // namespace gauss
