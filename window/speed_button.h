// A button that never takes the keyboard focus (a click leaves the focus and an open cell
// editor where they were), raised face, drawn pressed with its picture one pixel right and down
// while held, clicked only when the left button is released over it.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace gauss {

class SpeedButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SpeedButton(QWidget* parent = nullptr);
  void setPicture(const QPixmap& picture);
  QPixmap picture() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace gauss
