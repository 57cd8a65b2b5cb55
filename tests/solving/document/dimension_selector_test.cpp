/*
 * Checks a selector that keeps its dimension as text: how the text is read as an integer, which
 * changes are reported, and which typed characters get through. Most tests walk a table of rows
 * and name the row in a trace, so a failure tells its input. Reading and storing are kept apart
 * from limiting: any text may be held and value() gives its number unlimited, while steps,
 * setValue and leave bring numbers into 1 to 10. Handlers run synchronously inside the call that
 * changes the text, which lets the tests compare counts and event order right afterwards.
 */
#include "solving/document/dimension_selector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gauss {
namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// ---------------------------------------------------------------------------------------------
// Reading the value

TEST(DimensionSelectorReading, Integers) {
  struct Row {
    const char* text;
    // Empty where the text as a whole is no 32-bit integer; a readable start such as the 1 in "1,"
    // does not count.
    std::optional<std::int32_t> value;
  };
  // Leading spaces are allowed, trailing ones and tabs are not. Decimal text must fit the signed
  // range, so "4294967295" is refused, while hexadecimal text gives the 32-bit pattern:
  // "$FFFFFFFF" is -1 and "0x80000000" the minimum. A sign and a hexadecimal prefix exclude each
  // other. Rows such as "-4294967296" catch a sum that wraps, since it would come out as 0 in 32
  // bits; leading zeros do not count towards the length.
  const Row rows[] = {
      {"5", 5},
      {"12", 12},
      {"0", 0},
      {"-3", -3},
      {"  -12", -12},
      {"+7", 7},
      {"007", 7},
      {"-0", 0},
      {"2147483647", Int32Max},
      {"-2147483648", Int32Min},
      {"00000000002147483647", Int32Max},
      {"$1F", 31},
      {"x1f", 31},
      {"X7FFFFFFF", Int32Max},
      {"0xa", 10},
      {"  0XaB", 171},
      {"$FFFFFFFF", -1},
      {"0x80000000", Int32Min},
      {"$0000000001", 1},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1,", std::nullopt},
      {"1.", std::nullopt},
      {"3 ", std::nullopt},
      {"Wort", std::nullopt},
      {"1e3", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"- 1", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967295", std::nullopt},
      {"-4294967295", std::nullopt},
      {"-4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$G", std::nullopt},
      {"$-1", std::nullopt},
      {"$+1", std::nullopt},
      {"0x0x1", std::nullopt},
      {"-$1", std::nullopt},
      {"+0x1", std::nullopt},
      {"0x-1", std::nullopt},
      {"$1 ", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "'");
    EXPECT_EQ(DimensionSelector::readInteger(row.text), row.value);
    const DimensionSelector s(row.text);
    // Unreadable text counts as 1, but a readable number comes back unlimited: "12" gives 12 and
    // "-3" gives -3.
    EXPECT_EQ(s.value(), row.value.value_or(1));
  }
}

// ---------------------------------------------------------------------------------------------
// Changes of the text

// Counts the change notifications of one selector.
struct SelectorFixture {
  DimensionSelector selector;
  int notifications = 0;
  explicit SelectorFixture(std::string text) : selector(std::move(text)) {
    // Set after construction, so the initial text is not counted. The handler holds this fixture's
    // address; a copied or moved fixture would go on counting in the old one.
    selector.setChangeHandler([this] { ++notifications; });
  }
};

TEST(DimensionSelectorChange, SetTextNotifiesOnceOnlyWhenTheTextChanges) {
  SelectorFixture f("5");
  f.selector.setText("5");
  EXPECT_EQ(f.notifications, 0);
  f.selector.setText("7");
  EXPECT_EQ(f.notifications, 1);
  EXPECT_EQ(f.selector.text(), "7");
  // The text is already "7", so setValue is as silent as setText with an equal text.
  f.selector.setValue(7);
  EXPECT_EQ(f.notifications, 1);
  f.selector.setValue(3);
  EXPECT_EQ(f.notifications, 2);
  EXPECT_EQ(f.selector.text(), "3");
}

TEST(DimensionSelectorChange, TheHandlerMayChangeTheTextAgain) {
  DimensionSelector s("5");
  std::vector<std::string> seen;
  s.setChangeHandler([&] {
    seen.push_back(s.text());
    if (s.text().empty()) {
      // The nested call runs this handler again to its end before it returns, so "3" is recorded
      // ahead of "nested done: 3". The new text must be stored before the handler is called, or
      // the recursion would see the empty text again.
      s.setText("3");
      seen.push_back("nested done: " + s.text());
    }
  });
  s.setText("");
  EXPECT_EQ(s.text(), "3");
  EXPECT_EQ(seen, (std::vector<std::string>{"", "3", "nested done: 3"}));
}

// The view sees each text, the nested one included, before the change handler acts on it.
TEST(DimensionSelectorChange, TheObserverSeesEveryTextBeforeTheHandler) {
  DimensionSelector s("5");
  std::vector<std::string> events;
  s.setObserver([&] { events.push_back("shown " + s.text()); });
  s.setChangeHandler([&] {
    events.push_back("handled " + s.text());
    if (s.text().empty()) {
      s.setText("3");
    }
  });
  // An equal text reaches neither the observer nor the handler.
  s.setText("5");
  EXPECT_TRUE(events.empty());
  s.setText("");
  EXPECT_EQ(events, (std::vector<std::string>{"shown ", "handled ", "shown 3", "handled 3"}));
}

TEST(DimensionSelectorChange, StepsSetValueAndLeave) {
  struct Row {
    const char* text;
    const char* op;
    const char* after;
    // 0 where the operation ends at the text it began with, as "10" up or "1" down.
    int notifications;
  };
  // A step starts from value() and limits the result: "15" down is 14, then 10, and "Wort" up is 1
  // + 1 = 2. Stepping beyond either 32-bit end must not wrap, or the maximum would step up to 1
  // instead of 10. Leaving limits readable numbers only and keeps unreadable or empty text as
  // typed.
  const Row rows[] = {
      {"5", "up", "6", 1},           {"5", "down", "4", 1},
      {"10", "up", "10", 0},         {"1", "down", "1", 0},
      {"15", "up", "10", 1},         {"15", "down", "10", 1},
      {"0", "down", "1", 1},         {"0", "up", "1", 1},
      {"2147483647", "up", "10", 1}, {"-2147483648", "down", "1", 1},
      {"Wort", "up", "2", 1},        {"-", "down", "1", 1},
      {"12", "leave", "10", 1},      {"0", "leave", "1", 1},
      {"-3", "leave", "1", 1},       {"2147483647", "leave", "10", 1},
      {"7", "leave", "7", 0},        {"Wort", "leave", "Wort", 0},
      {"-", "leave", "-", 0},        {"1,", "leave", "1,", 0},
      {"", "leave", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.op) + " from '" + row.text + "'");
    SelectorFixture f(row.text);
    const std::string op = row.op;
    if (op == "up") {
      f.selector.stepUp();
    } else if (op == "down") {
      f.selector.stepDown();
    } else {
      f.selector.leave();
    }
    EXPECT_EQ(f.selector.text(), row.after);
    EXPECT_EQ(f.notifications, row.notifications);
  }
}

