// A message for assistive technology that moves no focus: a screen reader reads it out as it
// reads a desktop notification, whatever control the user is in. The widget itself is never
// shown; to assistive technology it is a notification that appears with each message.
//
//   Announcer announcer(&window);
//   announcer.announce("X1 3, X2 -2, X3 1");   // Orca: "Benachrichtigung X1 3, X2 -2, X3 1"
//
// The window's other messages, briefly, for what the user cannot see happen:
//   replayAnnouncement(true, "Einfügen", 1, 1)  -> "Rückgängig: Einfügen, Zeile 1, Spalte 1"
//   pastedAnnouncement(300)                     -> "Eingefügt: 300 Zeilen"
//   savedAnnouncement("/home/a/system.csv")     -> "Gespeichert: system.csv"
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string_view>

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

// An undone (`undoing`) or redone step, named as the history names it, and the cell where it
// happened, which is the current cell now.
QString replayAnnouncement(bool undoing, std::string_view step, std::int32_t row, std::int32_t col);
// A paste that wrote `rows` rows of a table.
QString pastedAnnouncement(std::int64_t rows);
// A save that wrote the file `path`: its name, without the folders.
QString savedAnnouncement(const QString& path);
inline const QString ExampleAnnouncement = QStringLiteral("Beispiel geladen");
inline const QString SolveCancelledAnnouncement = QStringLiteral("Lösen abgebrochen");

}  // namespace gauss
