// The dimension selector on screen: a one-line text box with up and down arrow buttons inside
// its right edge, over the solving layer's DimensionSelector. Its text can be anything (no
// fix-up or clamping by Qt); typed characters pass the selector's filter (refused ones beep),
// paste and cut are not filtered; every change of the box's text, whoever makes it (the user,
// an assistive technology setting the text, a QLineEdit::setText), is forwarded to the selector
// through dispatch(). Arrow buttons step on release and repeat after 400 ms, then every 100 ms.
// The box itself holds the keyboard focus and hands keys on to its text box; assistive
// technology sees one spin button (window/access/spin_edit_accessible.h).
//
//   box.lineEdit()->setText("4")   -> selector text "4", SpinEditNChange runs once
//   box.setValue(15)               -> selector text "10" (clamped), SpinEditNChange runs once
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "solving/arithmetic/number_text.h"
#include "solving/document/dimension_selector.h"

class QKeyEvent;
class QLineEdit;
class QStyleOptionSpinBox;
class QTimer;

namespace gauss {

class SpinEdit : public QWidget {
  Q_OBJECT

 public:
  SpinEdit(DimensionSelector& selector, const DecimalSeparator& separator,
           QWidget* parent = nullptr);
  ~SpinEdit() override;

  // Shows the selector's current text when it differs from the box's; the box calls it as the
  // selector's observer, on every change of the text.
  void showSelectorText();
  QLineEdit* lineEdit() const;

  // The selector's value reading (not clamped: "12" -> 12, "abc" -> 1) and, for assistive
  // technology, its set value (clamped to 1..10) and a new text as if typed. Both writes are
  // handlers: dispatch() refuses them while a long command holds the state.
  std::int32_t value() const;
  void setValue(std::int64_t value);
  void setText(const QString& text);

  // The first delay of a held arrow button and the interval of its repeats.
  static constexpr int RepeatDelayMs = 400;
  static constexpr int RepeatIntervalMs = 100;

  // Where the arrow buttons lie, in this widget's coordinates (for tests and hit testing).
  QRect upButtonRect() const;
  QRect downButtonRect() const;

 private:
  enum class Arrow { None, Up, Down };

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  void initStyleOption(QStyleOptionSpinBox* option) const;
  void measureFrameInsets();
  void layoutLineEdit();
  Arrow arrowAt(const QPoint& pos) const;
  void step(Arrow arrow);
  void forwardText(const QString& text);
  bool forwardToLineEdit(QEvent* event);
  bool filterKeyPress(QKeyEvent* event);
  void repeat();
  void releaseArrow();

  DimensionSelector& selector_;
  const DecimalSeparator& separator_;
  QLineEdit* lineEdit_ = nullptr;
  QTimer* repeatTimer_ = nullptr;
  // The arrow button held down with the left mouse button, and whether the pointer is still
  // over it (only then is it drawn pressed and does it step).
  Arrow pressed_ = Arrow::None;
  bool pointerOnPressed_ = false;
  // Rows the style leaves empty above and below the frame it draws (Fusion keeps one each, the
  // height of a push button's shadow); the box is drawn that much taller, so that its frame
  // fills the control's full height, 22 px in the window.
  int frameInsetTop_ = 0;
  int frameInsetBottom_ = 0;
  // While showSelectorText() puts the selector's text in.
  bool replacingText_ = false;
};

}  // namespace gauss