TEST(DimensionSelectorChange, SetValueClampsInSixtyFourBits) {
  SelectorFixture f("5");
  // Widened before the addition, as the sum overflows in 32 bits. Cut back to 32 bits it would be
  // the minimum and end at 1, not 10; the next call checks the mirror case.
  f.selector.setValue(std::int64_t{Int32Max} + 1);
  EXPECT_EQ(f.selector.text(), "10");
  f.selector.setValue(std::int64_t{Int32Min} - 1);
  EXPECT_EQ(f.selector.text(), "1");
  f.selector.setValue(0);
  EXPECT_EQ(f.selector.text(), "1");
  // Two, not three: the last setValue(0) is limited to 1, which the text already shows.
  EXPECT_EQ(f.notifications, 2);
}

// ---------------------------------------------------------------------------------------------
// Typed characters

TEST(DimensionSelectorFilter, TypedCharacters) {
  struct Row {
    const char* name;
    char32_t c;
    char separator;
    bool accepted;
  };
  // Control codes below 32 pass, so editing keys and shortcuts keep working, with Enter (13) as
  // the exception; 127 is refused. Of comma and full stop only the given separator passes. The
  // filter is narrower than readInteger: "$", "x" and the space are refused here though "$1F" and
  // "  -12" can be read. Digits are the ASCII ones only, hence the fullwidth row.
  const Row rows[] = {
      {"0", U'0', ',', true},
      {"9", U'9', ',', true},
      {"+", U'+', ',', true},
      {"-", U'-', ',', true},
      {", with ','", U',', ',', true},
      {". with ','", U'.', ',', false},
      {". with '.'", U'.', '.', true},
      {", with '.'", U',', '.', false},
      {"Backspace", U'\b', ',', true},
      {"Ctrl+V", char32_t{22}, ',', true},
      {"Ctrl+Z", char32_t{26}, ',', true},
      {"code 0", char32_t{0}, ',', true},
      {"code 31", char32_t{31}, ',', true},
      {"Enter", char32_t{13}, ',', false},
      {"space", U' ', ',', false},
      {"a", U'a', ',', false},
      {"x", U'x', ',', false},
      {"$", U'$', ',', false},
      {"Delete 127", char32_t{127}, ',', false},
      {"ä", U'ä', ',', false},
      {"fullwidth 1", U'\uFF11', ',', false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DimensionSelector::acceptsTypedCharacter(row.c, row.separator), row.accepted);
  }
}

}  // namespace
}  // namespace gauss
