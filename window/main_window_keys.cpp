// The main window's own commands by key and by the grids' context menus, in one table. A key
// reaches the window only when the focused control left it: an open cell editor and the
// selector's text box keep Ctrl+Z and Ctrl+Y for their own text, as any text box does.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <iterator>

#include "window/error_display.h"
#include "window/main_window.h"

namespace gauss {

namespace {

struct WindowCommand {
  QKeyCombination key;
  void (TGauss::*run)();
};

// Registered as shortcuts these would take the keys from an open cell editor; the window's
// keyPressEvent sees what the focused control did not want.
constexpr WindowCommand Commands[] = {
    {Qt::CTRL | Qt::Key_Z, &TGauss::undo},
    {Qt::CTRL | Qt::Key_Y, &TGauss::redo},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, &TGauss::redo},
    {Qt::CTRL | Qt::Key_O, &TGauss::open},
    {Qt::CTRL | Qt::Key_S, &TGauss::save},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_S, &TGauss::saveAs},
};

}  // namespace

void TGauss::keyPressEvent(QKeyEvent* e) {
  // The keypad's flag says where a key is, not what it means.
  const QKeyCombination pressed(e->modifiers() & ~Qt::KeypadModifier, Qt::Key(e->key()));
  for (const WindowCommand& command : Commands) {
    if (pressed == command.key) {
      e->accept();
      dispatch([&] { (this->*command.run)(); });
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

void TGauss::extendGridMenu(QMenu& menu) {
  const auto add = [&](const QString& text, void (TGauss::*run)(), bool enabled) {
    QAction* action =
        menu.addAction(text, this, [this, run] { dispatch([&] { (this->*run)(); }); });
    action->setEnabled(enabled);
  };
  const auto named = [](const char* what, const std::optional<std::string>& step) {
    QString text = QString::fromUtf8(what);
    if (step) {
      text += QStringLiteral(": ") + QString::fromStdString(*step);
    }
    return text;
  };
  const std::optional<std::string> undoStep = core_.history.undoName();
  const std::optional<std::string> redoStep = core_.history.redoName();
  menu.addSeparator();
  add(named("Rückgängig", undoStep) + QStringLiteral("\tStrg+Z"), &TGauss::undo,
      undoStep.has_value());
  add(named("Wiederholen", redoStep) + QStringLiteral("\tStrg+Y"), &TGauss::redo,
      redoStep.has_value());
  menu.addSeparator();
  add(QStringLiteral("Öffnen …\tStrg+O"), &TGauss::open, true);
  add(QStringLiteral("Speichern\tStrg+S"), &TGauss::save, true);
  add(QStringLiteral("Speichern unter …\tStrg+Umschalt+S"), &TGauss::saveAs, true);
}

}  // namespace gauss
