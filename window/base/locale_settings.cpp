#include "window/base/locale_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace gauss {

QString systemDecimalPoint() {
  return QLocale::system().decimalPoint();
}

LocaleSettings::LocaleSettings(DecimalSeparator& separator, Source source, QObject* parent)
    : QObject(parent), separator_(separator), source_(std::move(source)) {
  refresh();
  // The application sees a change of the system locale; widgets see it too when the default
  // locale changes. An application-wide filter catches both, and a refresh is idempotent.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
  }
}

LocaleSettings::~LocaleSettings() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->removeEventFilter(this);
  }
}

void LocaleSettings::refresh() {
  separator_.set(DecimalSeparator::fromLocaleText(source_().toStdString()));
}

bool LocaleSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    refresh();
  }
  return QObject::eventFilter(watched, event);
}

bool installQtTranslations(QCoreApplication& app) {
  // Every text of the window is German on every desktop, so Qt's own texts are German too.
  // Owned by the application, so it lives exactly as long as the texts it provides.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace gauss
