// What assistive technology sees of the cell editor: an editable text whose offsets count
// UTF-16 units over the whole text, as Qt's do, and whose boundary questions read only a piece
// around their offset, so that a 50 MB cell answers as fast as a short one.
//
// The accessibility factory (window/accessibility.h) gives every CellEditor this interface.
#pragma once

class QAccessibleInterface;

namespace gauss {

class CellEditor;

QAccessibleInterface* newCellEditorAccessible(CellEditor* editor);

}  // namespace gauss
