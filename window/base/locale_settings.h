// The desktop's regional settings as far as the program uses them: the decimal separator,
// read at start-up and again whenever Qt announces a locale change, and Qt's own texts
// (standard buttons, the text boxes' context menus) in German on every desktop.
//
//   LANG=de_DE.UTF-8: systemDecimalPoint() -> ","   separator -> ','
//   LANG=en_US.UTF-8: systemDecimalPoint() -> "."   separator -> '.'
//   a two-character decimal point                    separator -> '.'
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "solving/arithmetic/number_text.h"

class QCoreApplication;

namespace gauss {

// The decimal point of QLocale::system(), as text (it may be longer than one character).
QString systemDecimalPoint();

// Keeps one DecimalSeparator equal to what `source` reports. The source is a parameter so that
// tests can play the desktop: QLocale::setDefault does not change QLocale::system().
class LocaleSettings : public QObject {
  Q_OBJECT

 public:
  using Source = std::function<QString()>;

  // Reads the separator at once and watches the application for QEvent::LocaleChange.
  LocaleSettings(DecimalSeparator& separator, Source source = systemDecimalPoint,
                 QObject* parent = nullptr);
  ~LocaleSettings() override;

  void refresh();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  DecimalSeparator& separator_;
  Source source_;
};

// Installs Qt's German translations (qtbase_de.qm), whatever the desktop's language. Returns
// whether they were found.
bool installQtTranslations(QCoreApplication& app);

}  // namespace gauss
