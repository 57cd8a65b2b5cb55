// Blocks through the clipboard and the grid's context menu: a copy of the selection, a paste
// from the current cell on (in steps, as a long operation, when the block is large), and the
// menu that offers both.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "solving/cell_block.h"
#include "window/error_display.h"
#include "window/long_operation.h"
#include "window/string_grid.h"

namespace gauss {

// --- clipboard -------------------------------------------------------------------------

void StringGrid::copySelection() const {
  // A selection too large to copy is refused with a message, like any command's error.
  dispatch([&] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(copyBlock(table_, selection())));
  });
}

bool StringGrid::pasteClipboard() {
  if (!options_.editing || editing_) {
    return false;
  }
  QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) {
    return false;
  }
  // A step of a long paste: short enough for the window to stay alive between two.
  constexpr qint64 PasteStepMs = 10;
  constexpr int ProgressSteps = 1000;
  bool pasted = false;
  dispatch([&] {
    if (pastesInsideKeyPress(text.size())) {
      pasted = pasteBlock(table_, current_.col, current_.row, text.toStdString()).has_value();
      return;
    }
    // Converting 11.6 MB to UTF-8 takes some 10 ms: it runs beside the event loop, on a copy
    // that only that thread reads.
    std::future<std::string> utf8 =
        std::async(std::launch::async,
                   [block = std::exchange(text, QString())] { return block.toStdString(); });
    const Cell at = current_;
    std::optional<BlockPaster> paster;
    const auto step = [&](int& progress) {
      if (!paster) {
        if (utf8.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
          return false;
        }
        paster.emplace(table_, at.col, at.row, utf8.get());
      }
      QElapsedTimer clock;
      clock.start();
      // The cells of one step reach the view in one notification.
      const TextTable::Batch batch(table_);
      while (!paster->step(1024) && clock.elapsed() < PasteStepMs) {
      }
      progress = paster->rowCount() == 0
                     ? ProgressSteps
                     : static_cast<int>(paster->rowsDone() * ProgressSteps / paster->rowCount());
      return paster->done();
    };
    // Not cancellable: half a block is no state to leave the tables in.
    runLongOperation(window(),
                     {.label = QStringLiteral("Zellen werden eingefügt …"),
                      .cancellable = false,
                      .progressMaximum = ProgressSteps},
                     step, 0);
    pasted = paster && paster->written().has_value();
  });
  return pasted;
}

// --- context menu ----------------------------------------------------------------------

void StringGrid::contextMenuEvent(QContextMenuEvent* e) {
  // Opened with popup(), not exec(): no nested event loop, and it closes like any menu.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("GridContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The shortcuts are shown, not registered: a registered Ctrl+V would take the key from an
  // open cell editor.
  menu->addAction(QStringLiteral("Kopieren\tStrg+C"), this, [this] { copySelection(); });
  if (options_.editing) {
    QAction* paste =
        menu->addAction(QStringLiteral("Einfügen\tStrg+V"), this, [this] { pasteClipboard(); });
    paste->setEnabled(!editing_ && !QGuiApplication::clipboard()->text().isEmpty());
  }
  QPoint pos = e->globalPos();
  if (e->reason() == QContextMenuEvent::Keyboard) {
    const QRect cell = cellRect(current_.col, current_.row);
    if (!cell.isEmpty()) {
      pos = viewport()->mapToGlobal(cell.bottomLeft());
    }
  }
  menu->popup(pos);
  e->accept();
}

}  // namespace gauss
