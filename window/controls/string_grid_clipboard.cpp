// Blocks through the clipboard and the grid's context menu: a copy of the selection, a cut
// that copies it and empties it, a paste from the current cell on (the cut and the paste in
// steps, as a long operation, when the block is large), and the menu that offers them.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "solving/document/cell_block.h"
#include "window/base/error_display.h"
#include "window/base/long_operation.h"
#include "window/controls/string_grid.h"

namespace gauss {

// --- clipboard -------------------------------------------------------------------------

void StringGrid::putSelectionOnClipboard() const {
  // Plain text for text boxes and the spreadsheets that read it; the HTML table for those
  // whose text import would split "0,5" at the comma.
  auto flavours = std::make_unique<QMimeData>();
  flavours->setText(QString::fromStdString(copyBlock(table_, selection())));
  flavours->setHtml(QString::fromStdString(copyBlockHtml(table_, selection())));
  QGuiApplication::clipboard()->setMimeData(flavours.release());
}

void StringGrid::copySelection() const {
  // A selection too large to copy is refused with a message, like any command's error.
  dispatch([&] { putSelectionOnClipboard(); });
}

bool StringGrid::cutSelection() {
  if (!options_.editing || editing_) {
    return false;
  }
  bool cut = false;
  dispatch([&] {
    // A selection too large to copy is refused before a cell is emptied: nothing is lost.
    putSelectionOnClipboard();
    std::optional<TableHistory::Scope> step;
    if (history_ != nullptr) {
      step.emplace(*history_, "Ausschneiden", HistoryPlace{&table_, current_.col, current_.row});
    }
    BlockEraser eraser(table_, selection());
    if (emptiesInsideKeyPress(eraser.cellCount())) {
      eraser.run();
    } else {
      runInTimeSlices(
          window(), QStringLiteral("Zellen ausschneiden"),
          QStringLiteral("Zellen werden ausgeschnitten …"), [&] { return eraser.advance(4096); },
          [&] { return static_cast<int>(eraser.cellsDone() * 1000 / eraser.cellCount()); });
    }
    cut = eraser.done();
  });
  return cut;
}

bool StringGrid::pasteClipboard() {
  if (!options_.editing || editing_) {
    return false;
  }
  QString text = QGuiApplication::clipboard()->text();
  if (text.isEmpty()) {
    return false;
  }
  std::optional<CellRange> written;
  dispatch([&] {
    // One paste of any size is one step of undo, even one that ends in an error.
    std::optional<TableHistory::Scope> step;
    if (history_ != nullptr) {
      step.emplace(*history_, "Einfügen", HistoryPlace{&table_, current_.col, current_.row});
    }
    // The text is read where Qt left it and converted a piece at a time: a block of 4000
    // squared numbers is 98 MB in UTF-8, which is never held beside it.
    const std::u16string_view utf16(QStringView(text).utf16(),
                                    static_cast<std::size_t>(text.size()));
    const Utf8Encoder encode = [](std::u16string_view piece, std::string& out) {
      const QByteArray utf8 =
          QStringView(piece.data(), static_cast<qsizetype>(piece.size())).toUtf8();
      out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    };
    if (pastesInsideKeyPress(text.size())) {
      written = pasteBlock(table_, current_.col, current_.row, utf16, encode);
      return;
    }
    const Cell at = current_;
    std::optional<BlockPaster> paster;
    const auto advance = [&] {
      if (!paster) {
        paster.emplace(table_, at.col, at.row, utf16, encode);
      }
      return paster->advance(1024);
    };
    const auto perMille = [&] {
      return !paster || paster->rowCount() == 0
                 ? 0
                 : static_cast<int>(paster->rowsDone() * 1000 / paster->rowCount());
    };
    runInTimeSlices(window(), QStringLiteral("Zellen einfügen"),
                    QStringLiteral("Zellen werden eingefügt …"), advance, perMille);
    if (paster) {
      written = paster->written();
    }
  });
  if (written) {
    emit pasted(std::int64_t{written->row1} - written->row0 + 1);
  }
  return written.has_value();
}

// --- context menu ----------------------------------------------------------------------

void StringGrid::contextMenuEvent(QContextMenuEvent* e) {
  // Opened with popup(), not exec(): no nested event loop, and it closes like any menu.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("GridContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Each entry is named by what it does; its key stands in the menu's shortcut column, and a
  // screen reader reads it as the entry's key, not as part of its name. The key is not active
  // through the menu: an entry of a menu that belongs to no menu bar takes no key outside it.
  if (options_.editing) {
    QAction* cut =
        menu->addAction(QStringLiteral("Ausschneiden"), this, [this] { cutSelection(); });
    cut->setShortcut(QKeySequence::Cut);
    cut->setEnabled(!editing_);
  }
  menu->addAction(QStringLiteral("Kopieren"), this, [this] { copySelection(); })
      ->setShortcut(QKeySequence::Copy);
  if (options_.editing) {
    QAction* paste =
        menu->addAction(QStringLiteral("Einfügen"), this, [this] { pasteClipboard(); });
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(!editing_ && !QGuiApplication::clipboard()->text().isEmpty());
  }
  if (menuExtension_) {
    menuExtension_(*menu);
  }
  QPoint pos = e->globalPos();
  if (e->reason() == QContextMenuEvent::Keyboard) {
    const QRect cell = cellRect(current_.col, current_.row);
    if (!cell.isEmpty()) {
      pos = viewport()->mapToGlobal(cell.bottomLeft());
    }
  }
  menu->popup(pos);
  // Opened by a key, the menu starts on its first entry that can be chosen, so that a screen
  // reader reads it at once; opened by the mouse, nothing is chosen until the pointer moves.
  if (e->reason() == QContextMenuEvent::Keyboard) {
    const QList<QAction*> entries = menu->actions();
    const auto first = std::find_if(entries.begin(), entries.end(), [](const QAction* a) {
      return !a->isSeparator() && a->isEnabled() && a->isVisible();
    });
    if (first != entries.end()) {
      menu->setActiveAction(*first);
    }
  }
  e->accept();
}

void StringGrid::openMenuAtCurrentCell() {
  // A menu already open takes the key itself.
  if (QApplication::activePopupWidget() != nullptr) {
    return;
  }
  const QRect cell = cellRect(current_.col, current_.row);
  const QPoint pos = cell.isEmpty() ? viewport()->rect().center() : cell.center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, pos, viewport()->mapToGlobal(pos));
  contextMenuEvent(&menuEvent);
}

}  // namespace gauss
