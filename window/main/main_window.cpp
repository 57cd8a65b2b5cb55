#include "window/main/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <optional>
#include <system_error>

#include "solving/arithmetic/errors.h"
#include "solving/commands/solution_announcement.h"
#include "solving/commands/solve.h"
#include "window/access/accessibility.h"
#include "window/access/announcer.h"
#include "window/base/error_display.h"
#include "window/base/frame_extents.h"
#include "window/base/long_operation.h"
#include "window/controls/speed_button.h"
#include "window/controls/spin_edit.h"
#include "window/controls/string_grid.h"
#include "window/main/pictures.h"

namespace gauss {

namespace {

// Pause before a button's hint appears and how long it stays. Qt's own defaults differ (700 ms
// and a duration that grows with the text), so the hint is timed here.
constexpr int HintPause = 500;
constexpr int HintDuration = 2500;

// How often the window looks at a long solve's progress, and so how late at most it takes the
// outcome: at N = 1000 the elimination takes some 60 ms, and a look every 15 ms added 6 to
// 11 ms to the command. A look costs an atomic load and a progress figure.
constexpr int SolveProgressIntervalMs = 3;

// Shows a button's tooltip once per entry of the pointer, HintPause after it entered.
class ButtonHint : public QObject {
 public:
  explicit ButtonHint(QWidget* button) : QObject(button), button_(button) {
    timer_.setSingleShot(true);
    timer_.setInterval(HintPause);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QToolTip::showText(QCursor::pos(), button_->toolTip(), button_, {}, HintDuration);
    });
    button->installEventFilter(this);
  }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
        timer_.start();
        break;
      case QEvent::Leave:
        timer_.stop();
        QToolTip::hideText();
        break;
      case QEvent::ToolTip:
        return true;  // Qt's own timing would show the hint a second time
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

  QWidget* button_;
  QTimer timer_;
};

// The face the controls' places and sizes were measured with.
constexpr const char* PreferredFamily = "MS Sans Serif";

QFont windowFont(int pixelSize, bool bold) {
  QFont font(windowFontFamily());
  font.setStyleHint(QFont::SansSerif);
  // Pixel sizes, not points: the controls stand at fixed pixel places, so the text keeps its
  // pixel size whatever resolution the desktop reports.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // The stand-in faces run wider than the preferred one: at full width Label2's "Anzahl der
  // Gleichungen", from x 16, would reach under the selector at x 216. Condensed to 87 % it is
  // 193 px wide and ends before it.
  if (font.family() != QLatin1String(PreferredFamily)) {
    font.setStretch(QFont::SemiCondensed);
  }
  return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint pos,
                  int pixelSize) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(windowFont(pixelSize, true));
  label->setAutoFillBackground(true);
  label->move(pos);
  label->adjustSize();
  return label;
}

}  // namespace

void keepDesktopColours(QWidget* control) {
  const QPalette desktop = QApplication::palette(control);
  QPalette own = control->palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    own.setBrush(group, QPalette::Window, desktop.brush(group, QPalette::Window));
  }
  control->setPalette(own);
}

