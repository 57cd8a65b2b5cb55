/*
 * Works out the elimination steps of the current tables, turns them into a report made of blocks,
 * and shows each block as a widget that can take the focus, be selected and be copied. Data runs
 * one way: refresh() gets the steps from compute(), builds report_ from them and calls render(),
 * which fills blocks_ in the order of report_. Copying relies on that shared order to get from the
 * focused widget back to its block. Keys arrive at ownKey() from the window itself or through the
 * event filter on each block.
 */
#include "window/rechenweg_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <system_error>

#include "solving/errors.h"
#include "solving/solve.h"
#include "solving/state_lease.h"
#include "window/error_display.h"
#include "window/frame_extents.h"
#include "window/long_operation.h"
#include "window/main_window.h"

namespace gauss {

namespace {

// How often the window looks at the work's progress, as the long solve does.
constexpr int ProgressIntervalMs = 3;

// A table shows this many rows at most before it scrolls itself: the solution of a large
// system stays one table that the keyboard walks through.
constexpr int VisibleTableRows = 20;

// The size is passed along, so a zero byte inside the text does not end it early.
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// To be called once the label has its text, because the accessible name is taken from it here.
// Plain text format keeps a character such as < from being read as markup.
void setSelectable(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Set after the interaction flags, since QLabel changes its focus policy when those are set.
  // Strong focus lets Tab reach the label as well as a click.
  label->setFocusPolicy(Qt::StrongFocus);
  label->setAccessibleName(label->text());
}

}  // namespace

RechenwegHeading::RechenwegHeading(const QString& text, int level, QWidget* parent)
    : QLabel(text, parent), level_(level) {
  setObjectName(QStringLiteral("RechenwegHeading"));
}

// Builds the button row and an empty scroll area only; content_ stays null until the first
// render(). `core` is kept by reference and must outlive the window.
RechenwegWindow::RechenwegWindow(QWidget* mainWindow, const GaussCore& core)
    : QWidget(mainWindow, Qt::Window),
      mainWindow_(mainWindow),
      core_(core),
      synchronousLimit_(SynchronousSolveLimit) {
  setObjectName(QStringLiteral("Rechenweg"));
  setWindowTitle(QStringLiteral("Rechenweg"));
  // A widget with the Qt::Window flag does not take over its parent's font and palette by itself,
  // so the font and the background colour are carried over by hand.
  setFont(mainWindow->font());
  // The main window's green around the content, the content itself on the desktop's base
  // colour, where its text is easy to read.
  QPalette green = palette();
  green.setColor(QPalette::Window, mainWindow->palette().color(QPalette::Window));
  setPalette(green);
  setAutoFillBackground(true);
  resize(760, 600);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  recomputeButton_ = new QPushButton(QStringLiteral("Neu berechnen"), this);
  recomputeButton_->setObjectName(QStringLiteral("NeuBerechnen"));
  recomputeButton_->setAccessibleDescription(
      QStringLiteral("Zeigt den Rechenweg der Tabellen, wie sie jetzt sind; Taste Strg+R"));
  allDigits_ = new QCheckBox(QStringLiteral("alle Stellen"), this);
  allDigits_->setObjectName(QStringLiteral("AlleStellen"));
  allDigits_->setAccessibleDescription(
      QStringLiteral("Zeigt jeden Wert mit so vielen Stellen, wie ihn von seinen Nachbarn "
                     "unterscheiden"));
  keepDesktopColours(recomputeButton_);
  for (QWidget* control :
       {static_cast<QWidget*>(recomputeButton_), static_cast<QWidget*>(allDigits_)}) {
    bar->addWidget(control);
  }
  bar->addStretch();
  layout->addLayout(bar);
  area_ = new QScrollArea(this);
  area_->setObjectName(QStringLiteral("RechenwegInhalt"));
  // The content follows the width of the area, so wrapped paragraphs break anew when the window is
  // resized.
  area_->setWidgetResizable(true);
  keepDesktopColours(area_);
  area_->setBackgroundRole(QPalette::Base);
  layout->addWidget(area_);

  connect(recomputeButton_, &QPushButton::clicked, this,
          [this] { dispatch([this] { recompute(); }); });
  // The digits change only how values are written, so the stored steps are enough and nothing is
  // solved again. Before the first successful refresh() there are no steps; the box's state is
  // then read when the report is first built.
  connect(allDigits_, &QCheckBox::toggled, this, [this] {
    if (steps_) {
      report_ = rechenwegReport(*steps_, allDigits_->isChecked());
      render();
    }
  });
  // The step that takes the focus comes into view.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The signal comes for the whole application: widgets outside the current content are passed
    // over, and so is the null that stands for no focus at all.
    if (now != nullptr && content_ != nullptr && content_->isAncestorOf(now)) {
      area_->ensureWidgetVisible(now, 8, 24);
    }
  });
}

