#include "window/access/announcer.h"

#include <QAccessible>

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

}  // namespace gauss