QString windowFontFamily() {
  static const QString family = [] {
    for (const QString& candidate :
         {QString::fromLatin1(PreferredFamily), QStringLiteral("DejaVu Sans")}) {
      if (QFontDatabase::hasFamily(candidate)) {
        return candidate;
      }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }();
  return family;
}

TGauss::TGauss(LocaleSettings::Source decimalPoint, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      localeSettings_(core_.decimalSeparator(), std::move(decimalPoint)) {
  // In phases, each of which the next builds on: the controls exist before they are described,
  // ordered and connected.
  installAccessibilityFactory();
  setUpWindow();
  makeControls();
  describeControls();
  orderTabs();
  connectHandlers();

  // Last among the children: assistive technology lists it after the controls.
  announcer_ = new Announcer(this);
  bindKeys();

  // The first control in tab order takes the focus when the window is first activated.
  FeldA->setFocus(Qt::OtherFocusReason);

  // An error here is shown like any other, and start-up goes on.
  dispatch([this] { core_.FormCreate(this); });
}

void TGauss::setUpWindow() {
  setAcceptDrops(true);
  setObjectName(QStringLiteral("Gauss"));
  errorDialog_.setMainWindow(this);
  setWindowTitle(QStringLiteral("Gaussverfahren für lineare Gleichungssysteme"));
  setFixedSize(ClientWidth, ClientHeight);
  QPalette green = palette();
  green.setColor(QPalette::Window, QColor(0, 128, 0));
  setPalette(green);
  setAutoFillBackground(true);
  setFont(windowFont(11, false));
}

void TGauss::makeControls() {
  // The order of creation is the order of the window's children: the stacking order, and the
  // order in which assistive technology lists the controls.
  LabelMal = makeLabel(this, "LabelMal", QStringLiteral("*"), {392, 144}, 24);
  Label1 = makeLabel(this, "Label1", QStringLiteral("="), {592, 144}, 24);
  Label2 = makeLabel(this, "Label2", QStringLiteral("Anzahl der Gleichungen"), {16, 296}, 16);

  Rechne = new SpeedButton(this);
  Rechne->setObjectName(QStringLiteral("Rechne"));
  Rechne->setGeometry(352, 296, 25, 33);
  Rechne->setPicture(calculatorPicture());
  Rechne->setFocusPolicy(Qt::NoFocus);
  Rechne->setCursor(Qt::PointingHandCursor);
  Rechne->setToolTip(QStringLiteral("löse das Gleichungssystem"));
  new ButtonHint(Rechne);

  FeldA = new StringGrid(core_.FeldA, {.editing = true, .tabs = true}, this);
  FeldA->setObjectName(QStringLiteral("FeldA"));
  FeldA->setGeometry(16, 16, 361, 250);

  // The selector's text is "5" already; its change handler is connected below, so building
  // the window runs no dimension routine.
  SpinEditN = new SpinEdit(core_.SpinEditN, core_.decimalSeparator(), this);
  SpinEditN->setObjectName(QStringLiteral("SpinEditN"));
  SpinEditN->setGeometry(216, 296, 49, 22);

  FeldX = new StringGrid(core_.FeldX, {.horizontalScrollBar = false}, this);
  FeldX->setObjectName(QStringLiteral("FeldX"));
  FeldX->setGeometry(419, 16, 153, 250);

  FeldB = new StringGrid(core_.FeldB, {.editing = true, .horizontalScrollBar = false}, this);
  FeldB->setObjectName(QStringLiteral("FeldB"));
  FeldB->setGeometry(619, 16, 153, 250);

  Beispiel = new QPushButton(QStringLiteral("Beispiel"), this);
  Beispiel->setObjectName(QStringLiteral("Beispiel"));
  Beispiel->setGeometry(424, 296, 81, 33);
  Beispiel->setFont(windowFont(13, true));
  Beispiel->setCursor(Qt::CrossCursor);
  Beispiel->setToolTip(QStringLiteral("Standardaufgabe"));
  // Outside a dialog an auto-default button is the default only while it has the focus: that
  // is what makes Enter click it then, as Space does; it never becomes the window's default.
  Beispiel->setAutoDefault(true);
  Beispiel->setDefault(false);
  new ButtonHint(Beispiel);

  for (QWidget* control : {static_cast<QWidget*>(Rechne), static_cast<QWidget*>(FeldA),
                           static_cast<QWidget*>(SpinEditN), static_cast<QWidget*>(FeldX),
                           static_cast<QWidget*>(FeldB), static_cast<QWidget*>(Beispiel)}) {
    keepDesktopColours(control);
  }
}

void TGauss::describeControls() {
  // What a screen reader announces: the tables and the selector by what they hold, the solve
  // button (a picture only) by its hint, the signs of the equation as words.
  FeldA->setAccessibleName(QStringLiteral("Koeffizienten A"));
  FeldX->setAccessibleName(QStringLiteral("Lösung x"));
  FeldB->setAccessibleName(QStringLiteral("rechte Seite b"));
  SpinEditN->setAccessibleName(QStringLiteral("Anzahl der Gleichungen"));
  Rechne->setAccessibleName(QStringLiteral("löse das Gleichungssystem"));
  // Not the hint again (Qt would take the tooltip): what the button does and its key.
  Rechne->setAccessibleDescription(
      QStringLiteral("Berechnet die Lösung x und schreibt sie in die Tabelle; Taste Strg+Eingabe"));
  // Each table's keys, read after its name: the keys are not discoverable otherwise.
  FeldA->setAccessibleDescription(QStringLiteral(
      "Tab und Umschalt+Tab: nächste und vorige Zelle; F2: Zelle bearbeiten; Strg+Tab: nächstes "
      "Bedienelement; Strg+Eingabe: lösen; Strg+Z: rückgängig; F1: Hilfe"));
  FeldX->setAccessibleDescription(QStringLiteral(
      "Nur lesen. Tab oder Strg+Tab: nächstes Bedienelement; Strg+C: kopieren; Strg+Eingabe: "
      "lösen; Strg+Z: rückgängig in den Koeffizienten; F1: Hilfe"));
  FeldB->setAccessibleDescription(QStringLiteral(
      "Pfeil ab und auf: nächste und vorige Zeile; F2: Zelle bearbeiten; Tab oder Strg+Tab: "
      "nächstes Bedienelement; Strg+Eingabe: lösen; Strg+Z: rückgängig; F1: Hilfe"));
  LabelMal->setAccessibleName(QStringLiteral("mal"));
  Label1->setAccessibleName(QStringLiteral("gleich"));
}

void TGauss::orderTabs() {
  setTabOrder(FeldA, SpinEditN);
  setTabOrder(SpinEditN, FeldX);
  setTabOrder(FeldX, FeldB);
  setTabOrder(FeldB, Beispiel);
}

void TGauss::connectHandlers() {
  // The selector's change handler, SpinEditNChange, is the core's own; SpinEditN shows every
  // change of the text as its observer. Handlers called from other handlers are plain calls:
  // only the outermost event goes through dispatch().
  // While a long command holds the state, dispatch() refuses a click that arrives another way
  // (an accessible "press"): it neither starts a second command nor writes the tables being read.
  connect(Rechne, &QAbstractButton::clicked, this, [this] { dispatch([this] { solve(); }); });
  connect(Beispiel, &QAbstractButton::clicked, this, [this] {
    dispatch([this] {
      finishEditing();
      {
        const TableHistory::Scope entry(core_.history, "Beispiel", {&core_.FeldA, 1, 1});
        core_.BeispielClick(Beispiel);
      }
      announcer_->announce(ExampleAnnouncement);
    });
  });
  for (StringGrid* grid : {FeldA, FeldX, FeldB}) {
    grid->setContextMenuExtension([this](QMenu& menu) { extendGridMenu(menu); });
  }
  FeldA->setHistory(&core_.history);
  FeldB->setHistory(&core_.history);
  for (StringGrid* grid : {FeldA, FeldB}) {
    connect(grid, &StringGrid::pasted, this,
            [this](std::int64_t rows) { announcer_->announce(pastedAnnouncement(rows)); });
  }
  FeldA->setKeyPressHandler(
      [this](char32_t& key) { dispatch([&] { core_.FeldAKeyPress(FeldA, key); }); });
}

void TGauss::solve() {
  const std::int32_t n = core_.n();
  if (core_.solvesInsideClick()) {
    core_.RechneClick(Rechne);
    announceSolution();
    return;
  }
  // The checks and the array sizes here, so that their errors are the click's as always; the
  // conversions, the elimination and the texts on the worker threads; the writing of FeldX and
  // any error back here, once the work is done.
  std::optional<SolveJob> started = core_.beginSolve();
  if (!started) {
    return;
  }
  SolveJob& job = *started;
  EliminationMonitor monitor;
  LongOperationEnd end = LongOperationEnd::Cancelled;
  try {
    // The job works on the core's arrays: no worker outlives the wait.
    end = runBesideEventLoop(
        this,
        {.label = QStringLiteral("Gleichungssystem wird gelöst …"),
         .caption = QStringLiteral("Gleichungssystem lösen"),
         .cancellable = true,
         .progressMaximum = SolveProgressSteps},
        [&] { job.compute(monitor); }, [&] { monitor.cancelled = true; },
        [&] { return solveProgress(monitor, n); }, SolveProgressIntervalMs);
  } catch (const std::system_error&) {
    // The system gives no thread now: as when the arrays do not fit.
    throw OutOfMemoryError(n);
  }
  if (end == LongOperationEnd::Finished) {
    core_.endSolve(job);
    announceSolution();
  } else if (end == LongOperationEnd::Cancelled) {
    announcer_->announce(SolveCancelledAnnouncement);
  }
  // Cancelled, or the program is ending: FeldX stays as it is, and no error is shown.
}

void TGauss::finishEditing() {
  FeldA->finishEditing();
  FeldB->finishEditing();
}

void TGauss::undo() {
  replay(true);
}

void TGauss::redo() {
  replay(false);
}

void TGauss::replay(bool undoing) {
  finishEditing();
  std::optional<TableHistory::Replay> replaying =
      undoing ? core_.history.undo() : core_.history.redo();
  if (!replaying) {
    return;
  }
  if (replaysInsideKeyPress(replaying->cellCount())) {
    replaying->run();
  } else {
    runInTimeSlices(
        this, undoing ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholen"),
        undoing ? QStringLiteral("„%1“ wird rückgängig gemacht …")
                      .arg(QString::fromStdString(replaying->name()))
                : QStringLiteral("„%1“ wird wiederholt …")
                      .arg(QString::fromStdString(replaying->name())),
        [&] { return replaying->advance(1024); },
        [&] { return static_cast<int>(replaying->cellsDone() * 1000 / replaying->cellCount()); });
    if (!replaying->done()) {
      return;  // the program is ending
    }
  }
  StringGrid* grid = replaying->place().table == &core_.FeldB ? FeldB : FeldA;
  grid->setCurrentCell(replaying->place().col, replaying->place().row);
  grid->setFocus(Qt::OtherFocusReason);
  // Said also when the cell was the current one already, which moves no focus and so is not
  // read again.
  announcer_->announce(replayAnnouncement(undoing, replaying->name(), replaying->place().row,
                                          replaying->place().col));
}

void TGauss::announceSolution() {
  // "keine Lösung!" and the errors are heard as their dialogs appear.
  if (core_.solutionWritten()) {
    announcer_->announce(QString::fromStdString(solutionAnnouncement(core_.FeldX, core_.n())));
  }
}

TGauss::~TGauss() {
  // The controls look at the tables and the selector inside core_, which is destroyed before
  // QWidget would delete its children; they go first.
  const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  qDeleteAll(controls);
}

void TGauss::showCentred() {
  // Centred by the outer size, the window manager's frame included, before the window is
  // mapped. Where nothing says in advance (no manager, or one that cannot tell), the frame Qt
  // knows once the window is shown stands in; without a manager that is no frame at all.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    show();
    return;
  }
  const std::optional<QMarginsF> frame = centreByFrameBeforeMapping(*this, screen->geometry());
  show();
  if (!frame) {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    centreByFrame(*this, screen->geometry(),
                  QMarginsF(inner.left() - outer.left(), inner.top() - outer.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom()));
  }
}

}  // namespace gauss
