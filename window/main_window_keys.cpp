// The main window's own commands by key and by the grids' context menus, in one place. Two
// kinds of key:
// - keys the focused control may keep for itself (Commands, seen by keyPressEvent): an open
//   cell editor and the selector's text box keep Ctrl+Z and Ctrl+Y for their own text, as any
//   text box does;
// - keys that act wherever the focus is (bindKeys(), shortcuts of the window): the solve
//   command and the way out of a control that uses Tab itself. Each reaches its command as the
//   mouse does, so it passes the same checks as a click (nothing while a long command holds
//   the window, errors shown by dispatch()).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>
#include <iterator>
#include <utility>

#include "window/error_display.h"
#include "window/frame_extents.h"
#include "window/main_window.h"
#include "window/speed_button.h"
#include "window/string_grid.h"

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

// Short enough to be read out whole as the box opens; every line a key and what it does, then
// the job step by step as a user without the mouse does it.
const QString HelpText = QStringLiteral(
    "Tasten:\n"
    "Tab, Umschalt+Tab: nächste, vorige Zelle der Koeffizienten\n"
    "Strg+Tab, Strg+Umschalt+Tab: nächstes, voriges Bedienelement\n"
    "F2: Zelle bearbeiten, Eingabe: fertig\n"
    "Strg+Eingabe: Gleichungssystem lösen\n"
    "Strg+Z, Strg+Y: rückgängig, wiederholen\n"
    "Strg+C, Strg+X, Strg+V: kopieren, ausschneiden, einfügen\n"
    "Umschalt+F10 oder Menütaste: Kontextmenü\n"
    "Strg+O, Strg+S, Strg+Umschalt+S: öffnen, speichern, speichern unter\n"
    "\n"
    "So lösen Sie ein Gleichungssystem:\n"
    "1. Strg+Tab zu „Anzahl der Gleichungen“ und die Anzahl eingeben.\n"
    "2. Strg+Umschalt+Tab zu den Koeffizienten A, sie Zeile für Zeile eingeben, Tab zur "
    "nächsten Zelle.\n"
    "3. Strg+Tab bis zur rechten Seite b, die Werte eingeben, Pfeil ab zur nächsten Zeile.\n"
    "4. Strg+Eingabe: die Lösung x wird vorgelesen.\n"
    "\n"
    "Escape schließt diese Hilfe.");

// A key of the whole window: active while the window is, whichever of its controls has the
// focus; a cell editor or the selector's text does not take it for itself.
QAction* addWindowKey(QWidget* window, const QString& name, const QKeySequence& key) {
  auto* action = new QAction(name, window);
  action->setObjectName(name);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(action);
  return action;
}