// Up to synchronousLimit_ equations are solved on the calling thread, more on a worker. The steps
// are returned and not stored, so an error or a cancelled run leaves steps_ and report_ as they
// were.
std::optional<SolveSteps> RechenwegWindow::compute() {
  const std::int32_t n = core_.n();
  const char separator = core_.decimalSeparator().get();
  // Checked before the tables are read. An estimate equal to the limit still passes.
  if (n > 0 && solveStepsBytes(n) > core_.memoryLimit()) {
    throw OutOfMemoryError(n);
  }
  // A latch forces the worker path even for a small system, because it has to run on the worker's
  // thread.
  if (n <= synchronousLimit_ && !latch_) {
    EliminationMonitor monitor;
    return computeSolveSteps(core_.FeldA, core_.FeldB, n, separator, monitor);
  }
  // As the long solve: no command and no edit while the worker reads the tables, the event
  // loop going on behind the long-work dialog.
  const StateLease lease(StateLease::Reading);
  // Monitor and result are shared by reference with the lambdas below: the work writes the result,
  // cancelling sets a flag in the monitor, and the progress display reads the monitor.
  EliminationMonitor monitor;
  std::optional<SolveSteps> result;
  LongOperationEnd end = LongOperationEnd::Cancelled;
  try {
    end = runBesideEventLoop(
        mainWindow_,
        {.label = QStringLiteral("Rechenweg wird berechnet …"),
         .caption = QStringLiteral("Rechenweg"),
         .cancellable = true,
         .progressMaximum = SolveProgressSteps},
        [&] {
          if (latch_) {
            latch_(monitor);
          }
          result = computeSolveSteps(core_.FeldA, core_.FeldB, n, separator, monitor);
        },
        [&] { monitor.cancelled = true; }, [&] { return solveProgress(monitor, n); },
        ProgressIntervalMs);
  } catch (const std::system_error&) {
    // std::thread throws std::system_error when the system refuses a thread; the user gets the
    // same error as for a system too large for the memory.
    throw OutOfMemoryError(n);
  }
  // The end decides, not the content of result: whatever a cancelled run may have stored is
  // dropped.
  if (end != LongOperationEnd::Finished) {
    return std::nullopt;
  }
  return result;
}

// The refresh comes first, so after a cancelled run or an error a hidden window stays hidden and a
// visible one keeps its report.
void RechenwegWindow::showForTables() {
  if (!refresh()) {
    return;
  }
  // Centred once, before the first show(); later calls leave the window where the user has put it.
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      centreByFrameBeforeMapping(*this, screen->availableGeometry());
    }
  }
  show();
  raise();
  activateWindow();
}

void RechenwegWindow::recompute() {
  refresh();
}

// The members are replaced only once compute() has delivered a value, so the steps, the report and
// the widgets keep describing the same solve. render() comes last because it reads report_.
bool RechenwegWindow::refresh() {
  std::optional<SolveSteps> steps = compute();
  if (!steps) {
    return false;
  }
  steps_ = std::move(steps);
  report_ = rechenwegReport(*steps_, allDigits_->isChecked());
  render();
  return true;
}

