// A button that never takes the keyboard focus (a click leaves the focus and an open cell
// editor where they were), raised face, drawn pressed with its picture one pixel right and down
// while held, clicked only when the left button is released over it.
//
//   auto* rechne = new SpeedButton(&window);
//   rechne->setPicture(calculatorPicture());   // 16 x 16, sharp at any device pixel ratio
//   QTest::mouseClick(rechne, Qt::LeftButton)  -> clicked(); the focus stays in FeldA
#pragma once

#include <QAbstractButton>
#include <QIcon>

namespace gauss {

class SpeedButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SpeedButton(QWidget* parent = nullptr);
  // The picture, centred, `size` logical pixels; it is taken from the icon at the screen's
  // device pixel ratio whenever the button is painted, so a picture that is drawn for each
  // resolution (calculatorPicture()) stays sharp on any screen.
  void setPicture(const QIcon& picture, QSize size = QSize(16, 16));
  QSize sizeHint() const override;

 private:
  void paintEvent(QPaintEvent* event) override;

  QIcon picture_;
  QSize pictureSize_{16, 16};
};

}  // namespace gauss
