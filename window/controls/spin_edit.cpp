#include "window/controls/spin_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "window/base/error_display.h"
#include "window/controls/text_keys.h"

namespace gauss {

SpinEdit::SpinEdit(DimensionSelector& selector, const DecimalSeparator& separator, QWidget* parent)
    : QWidget(parent),
      selector_(selector),
      separator_(separator),
      lineEdit_(new QLineEdit(this)),
      repeatTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("SpinEditN"));
  lineEdit_->setObjectName(QStringLiteral("SpinEditNEdit"));
  // The frame is the spin box's, drawn around the text box and the arrows together.
  lineEdit_->setFrame(false);
  lineEdit_->setText(QString::fromStdString(selector_.text()));
  lineEdit_->installEventFilter(this);
  // Every typed character has to pass filterKeyPress(): an input method (a compose sequence, a
  // dead key) would deliver it as committed text instead, past the filter.
  lineEdit_->setAttribute(Qt::WA_InputMethodEnabled, false);
  // The box holds the keyboard focus itself and hands keys and focus changes on to the text
  // box, as Qt's spin box does: to assistive technology the focused control is then the spin
  // button with its value, not a nameless text field inside it.
  setFocusPolicy(Qt::StrongFocus);
  lineEdit_->setFocusProxy(this);
  setAttribute(Qt::WA_MacShowFocusRect);

  // Every change of the text counts, not only the user's edits (textEdited): an assistive
  // technology sets the text with QLineEdit::setText, and N must follow it. The text that
  // showSelectorText() puts in is the selector's already, so forwarding it changes nothing.
  connect(lineEdit_, &QLineEdit::textChanged, this, &SpinEdit::forwardText);
  // The text box's own caret and selection events name the text box, which assistive
  // technology does not see; they are told of the spin button.
  connect(lineEdit_, &QLineEdit::cursorPositionChanged, this, [this](int, int position) {
    if (QAccessible::isActive() && !replacingText_) {
      QAccessibleTextCursorEvent event(this, position);
      QAccessible::updateAccessibility(&event);
    }
  });
  connect(lineEdit_, &QLineEdit::selectionChanged, this, [this] {
    if (QAccessible::isActive() && lineEdit_->hasSelectedText()) {
      QAccessibleTextSelectionEvent event(this, lineEdit_->selectionStart(),
                                          lineEdit_->selectionEnd());
      QAccessible::updateAccessibility(&event);
    }
  });
  // Every change of the selector's text, by an edit here or by a command (an empty text made
  // "3", the example's set value 3, a step, leave), is shown as it happens.
  selector_.setObserver([this] { showSelectorText(); });
  // A coarse timer may fire up to 5 % early; the first repeat must not come before 400 ms.
  repeatTimer_->setTimerType(Qt::PreciseTimer);
  connect(repeatTimer_, &QTimer::timeout, this, &SpinEdit::repeat);
  layoutLineEdit();
}

SpinEdit::~SpinEdit() {
  // The line edit outlives this part of the object while QWidget deletes its children; its
  // last focus-out must not reach the selector any more.
  selector_.setObserver({});
  lineEdit_->removeEventFilter(this);
  disconnect(lineEdit_, nullptr, this, nullptr);
  repeatTimer_->stop();
}

QLineEdit* SpinEdit::lineEdit() const {
  return lineEdit_;
}

void SpinEdit::showSelectorText() {
  const QString text = QString::fromStdString(selector_.text());
  if (lineEdit_->text() != text) {
    // The caret goes to the end, where typing naturally continues after a replaced text. That
    // move follows from the new text, which the value change below announces: a reader told of
    // it would read a character of the new text first.
    const QScopedValueRollback replacing(replacingText_, true);
    lineEdit_->setText(text);
  }
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, selector_.value());
    QAccessible::updateAccessibility(&event);
  }
}

std::int32_t SpinEdit::value() const {
  return selector_.value();
}

void SpinEdit::setValue(std::int64_t value) {
  dispatch([&] { selector_.setValue(value); });
}