// Ctrl+Shift+Tab as the platform reports it: from the X keyboard Qt offers it as Ctrl+Shift+Tab
// and Ctrl+Backtab, re-delivered by a screen reader as Ctrl+Shift+Backtab. A shortcut cannot
// take all three: two sequences of one action that both match one key make Qt call the key
// ambiguous and trigger nothing.
bool isPreviousControlKey(const QKeyEvent& e) {
  const Qt::KeyboardModifiers modifiers = e.modifiers() & ~Qt::KeypadModifier;
  if ((modifiers & Qt::ControlModifier) == 0 ||
      (modifiers & (Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  return e.key() == Qt::Key_Backtab ||
         (e.key() == Qt::Key_Tab && (modifiers & Qt::ShiftModifier) != 0);
}

// Takes Ctrl+Shift+Tab for the window before the focused control, which would take Tab for its
// own (FeldA, an open cell editor). Installed on the application, it sees the key before any
// widget; a long operation's filter, installed later, sees it first and holds it back.
class PreviousControlKey : public QObject {
 public:
  PreviousControlKey(QWidget* window, std::function<void()> run)
      : QObject(window), window_(window), run_(std::move(run)) {}

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_ &&
        isPreviousControlKey(*static_cast<QKeyEvent*>(event))) {
      run_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

  QWidget* window_;
  std::function<void()> run_;
};

}  // namespace

void TGauss::bindKeys() {
  // Ctrl+Return is Rechne's own shortcut: a screen reader finds it as the key of the button's
  // press action and announces it with the button. Like every button shortcut it presses
  // Rechne visibly and then clicks it, so that it runs exactly the click's path; the focus, an
  // open cell editor and a typed N stay where they are, as Rechne takes no focus.
  Rechne->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  // The keypad's Enter is the same key to the user; a button takes a single shortcut.
  connect(
      addWindowKey(this, QStringLiteral("RechneKeypad"), QKeySequence(Qt::CTRL | Qt::Key_Enter)),
      &QAction::triggered, Rechne, &QAbstractButton::animateClick);

  // Ctrl+Tab leaves a control that uses Tab itself, as FeldA does, to the next control in tab
  // order.
  connect(addWindowKey(this, QStringLiteral("NextControl"), QKeySequence(Qt::CTRL | Qt::Key_Tab)),
          &QAction::triggered, this, [this] { focusNeighbour(false); });
  connect(addWindowKey(this, QStringLiteral("Rechenweg"), QKeySequence(Qt::CTRL | Qt::Key_R)),
          &QAction::triggered, this, [this] { dispatch([this] { showRechenweg(); }); });
  connect(addWindowKey(this, QStringLiteral("Help"), QKeySequence(Qt::Key_F1)), &QAction::triggered,
          this, [this] { showHelp(); });

  // Ctrl+Shift+Tab is no shortcut: it is taken before any control sees it (PreviousControlKey).
  qApp->installEventFilter(new PreviousControlKey(this, [this] { focusNeighbour(true); }));
}

void TGauss::showHelp() {
  // A dialog of lines, not a message box: a screen reader reads a message box's text only when
  // it is one line, but reads every label of a dialog as it opens.
  QDialog help(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  help.setObjectName(QStringLiteral("Help"));
  help.setWindowTitle(QStringLiteral("Hilfe"));
  help.setFont(QApplication::font("QMessageBox"));
  auto* layout = new QVBoxLayout(&help);
  for (const QString& line : HelpText.split(QLatin1Char('\n'))) {
    auto* label = new QLabel(line, &help);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  auto* close = new QPushButton(QStringLiteral("Schließen"), &help);
  close->setObjectName(QStringLiteral("HelpClose"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, &help, &QDialog::reject);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (QScreen* shown = screen()) {
    centreByFrameOnShow(help, shown->availableGeometry());
  }
  runModalLoop([&help] { help.exec(); });
}

void TGauss::focusNeighbour(bool backwards) {
  for (QWidget* w = focusWidget(); w != nullptr && w != this; w = w->parentWidget()) {
    if (auto* grid = qobject_cast<StringGrid*>(w)) {
      grid->focusNextControl(backwards);
      return;
    }
  }
  focusNextPrevChild(!backwards);
}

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
  // Named without their keys, which stand in the menu's shortcut column (window/string_grid.h).
  const auto add = [&](const QString& text, const QKeySequence& key, void (TGauss::*run)(),
                       bool enabled) {
    QAction* action =
        menu.addAction(text, this, [this, run] { dispatch([&] { (this->*run)(); }); });
    action->setShortcut(key);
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
  add(named("Rückgängig", undoStep), Qt::CTRL | Qt::Key_Z, &TGauss::undo, undoStep.has_value());
  add(named("Wiederholen", redoStep), Qt::CTRL | Qt::Key_Y, &TGauss::redo, redoStep.has_value());
  menu.addSeparator();
  add(QStringLiteral("Rechenweg …"), Qt::CTRL | Qt::Key_R, &TGauss::showRechenweg, true);
  menu.addSeparator();
  add(QStringLiteral("Öffnen …"), Qt::CTRL | Qt::Key_O, &TGauss::open, true);
  add(QStringLiteral("Speichern"), Qt::CTRL | Qt::Key_S, &TGauss::save, true);
  add(QStringLiteral("Speichern unter …"), Qt::CTRL | Qt::SHIFT | Qt::Key_S, &TGauss::saveAs, true);
}

}  // namespace gauss
