// The full-stop rule of the error display and the application title taken from the executable's
// name. Expected texts are written out by hand from the rules.
#include "solving/messages.h"

#include <gtest/gtest.h>

#include <string>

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
