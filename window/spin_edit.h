// The dimension selector on screen: a one-line text box with up and down arrow buttons inside
// its right edge, over the solving layer's DimensionSelector. Its text can be anything (no
// fix-up or clamping by Qt); typed characters pass the selector's filter (refused ones beep),
// paste and cut are not filtered; every change of the box's text is forwarded to the selector
// through dispatch(). Arrow buttons step on release and repeat after 400 ms, then every 100 ms.
#pragma once

#include <QWidget>

#include "solving/number_text.h"
#include "solving/tables.h"

class QLineEdit;

namespace gauss {

class SpinEdit : public QWidget {
  Q_OBJECT

 public:
  SpinEdit(DimensionSelector& selector, const DecimalSeparator& separator,
           QWidget* parent = nullptr);
  ~SpinEdit() override;

  // Shows the selector's current text when it differs from the box's (a command changed it).
  void showSelectorText();
  QLineEdit* lineEdit() const;
};

}  // namespace gauss