// The new widget is a child of content_, which render() must have created before. Headings and
// paragraphs return from within the switch; a table leaves it and is built below.
QWidget* RechenwegWindow::blockWidget(const ReportBlock& block) {
  switch (block.kind) {
    case ReportBlock::Kind::Heading: {
      auto* heading = new RechenwegHeading(fromUtf8(block.text), block.level, content_);
      QFont font = heading->font();
      font.setBold(true);
      font.setPixelSize(block.level == 1 ? 18 : block.level == 2 ? 15 : 13);
      heading->setFont(font);
      setSelectable(heading);
      return heading;
    }
    case ReportBlock::Kind::Paragraph: {
      auto* paragraph = new QLabel(fromUtf8(block.text), content_);
      paragraph->setObjectName(QStringLiteral("RechenwegAbsatz"));
      paragraph->setWordWrap(true);
      setSelectable(paragraph);
      return paragraph;
    }
    case ReportBlock::Kind::Table:
      break;
  }
  const ReportTable& t = block.table;
  const auto rows = static_cast<int>(t.cells.size());
  const auto cols = static_cast<int>(t.columnHeaders.size());
  auto* table = new QTableWidget(rows, cols, content_);
  table->setObjectName(QStringLiteral("RechenwegTabelle"));
  table->setAccessibleName(fromUtf8(t.caption));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab goes on to the next block instead of the next cell; the arrow keys still walk through the
  // cells.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  QStringList columns;
  for (const std::string& header : t.columnHeaders) {
    columns << fromUtf8(header);
  }
  table->setHorizontalHeaderLabels(columns);
  QStringList rowNames;
  for (const std::string& header : t.rowHeaders) {
    rowNames << fromUtf8(header);
  }
  table->setVerticalHeaderLabels(rowNames);
  for (int r = 0; r < rows; ++r) {
    const auto& cells = t.cells[static_cast<std::size_t>(r)];
    // The headers fix the number of columns. With 5 headers and a row of 3 cells, the last two
    // places stay without an item; cells beyond the last header are not shown.
    for (int c = 0; c < cols && c < static_cast<int>(cells.size()); ++c) {
      auto* item = new QTableWidgetItem(fromUtf8(cells[static_cast<std::size_t>(c)]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(r, c, item);
    }
  }
  // One height for all rows lets the table's height be worked out below by multiplication.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  // Needs the filled cells. The horizontal bar is switched off, so the columns' widths have to
  // make up the width of the table.
  table->resizeColumnsToContents();
  // As large as its cells, up to VisibleTableRows rows; a longer one scrolls itself.
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  table->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // 20 rows are shown whole and without a bar. With 21 the bar is on and the height still counts
  // 20 rows: at 22 px each, 440 px plus header and frame.
  const bool scrolls = rows > VisibleTableRows;
  table->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The height by the rows themselves: the scroll area's own hint keeps a minimum that would
  // leave a short table's lower part empty.
  table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                        std::min(rows, VisibleTableRows) *
                            table->verticalHeader()->defaultSectionSize() +
                        2 * table->frameWidth());
  // A selection changed by the user ends the state in which the whole report counts as selected;
  // selectAll() raises selectingAll_ while it causes this signal itself.
  connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
    if (!selectingAll_) {
      allSelected_ = false;
    }
  });
  return table;
}

// Replaces all widgets by new ones made from report_. blocks_ is emptied first, as its pointers
// refer to widgets deleted with the old content.
void RechenwegWindow::render() {
  allSelected_ = false;
  blocks_.clear();
  // takeWidget() gives up the area's ownership, so the old content and its children are deleted
  // here. On the first call it returns null, which delete accepts.
  delete area_->takeWidget();
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("RechenwegBlocks"));
  keepDesktopColours(content_);
  auto* layout = new QVBoxLayout(content_);
  for (const ReportBlock& block : report_) {
    QWidget* w = blockWidget(block);
    w->installEventFilter(this);
    if (block.kind == ReportBlock::Kind::Table) {
      layout->addWidget(w, 0, Qt::AlignLeft);
    } else {
      layout->addWidget(w);
    }
    blocks_.push_back(w);
  }
  // Takes up the spare height under a short report, so that its blocks stay together at the top.
  layout->addStretch();
  // The area takes ownership of the content here. It has to happen before the tab order is set,
  // because setTabOrder() wants both widgets in the same window.
  area_->setWidget(content_);
  // The tab order is the order of the steps, after the window's two controls.
  QWidget* previous = allDigits_;
  for (QWidget* w : blocks_) {
    setTabOrder(previous, w);
    previous = w;
  }
  // The widget that had the focus may be gone with the old content. With the first block focused,
  // copy() has a block to work on at once.
  if (!blocks_.empty()) {
    blocks_.front()->setFocus(Qt::OtherFocusReason);
  }
}

