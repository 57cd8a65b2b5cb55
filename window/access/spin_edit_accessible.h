// What assistive technology sees of the dimension selector: one spin button, as Qt's own spin
// box is, with its text box as a part of it rather than an object of its own. It holds the
// focus, carries the value (the selector's value reading: "12" -> 12, "abc" -> 1, within 1..10
// as its range, step 1) and the text, read whole ("2000"), and is told of every change of the
// text with its new value. Writes (a value, an edited text) go through the selector's box, as
// the arrows and typing do:
//
//   valueInterface()->setCurrentValue(15)           -> text "10", SpinEditNChange runs once
//   editableTextInterface()->insertText(1, "0")     -> "5" becomes "50"
//   textInterface()->textAtOffset(4, Line) on "2000" -> "2000", 0..4
//
// The accessibility factory (window/access/accessibility.h) gives every SpinEdit this interface.
#pragma once

class QAccessibleInterface;
class QLineEdit;

namespace gauss {

class SpinEdit;

QAccessibleInterface* newSpinEditAccessible(SpinEdit* spin);
// The spin button's text box: a text to read, no edits, no object assistive technology visits.
QAccessibleInterface* newSpinEditBoxAccessible(QLineEdit* box);

}  // namespace gauss