void SpinEdit::setText(const QString& text) {
  // As typed, in the order typing takes: the selector's observer shows the text in the box
  // (showSelectorText()), then the dimension routine runs. To the selector itself and not
  // through the box, so that the box's change signal does not nest a second dispatch inside
  // Qt's frames.
  dispatch([&] { selector_.setText(text.toStdString()); });
}

QRect SpinEdit::upButtonRect() const {
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
}

QRect SpinEdit::downButtonRect() const {
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this);
}

void SpinEdit::initStyleOption(QStyleOptionSpinBox* option) const {
  option->initFrom(this);
  option->rect.adjust(0, -frameInsetTop_, 0, frameInsetBottom_);
  option->buttonSymbols = QAbstractSpinBox::UpDownArrows;
  option->subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  if (style()->styleHint(QStyle::SH_SpinBox_ButtonsInsideFrame, nullptr, this)) {
    option->subControls |= QStyle::SC_SpinBoxFrame;
  }
  option->activeSubControls = QStyle::SC_None;
  if (pressed_ != Arrow::None && pointerOnPressed_) {
    option->activeSubControls =
        pressed_ == Arrow::Up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
    option->state |= QStyle::State_Sunken;
  }
  // Both arrows always work: a step outside 1..10 is brought back into the range.
  option->stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option->frame = true;
}

void SpinEdit::measureFrameInsets() {
  frameInsetTop_ = 0;
  frameInsetBottom_ = 0;
  if (width() <= 0 || height() <= 0) {
    return;
  }
  // The style says nothing about the rows it leaves free; a trial drawing shows them.
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_Sunken);
  QImage trial(size(), QImage::Format_ARGB32_Premultiplied);
  trial.fill(Qt::transparent);
  {
    QPainter painter(&trial);
    style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, this);
  }
  const auto rowIsEmpty = [&trial](int y) {
    const auto* line = reinterpret_cast<const QRgb*>(trial.constScanLine(y));
    return std::all_of(line, line + trial.width(), [](QRgb p) { return qAlpha(p) == 0; });
  };
  int top = 0;
  while (top < height() && rowIsEmpty(top)) {
    ++top;
  }
  if (top == height()) {
    return;  // a style that draws nothing has no frame to stretch
  }
  int bottom = 0;
  while (rowIsEmpty(height() - 1 - bottom)) {
    ++bottom;
  }
  frameInsetTop_ = top;
  frameInsetBottom_ = bottom;
}

void SpinEdit::layoutLineEdit() {
  measureFrameInsets();
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  lineEdit_->setGeometry(
      style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this));
}

SpinEdit::Arrow SpinEdit::arrowAt(const QPoint& pos) const {
  if (upButtonRect().contains(pos)) {
    return Arrow::Up;
  }
  if (downButtonRect().contains(pos)) {
    return Arrow::Down;
  }
  return Arrow::None;
}

void SpinEdit::step(Arrow arrow) {
  dispatch([&] {
    if (arrow == Arrow::Up) {
      selector_.stepUp();
    } else {
      selector_.stepDown();
    }
  });
}

void SpinEdit::forwardText(const QString& text) {
  std::string utf8 = text.toStdString();
  if (utf8 == selector_.text()) {
    return;  // shown from the selector, or a change that changed nothing
  }
  dispatch([&] { selector_.setText(std::move(utf8)); });
  // Refused (a long command holds the state): the line edit was changed before any code of
  // ours ran, by the user's typing or by assistive technology through its editable text; it
  // shows the selector's text again.
  if (text.toStdString() != selector_.text()) {
    showSelectorText();
  }
}