// Qt sends a ShortcutOverride ahead of the KeyPress. Accepting it claims the key, which then
// arrives as the KeyPress that ownKey() acts on; returning true keeps both from the block.
bool RechenwegWindow::eventFilter(QObject* watched, QEvent* event) {
  // The blocks' own handling of these keys (a label copies only its text, a table only its
  // current cell) gives way to the window's.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool own = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
                     key->key() == Qt::Key_Escape ||
                     (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier);
    if (own) {
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
      } else {
        ownKey(key);
      }
      return true;
    }
  }
  // No signal tells of a changed selection in a label, so a press on it ends the select-all state;
  // for tables itemSelectionChanged does this.
  if (event->type() == QEvent::MouseButtonPress) {
    allSelected_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

// Serves keys pressed while no block has the focus, for instance those that the button or the
// checkbox passes up to its parent.
void RechenwegWindow::keyPressEvent(QKeyEvent* e) {
  if (!ownKey(e)) {
    QWidget::keyPressEvent(e);
  }
}

// Copy and select-all follow the platform's key bindings, while Escape and R are compared with
// their exact modifiers: Ctrl+Shift+R is not the window's key. True means that the key was acted
// on and accepted.
bool RechenwegWindow::ownKey(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    dispatch([this] { copy(); });
  } else if (e->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
  } else if (e->key() == Qt::Key_R && e->modifiers() == Qt::ControlModifier) {
    dispatch([this] { recompute(); });
  } else {
    return false;
  }
  e->accept();
  return true;
}

// The selections in the widgets are for the eye; copy() goes by allSelected_. That is set after
// the loop, so the signals sent by the tables during it cannot leave it false.
void RechenwegWindow::selectAll() {
  selectingAll_ = true;
  for (QWidget* w : blocks_) {
    if (auto* table = qobject_cast<QTableWidget*>(w)) {
      table->selectAll();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setSelection(0, static_cast<int>(label->text().size()));
    }
  }
  selectingAll_ = false;
  allSelected_ = true;
}

// Gathers the blocks to copy in a small report: all of them after select-all, otherwise a part of
// the focused one. Without a focused block the clipboard keeps what it has.
void RechenwegWindow::copy() {
  Report copied;
  if (allSelected_) {
    copied = report_;
  } else {
    QWidget* focused = focusWidget();
    const auto it = std::find(blocks_.begin(), blocks_.end(), focused);
    if (it == blocks_.end()) {
      return;
    }
    const ReportBlock& block = report_[static_cast<std::size_t>(it - blocks_.begin())];
    if (auto* table = qobject_cast<QTableWidget*>(focused)) {
      // The rectangle around the selected cells, or the current cell.
      int row0 = table->currentRow();
      int row1 = row0;
      int col0 = table->currentColumn();
      int col1 = col0;
      const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
      if (!ranges.isEmpty()) {
        // Start values that the first range replaces. Selected cells at row 1, column 2 and at row
        // 3, column 0 give rows 1 to 3 and columns 0 to 2, including cells between them that are
        // not selected.
        row0 = col0 = std::numeric_limits<int>::max();
        row1 = col1 = -1;
        for (const QTableWidgetSelectionRange& range : ranges) {
          row0 = std::min(row0, range.topRow());
          row1 = std::max(row1, range.bottomRow());
          col0 = std::min(col0, range.leftColumn());
          col1 = std::max(col1, range.rightColumn());
        }
      }
      // Row and column are -1 when the table has no current cell. The test must precede the casts
      // to std::size_t, which would make a huge index of -1.
      if (row0 < 0 || col0 < 0) {
        return;
      }
      ReportBlock part;
      part.kind = ReportBlock::Kind::Table;
      part.table =
          tablePart(block.table, static_cast<std::size_t>(row0), static_cast<std::size_t>(row1),
                    static_cast<std::size_t>(col0), static_cast<std::size_t>(col1));
      copied.push_back(std::move(part));
    } else if (auto* label = qobject_cast<QLabel*>(focused)) {
      // Starting from the whole block keeps its kind and level, so a few words selected in a
      // heading still go out as a heading. Without a selection the full text is copied.
      ReportBlock part = block;
      if (label->hasSelectedText()) {
        part.text = label->selectedText().toStdString();
      }
      copied.push_back(std::move(part));
    }
  }
  // The clipboard takes ownership in setMimeData(), so nothing is deleted here. Both formats come
  // from the same report, and the program that pastes picks one.
  auto* mime = new QMimeData;
  mime->setText(fromUtf8(reportPlainText(copied)));
  mime->setHtml(fromUtf8(reportHtml(copied)));
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Made on first use as a child of the main window, which deletes it. Later calls use the same
// object, so its size and place outlast closing.
void TGauss::showRechenweg() {
  if (rechenweg_ == nullptr) {
    rechenweg_ = new RechenwegWindow(this, core_);
  }
  rechenweg_->showForTables();
}

}  // namespace gauss
