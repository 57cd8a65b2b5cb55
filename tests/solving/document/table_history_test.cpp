#include "solving/document/table_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "solving/commands/gauss_core.h"
#include "solving/document/cell_block.h"
#include "tests/solving/core_fixture.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::FailingDialog;
using testing::fillFive;

// Every body text of A and B for ten equations and the selector, to compare whole states.
struct Snapshot {
  std::vector<std::string> texts;
  std::string selector;
  std::int32_t n = 0;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct History : ::testing::Test {
  FailingDialog dialog;
  GaussCore core{dialog};
  TableHistory& history = core.history;

  History() {
    core.decimalSeparator().set(',');
    core.FormCreate(nullptr);
    fillFive(core);
  }

  Snapshot snapshot() const {
    Snapshot s;
    for (std::int32_t r = 0; r <= 10; ++r) {
      for (std::int32_t c = 0; c <= 10; ++c) {
        s.texts.push_back(core.FeldA.cell(c, r));
      }
      s.texts.push_back(core.FeldB.cell(1, r));
    }
    s.selector = core.SpinEditN.text();
    s.n = core.n();
    return s;
  }

  void undo() {
    auto replay = history.undo();
    ASSERT_TRUE(replay);
    replay->run();
  }
  void redo() {
    auto replay = history.redo();
    ASSERT_TRUE(replay);
    replay->run();
  }
};

TEST_F(History, AnEditorSessionIsOneStepThatKeepsTheTextBeforeItsFirstKeystroke) {
  const Snapshot before = snapshot();
  history.begin("Eingabe", {&core.FeldA, 3, 2});
  for (const char* typed : {"7", "7,", "7,5"}) {
    core.FeldA.setCell(3, 2, typed);
  }
  history.commit();
  ASSERT_EQ(history.undoName(), "Eingabe");
  EXPECT_LT(history.bytes(), 64U);  // one cell's old text, not one per keystroke

  auto replay = history.undo();
  ASSERT_TRUE(replay);
  replay->run();
  EXPECT_EQ(replay->place().table, &core.FeldA);
  EXPECT_EQ(replay->place().col, 3);
  EXPECT_EQ(replay->place().row, 2);
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(history.undoName());
  EXPECT_EQ(history.redoName(), "Eingabe");

  redo();
  EXPECT_EQ(core.FeldA.cell(3, 2), "7,5");
}

TEST_F(History, AStepThatChangedNothingIsNoStep) {
  // An editor opened and closed, or typed in and brought back to its text.
  history.begin("Eingabe", {&core.FeldB, 1, 1});
  history.commit();
  history.begin("Eingabe", {&core.FeldB, 1, 1});
  core.FeldB.setCell(1, 1, "b");
  core.FeldB.setCell(1, 1, "b1");
  history.commit();
  EXPECT_EQ(history.undoCount(), 0U);
}

TEST_F(History, APasteComesBackByteForByteAlsoWhereCellsWereEmpty) {
  const Snapshot before = snapshot();
  // Ragged rows, past the table's counts, over texts and empty cells alike.
  const std::string block = "p\t\"q\tr\"\t\xC3\xA4\nx\ny\tz\t\t\t\t\t\t\tlast\n";
  history.begin("Einfügen", {&core.FeldA, 4, 4});
  pasteBlock(core.FeldA, 4, 4, block);
  history.commit();
  const Snapshot pasted = snapshot();
  ASSERT_NE(pasted, before);

  // In steps of a few cells, as the window runs a large one.
  auto replay = history.undo();
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->cellCount(), 7);  // the writes that changed a text
  while (!replay->advance(3)) {
  }
  EXPECT_EQ(snapshot(), before);
  redo();
  EXPECT_EQ(snapshot(), pasted);
  undo();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(History, TheExampleTakesItsTextsAndItsNBack) {
  core.SpinEditN.setText("7");
  const Snapshot before = snapshot();
  history.begin("Beispiel", {&core.FeldA, 1, 1});
  core.BeispielClick(nullptr);
  history.commit();
  const Snapshot example = snapshot();
  ASSERT_EQ(example.n, 3);

  undo();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(core.FeldA.rowCount(), 8);
  EXPECT_EQ(core.FeldB.cell(0, 7), "B7");
  redo();
  EXPECT_EQ(snapshot(), example);
  EXPECT_EQ(core.FeldA.rowCount(), 4);
}

TEST_F(History, ANewStepEmptiesTheRedoList) {
  for (const char* text : {"one", "two"}) {
    history.begin("Eingabe", {&core.FeldA, 1, 1});
    core.FeldA.setCell(1, 1, text);
    history.commit();
  }
  undo();
  ASSERT_EQ(history.redoCount(), 1U);
  history.begin("Eingabe", {&core.FeldA, 2, 2});
  core.FeldA.setCell(2, 2, "three");
  history.commit();
  EXPECT_EQ(history.redoCount(), 0U);
  EXPECT_FALSE(history.redo());
  undo();
  undo();
  EXPECT_EQ(core.FeldA.cell(1, 1), "a11");
  EXPECT_EQ(core.FeldA.cell(2, 2), "a22");
}

TEST_F(History, TheOldestStepsGoFirstBeyondTheStepBound) {
  history.setLimits(3, 1 << 20);
  for (int k = 1; k <= 5; ++k) {
    history.begin("Eingabe", {&core.FeldA, k, 1});
    core.FeldA.setCell(k, 1, "new");
    history.commit();
  }
  EXPECT_EQ(history.undoCount(), 3U);
  while (history.undoName()) {
    undo();
  }
  // Steps 1 and 2 are gone for good; 3 to 5 were taken back.
  EXPECT_EQ(core.FeldA.cell(1, 1), "new");
  EXPECT_EQ(core.FeldA.cell(2, 1), "new");
  EXPECT_EQ(core.FeldA.cell(3, 1), "a31");
  EXPECT_EQ(core.FeldA.cell(5, 1), "a51");
}

TEST_F(History, TheByteBoundDropsOldStepsAndAStepLargerThanAllOfItEmptiesTheHistory) {
  history.setLimits(100, 4000);
  const std::string kilobyte(1000, 'k');
  for (int k = 1; k <= 5; ++k) {
    history.begin("Eingabe", {&core.FeldA, 1, 1});
    core.FeldA.setCell(1, 1, kilobyte + std::to_string(k));
    history.commit();
  }
  EXPECT_EQ(history.undoCount(), 3U);
  EXPECT_LE(history.bytes(), 4000U);

  // What a step keeps is what it overwrote: five long texts here.
  for (int k = 1; k <= 5; ++k) {
    core.FeldA.setCell(k, 2, kilobyte);
  }
  history.begin("Einfügen", {&core.FeldA, 1, 1});
  pasteBlock(core.FeldA, 1, 2, "1\t2\t3\t4\t5");
  history.commit();
  EXPECT_EQ(history.undoCount(), 0U);
  EXPECT_EQ(history.bytes(), 0U);
}

// Where the cell keeps its text now: a text kept by the history without a copy comes back to
// the very same bytes.
const char* storageOf(const TextTable& table, std::int32_t col, std::int32_t row) {
  const char* at = nullptr;
  table.forEachInRow(row, col, col, [&](std::int32_t, std::string_view text) { at = text.data(); });
  return at;
}

// A cell of 2^31 + 5 bytes: its length does not fit 31 bits, and a replaced text of that size
// is kept without a copy, as the text of a file opened over it is.
TEST_F(History, ATextOfTwoToTheThirtyOneBytesComesBackWholeIntoItsOwnTable) {
  history.setLimits(100, UINT64_MAX);
  const std::size_t length = (std::size_t{1} << 31) + 5;
  core.FeldA.setCell(1, 1, std::string(length, '7'));
  core.FeldB.setCell(1, 1, "b");
  const std::string second = core.FeldA.cell(2, 1);
  const char* stored = storageOf(core.FeldA, 1, 1);

  history.begin("Öffnen", {&core.FeldA, 1, 1});
  core.FeldA.setCell(1, 1, "1");
  core.FeldA.setCell(2, 1, "2");
  history.commit();
  undo();
  EXPECT_EQ(storageOf(core.FeldA, 1, 1), stored);
  std::size_t sevens = 0;
  core.FeldA.forEachInRow(1, 1, 1, [&](std::int32_t, std::string_view text) {
    sevens = text.size() == length && text.find_first_not_of('7') == std::string_view::npos
                 ? text.size()
                 : 0;
  });
  EXPECT_EQ(sevens, length);
  EXPECT_EQ(core.FeldB.cell(1, 1), "b");
  EXPECT_EQ(core.FeldA.cell(2, 1), second);

  redo();
  EXPECT_EQ(core.FeldA.cell(1, 1), "1");
  EXPECT_EQ(core.FeldA.cell(2, 1), "2");
  EXPECT_EQ(core.FeldB.cell(1, 1), "b");
  EXPECT_GE(history.bytes(), length);
}

TEST_F(History, AReplayLeftHalfWayEmptiesTheHistory) {
  history.begin("Einfügen", {&core.FeldA, 1, 1});
  pasteBlock(core.FeldA, 1, 1, "1\t2\t3\n4\t5\t6");
  history.commit();
  {
    auto replay = history.undo();
    ASSERT_TRUE(replay);
    EXPECT_FALSE(replay->advance(2));
  }
  EXPECT_EQ(history.undoCount() + history.redoCount(), 0U);
}

}  // namespace
}  // namespace gauss
