// The desktop's file dialog for a system's file, with its two questions asked by the program
// itself: whether to replace a file that is there (saving) and that a typed name names no file
// (opening). Qt's own boxes for them reach a screen reader as a caption and a button only
// („Alarm Gleichungssystem speichern. | Nein Druckknopf.“); the program's boxes are read with
// their text, as its error boxes are (window/error_display.h). It is Qt's own dialog on every
// desktop, never a native one, which would ask about replacing a file itself.
//
//   SystemFileDialog dialog(&window, "Gleichungssystem speichern", home, SystemFileDialog::Save);
//   the name "system.csv" of a file that is there, Return
//     -> „„system.csv“ gibt es schon. Soll die Datei ersetzt werden?“  Ja / Nein (the default)
//   SystemFileDialog dialog(&window, "Gleichungssystem öffnen", home, SystemFileDialog::Open);
//   the name "fehlt.csv" of no file, Return
//     -> „„fehlt.csv“ gibt es nicht. Bitte den Namen prüfen.“  OK; the dialog stays open
#pragma once

#include <QFileDialog>
#include <QString>

namespace gauss {

class SystemFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  enum Purpose { Open, Save };
  SystemFileDialog(QWidget* parent, const QString& caption, const QString& folder, Purpose purpose);

  // The dialog's Return and its "Öffnen"/"Speichern" button: the question first, if any.
  void accept() override;
};

}  // namespace gauss
