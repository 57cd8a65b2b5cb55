#include "window/announcer.h"

#include <QAccessible>
#include <QFileInfo>

namespace gauss {

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Announcer"));
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void Announcer::announce(const QString& text) {
  setAccessibleName(text);
  // Screen readers speak a notification when it starts showing (AT-SPI's "showing" state
  // turning on), not when its text changes. Qt 6.4 has no announcement event of its own, so the
  // notification "appears" to assistive technology without being painted.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  emit announced(text);
}

QString replayAnnouncement(bool undoing, std::string_view step, std::int32_t row,
                           std::int32_t col) {
  return QStringLiteral("%1: %2, Zeile %3, Spalte %4")
      .arg(undoing ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholen"),
           QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size())))
      .arg(row)
      .arg(col);
}

QString pastedAnnouncement(std::int64_t rows) {
  return rows == 1 ? QStringLiteral("Eingefügt: 1 Zeile")
                   : QStringLiteral("Eingefügt: %1 Zeilen").arg(rows);
}

QString savedAnnouncement(const QString& path) {
  return QStringLiteral("Gespeichert: ") + QFileInfo(path).fileName();
}

}  // namespace gauss
