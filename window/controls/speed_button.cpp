#include "window/controls/speed_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace gauss {

SpeedButton::SpeedButton(QWidget* parent) : QAbstractButton(parent) {
  // Never the focus: a click leaves the focus, and an open cell editor, where they were.
  setFocusPolicy(Qt::NoFocus);
  setCheckable(false);
  setAutoRepeat(false);
}

void SpeedButton::setPicture(const QIcon& picture, QSize size) {
  picture_ = picture;
  pictureSize_ = size;
  updateGeometry();
  update();
}

QSize SpeedButton::sizeHint() const {
  QStyleOptionButton option;
  option.initFrom(this);
  const QSize content = pictureSize_;
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void SpeedButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.features = QStyleOptionButton::None;
  // QAbstractButton keeps isDown() true only while the pointer is over the held button.
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  // The face never shows the focus: the button cannot have it.
  option.state &= ~QStyle::State_HasFocus;
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  if (picture_.isNull()) {
    return;
  }
  QPoint topLeft((width() - pictureSize_.width()) / 2, (height() - pictureSize_.height()) / 2);
  if (isDown()) {
    topLeft += QPoint(1, 1);
  }
  // Drawn pixel for pixel at the screen's resolution: an enlarged 16 px picture would blur.
  const QPixmap pixmap = picture_.pixmap(pictureSize_, devicePixelRatioF(),
                                         isEnabled() ? QIcon::Normal : QIcon::Disabled);
  painter.drawPixmap(QRect(topLeft, pictureSize_), pixmap);
}

}  // namespace gauss
