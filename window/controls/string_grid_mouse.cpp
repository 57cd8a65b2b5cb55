// The grid under the mouse: a click makes a cell current (and opens its editor when it was),
// a drag selects a rectangle and scrolls while the pointer is held outside, the wheel moves
// the current cell.
#include <QApplication>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include "window/controls/string_grid.h"

namespace gauss {

namespace {

constexpr int DragScrollIntervalMs = 60;

}  // namespace

void StringGrid::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const std::optional<Cell> hit = posAt(e->position().toPoint());
  if (!hit || !table_.isBodyCell(hit->col, hit->row)) {
    return;  // header cells and the empty area are never current
  }
  if (options_.editing) {
    const bool onBrowsedCurrent = *hit == current_ && !editing_;
    moveCurrent(hit->col, hit->row, false);
    if (onBrowsedCurrent) {
      openEditor(EditorStart::SelectAll);
    }
    return;
  }
  // Only a grid without editing selects by the mouse.
  moveCurrent(hit->col, hit->row, (e->modifiers() & Qt::ShiftModifier) != 0);
  dragging_ = true;
  dragPos_ = e->position().toPoint();
  dragTimer_.start(DragScrollIntervalMs, this);
}

void StringGrid::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || (e->buttons() & Qt::LeftButton) == 0) {
    QAbstractScrollArea::mouseMoveEvent(e);
    return;
  }
  dragPos_ = e->position().toPoint();
  dragTo(dragPos_, false);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    dragTimer_.stop();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void StringGrid::timerEvent(QTimerEvent* e) {
  if (e->timerId() == dragTimer_.timerId()) {
    if (!dragging_ || (QApplication::mouseButtons() & Qt::LeftButton) == 0) {
      dragging_ = false;
      dragTimer_.stop();
      return;
    }
    dragTo(dragPos_, true);
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

void StringGrid::wheelEvent(QWheelEvent* e) {
  // One row per notch, moving the current cell; the view follows it.
  wheelRemainder_ += e->angleDelta().y();
  const int steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) {
    moveCurrent(current_.col, std::int64_t{current_.row} - steps, false);
  }
  e->accept();
}

void StringGrid::dragTo(QPoint pos, bool autoScrollStep) {
  const std::int64_t col = columns().dragTarget(pos.x(), current_.col, autoScrollStep);
  const std::int64_t row = rows().dragTarget(pos.y(), current_.row, autoScrollStep);
  moveCurrent(col, row, true);
}

}  // namespace gauss
