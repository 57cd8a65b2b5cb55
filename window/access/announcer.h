// A message for assistive technology that moves no focus: a screen reader reads it out as it
// reads a desktop notification, whatever control the user is in. The widget itself is never
// shown; to assistive technology it is a notification that appears with each message.
//
//   Announcer announcer(&window);
//   announcer.announce("X1 3, X2 -2, X3 1");   // Orca: "Benachrichtigung X1 3, X2 -2, X3 1"
#pragma once

#include <QString>
#include <QWidget>

namespace gauss {

class Announcer : public QWidget {
  Q_OBJECT

 public:
  explicit Announcer(QWidget* parent);
  // The message, read out once; the same message again is read out again.
  void announce(const QString& text);

 signals:
  // Every message as it is given to assistive technology.
  void announced(const QString& text);
};

}  // namespace gauss
