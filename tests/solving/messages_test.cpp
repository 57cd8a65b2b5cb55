// The full-stop rule of the error display, the start of a text that a message quotes, the
// frame of a file's message and the application title taken from the executable's name. Expected
// texts are written out by hand from the rules.
#include "solving/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "solving/errors.h"

namespace gauss {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class WithFullStop : public testing::TestWithParam<Case> {};

TEST_P(WithFullStop, AppendsOnlyAfterCharactersOrderedAfterTheFullStop) {
  EXPECT_EQ(withFullStop(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WithFullStop,
    testing::Values(
        // The messages the program really raises.
        Case{"ConversionError", "'abc' ist kein gültiger Gleitkommawert",
             "'abc' ist kein gültiger Gleitkommawert."},
        Case{"ConversionErrorOfEmptyCell", "'' ist kein gültiger Gleitkommawert",
             "'' ist kein gültiger Gleitkommawert."},
        Case{"IntegerOverflow", "Integerüberlauf", "Integerüberlauf."},
        Case{"NoSolution", "keine Lösung!", "keine Lösung!"},
        // Ends in an umlaut: its last UTF-8 byte (0xA4 of "ä") is above "." as in Latin-1.
        Case{"EndsInUmlaut", "Fehler bei Bereichsprüfä", "Fehler bei Bereichsprüfä."},
        Case{"EndsInDigit", "Fehler 7", "Fehler 7."}, Case{"EndsInSlash", "a/", "a/."},
        Case{"EndsInColon", "Ursache:", "Ursache:."},
        Case{"EndsInQuestionMark", "warum?", "warum?."},
        // The boundary: "." itself and everything ordered before it stay as they are.
        Case{"EndsInFullStop", "Ende.", "Ende."}, Case{"EndsInHyphen", "a-", "a-"},
        Case{"EndsInComma", "a,", "a,"}, Case{"EndsInClosingParenthesis", "(a)", "(a)"},
        Case{"EndsInQuote", "'a'", "'a'"}, Case{"EndsInBlank", "a ", "a "}, Case{"Empty", "", ""}),
    caseName);

// A file's message names the file, and the line where there is one, and ends with one full
// stop, also after a closing parenthesis, where the display's rule adds none.
TEST(FileMessage, NamesTheFileAndTheLineAndEndsWithAFullStop) {
  EXPECT_EQ(fileMessage("/home/anna/a.csv", 2, "die Zeile hat 2 Felder (zu wenige)"),
            "Die Datei „/home/anna/a.csv“, Zeile 2: die Zeile hat 2 Felder (zu wenige).");
  EXPECT_EQ(fileMessage("/home/anna/a.csv", std::nullopt, "ist leer"),
            "Die Datei „/home/anna/a.csv“ ist leer.");
  EXPECT_EQ(fileMessage("x.ods", std::nullopt, "ist eine Tabellendatei. Speichern Sie sie."),
            "Die Datei „x.ods“ ist eine Tabellendatei. Speichern Sie sie.");
}

class QuotedStart : public testing::TestWithParam<Case> {};

TEST_P(QuotedStart, KeepsWhatALineOfTheBoxHolds) {
  EXPECT_EQ(quotedStart(GetParam().input), GetParam().expected);
}

std::string times(std::size_t n, std::string_view piece) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += piece;
  }
  return s;
}

// Lengths are counted in characters: "€" is three bytes, "😀" four (two UTF-16 units).
INSTANTIATE_TEST_SUITE_P(
    Messages, QuotedStart,
    testing::Values(
        Case{"Empty", "", ""}, Case{"Blanks", "   ", "   "}, Case{"Short", " 1.5 ", " 1.5 "},
        Case{"EightyCharacters", times(80, "x"), times(80, "x")},
        Case{"EightyOneCharacters", times(81, "x"), times(79, "x") + "…"},
        Case{"ThreeHundredCharacters", times(300, "x"), times(79, "x") + "…"},
        Case{"EightyEuroSigns", times(80, "€"), times(80, "€")},
        Case{"EuroSignsCutAtACharacter", "a" + times(100, "€"), "a" + times(78, "€") + "…"},
        Case{"EmojiCutAtACharacter", times(81, "😀"), times(79, "😀") + "…"},
        Case{"TabKept", "1\t2", "1\t2"},
        Case{"NulKept", std::string("1\0002", 3), std::string("1\0002", 3)},
        Case{"LineFeedCuts", "12\n34", "12…"}, Case{"CrCuts", "12\r34", "12…"},
        Case{"LeadingLineBreak", "\n1", "…"},
        Case{"LineBreakAfterEightyCharacters", times(80, "x") + "\n", times(79, "x") + "…"},
        Case{"LineBreakAfterSeventyNine", times(79, "x") + "\n", times(79, "x") + "…"},
        // Malformed UTF-8: a character is never longer than four bytes, so a run of stray
        // continuation bytes is cut after 79 times four of them.
        Case{"StrayContinuationBytes", times(400, "\x80"), times(316, "\x80") + "…"},
        Case{"MalformedBytesKept", "a\xC3", "a\xC3"}),
    caseName);

TEST(QuotedStart, ConversionErrorOfAHugeCellNamesItsStart) {
  const std::string cell(50'000'000, '7');
  const ConversionError error(cell + "x");
  EXPECT_EQ(error.message(), "'" + times(79, "7") + "…' ist kein gültiger Gleitkommawert");
  EXPECT_EQ(error.text().size(), cell.size() + 1);
}

class ApplicationTitle : public testing::TestWithParam<Case> {};

TEST_P(ApplicationTitle, KeepsTheFirstCharacterAndLowersTheRest) {
  EXPECT_EQ(applicationTitle(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ApplicationTitle,
    testing::Values(Case{"UpperCaseWithExtension", "/usr/bin/LINSOLVE.EXE", "Linsolve"},
                    Case{"PlainName", "/usr/bin/gauss", "gauss"},
                    Case{"FirstLowerStaysLower", "gAUSS", "gauss"},
                    Case{"NoDirectory", "Gauss", "Gauss"},
                    Case{"SeveralDotsKeepOnlyTheFirstPart", "/opt/A.B.C", "A"},
                    Case{"DotInDirectoryIgnored", "/home/x.y/PROG", "Prog"},
                    Case{"LeadingDotGivesEmpty", "/tmp/.HIDDEN", ""},
                    Case{"TrailingSlashGivesEmpty", "/usr/bin/", ""},
                    Case{"DigitsAndSignsUnchanged", "/x/AB-12_C", "Ab-12_c"},
                    Case{"UmlautsLowered", "/x/ÄRGER-ÖL-ÜBEL", "Ärger-öl-übel"},
                    Case{"FirstUmlautKept", "/x/ÖL", "Öl"},
                    Case{"LatinExtendedLowered", "/x/AŁÓDŹ", "Ałódź"},
                    Case{"MultiplicationSignIsNoLetter", "/x/A×B", "A×b"},
                    Case{"SharpSUnchanged", "/x/STRAßE", "Straße"},
                    Case{"OtherScriptsUnchanged", "/x/A€Ω", "A€Ω"},
                    Case{"MalformedBytesCopied", "/x/A\xC3", "A\xC3"}, Case{"Empty", "", ""}),
    caseName);

}  // namespace
}  // namespace gauss