bool SpinEdit::filterKeyPress(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    step(key == Qt::Key_Up ? Arrow::Up : Arrow::Down);
    return true;
  }
  // Redo by either key on every desktop, as in the cell editor: on X11 the text box knows only
  // Ctrl+Shift+Z, and Ctrl+Y would reach the window, whose Ctrl+Y redoes a table step.
  if (isRedoKey(*event)) {
    lineEdit_->redo();
    return true;
  }
  // Ctrl and Ctrl+Shift combinations are shortcuts, not typed characters: copy, paste, cut,
  // undo and select-all reach the line edit unfiltered. Ctrl+Alt may be AltGr typing a character.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier)) {
    return false;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    QApplication::beep();
    return true;
  }
  const QString text = event->text();
  // Navigation, function keys and Delete type no character (X11 reports Delete as U+007F).
  if (text.isEmpty() || key == Qt::Key_Delete) {
    return false;
  }
  const char separator = separator_.get();
  for (const auto c : text.toUcs4()) {
    if (!DimensionSelector::acceptsTypedCharacter(static_cast<char32_t>(c), separator)) {
      QApplication::beep();
      return true;
    }
  }
  return false;
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event) {
  // Keys sent to the text box itself pass the same filter as those handed on from the box.
  if (watched == lineEdit_ && event->type() == QEvent::KeyPress) {
    return filterKeyPress(static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

// The text box never has the focus itself; what it would get as the focused widget it gets
// from here, directly, so that no event filter or propagation sees it twice.
bool SpinEdit::forwardToLineEdit(QEvent* event) {
  return static_cast<QObject*>(lineEdit_)->event(event);
}

bool SpinEdit::event(QEvent* event) {
  // The text box claims its own shortcut keys (Ctrl+C, Home, ...) before the window's
  // shortcuts see them, as it did while it held the focus.
  if (event->type() == QEvent::ShortcutOverride && forwardToLineEdit(event) &&
      event->isAccepted()) {
    return true;
  }
  return QWidget::event(event);
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  if (!filterKeyPress(event)) {
    forwardToLineEdit(event);
  }
}

void SpinEdit::keyReleaseEvent(QKeyEvent* event) {
  forwardToLineEdit(event);
}

void SpinEdit::focusInEvent(QFocusEvent* event) {
  forwardToLineEdit(event);
  update();
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  forwardToLineEdit(event);
  update();
  // A held arrow button whose window lost the focus (an error box opened, for one) never sees
  // its release; it must not go on repeating.
  releaseArrow();
  const Qt::FocusReason reason = event->reason();
  // Only a move of the focus to another control leaves the selector; the window losing the
  // activation (another window, a menu) does not.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    dispatch([this] { selector_.leave(); });
  }
}

void SpinEdit::paintEvent(QPaintEvent* /*event*/) {
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  QStylePainter painter(this);
  painter.drawComplexControl(QStyle::CC_SpinBox, option);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLineEdit();
}

void SpinEdit::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
      layoutLineEdit();
      break;
    case QEvent::EnabledChange:
      if (!isEnabled()) {
        releaseArrow();
      }
      break;
    default:
      break;
  }
}

void SpinEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ != Arrow::None) {
    QWidget::mousePressEvent(event);
    return;
  }
  const Arrow arrow = arrowAt(event->position().toPoint());
  if (arrow == Arrow::None) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The focus moves to the text box first, so the control that had it is left before any step.
  if (!lineEdit_->hasFocus()) {
    lineEdit_->setFocus(Qt::MouseFocusReason);
  }
  pressed_ = arrow;
  pointerOnPressed_ = true;
  repeatTimer_->start(RepeatDelayMs);
  update();
}

void SpinEdit::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ == Arrow::None) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const bool onPressed = arrowAt(event->position().toPoint()) == pressed_;
  if (onPressed != pointerOnPressed_) {
    pointerOnPressed_ = onPressed;
    update();
  }
}

void SpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ == Arrow::None) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const Arrow arrow = pressed_;
  const bool onPressed = arrowAt(event->position().toPoint()) == arrow;
  releaseArrow();
  // Like a button, the click is the release over it; released elsewhere it does nothing.
  if (onPressed) {
    step(arrow);
  }
}

void SpinEdit::repeat() {
  repeatTimer_->setInterval(RepeatIntervalMs);
  // While the pointer is off the held button, it is drawn raised and does not repeat.
  if (pointerOnPressed_) {
    step(pressed_);
  }
}

void SpinEdit::releaseArrow() {
  if (pressed_ == Arrow::None) {
    return;
  }
  pressed_ = Arrow::None;
  pointerOnPressed_ = false;
  repeatTimer_->stop();
  update();
}

}  // namespace gauss
