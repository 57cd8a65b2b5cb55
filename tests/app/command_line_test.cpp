// The command line's rules, by the argument lists a user types. Expected messages and texts
// are written out by hand.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gauss {
namespace {

using Action = CommandLine::Action;

// One row of the tables below. The rows fill it by position, so a new or moved field means
// touching each of them.
struct Case {
  // What follows the program name, which is left out: the row with no arguments is an empty list.
  const char* name;
  std::vector<const char*> arguments;
  Action action;
  // Set only in rows that expect Run with a file. Help, Version and Misuse rows expect no value
  // even where a file was given, as in "a.csv --version".
  std::optional<std::string> file;
  // Empty in every row but the Misuse ones, which hold the whole message.
  std::string error;
};

// GoogleTest appends this to the test's name, so it must be unique within its instantiation and
// made of letters, digits and underscores only: "DashFile" works, "-x.csv" would not.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class ParseCommandLine : public testing::TestWithParam<Case> {};

// The checks are EXPECT, not ASSERT, so a failing row shows all its differences in one run.
TEST_P(ParseCommandLine, GivesTheActionTheFileAndTheMessage) {
  const Case& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  // Compares optionals: a missing file and an empty file name are different results.
  EXPECT_EQ(line.file, c.file);
  EXPECT_EQ(line.error, c.error);
}

// Only the first "--" ends the options; a second one is already a file name, and one after the
// last file adds nothing. In the Latin-1 name the escape \xe4 ends because "r" is no hex digit; a
// digit or a letter from a to f there would be read into it.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseCommandLine,
    testing::Values(Case{"Nothing", {}, Action::Run, std::nullopt, ""},
                    Case{"OneFile", {"a.csv"}, Action::Run, "a.csv", ""},
                    // A lone "-" is a name, as before; nothing reads standard input.
                    Case{"Dash", {"-"}, Action::Run, "-", ""},
                    Case{"DashDashThenDashFile", {"--", "-x.csv"}, Action::Run, "-x.csv", ""},
                    Case{"DashDashThenHelp", {"--", "--help"}, Action::Run, "--help", ""},
                    Case{"DashDashTwice", {"--", "--"}, Action::Run, "--", ""},
                    Case{"FileThenDashDash", {"a.csv", "--"}, Action::Run, "a.csv", ""},
                    // Bytes that are no UTF-8 stay as they are.
                    Case{"Latin1Name", {"M\xe4rz.csv"}, Action::Run, "M\xe4rz.csv", ""}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLine,
    testing::Values(
        Case{"Help", {"--help"}, Action::Help, std::nullopt, ""},
        Case{"Version", {"--version"}, Action::Version, std::nullopt, ""},
        // Any unambiguous start of a long option, as getopt_long takes it.
        Case{"He", {"--he"}, Action::Help, std::nullopt, ""},
        Case{"V", {"--v"}, Action::Version, std::nullopt, ""},
        Case{"FileThenVersion", {"a.csv", "--version"}, Action::Version, std::nullopt, ""},
        // The first option decides.
        Case{"HelpThenUnknown", {"--help", "--farbe"}, Action::Help, std::nullopt, ""},
        Case{"VersionThenHelp", {"--version", "--help"}, Action::Version, std::nullopt, ""},
        // --help asks for the usage that the misuse would print anyway.
        Case{"TwoFilesThenHelp", {"a.csv", "b.csv", "--help"}, Action::Help, std::nullopt, ""}),
    caseName);

// The complaint about files names the first surplus one, "b.csv" even when "c.csv" follows, and
// gives way to an option found later: two files and then "--farbe" report the option. An
// abbreviation is reported by its full name, "--vers=2" as "--version", whereas an unknown option
// is quoted as typed, its value included.
INSTANTIATE_TEST_SUITE_P(
    Misuse, ParseCommandLine,
    testing::Values(
        Case{"TwoFiles",
             {"a.csv", "b.csv"},
             Action::Misuse,
             std::nullopt,
             "Zu viele Dateien: „b.csv“ (höchstens eine DATEI)."},
        Case{"ThreeFiles",
             {"a.csv", "b.csv", "c.csv"},
             Action::Misuse,
             std::nullopt,
             "Zu viele Dateien: „b.csv“ (höchstens eine DATEI)."},
        Case{"SecondFileAfterDashDash",
             {"a.csv", "--", "-b.csv"},
             Action::Misuse,
             std::nullopt,
             "Zu viele Dateien: „-b.csv“ (höchstens eine DATEI)."},
        Case{"UnknownLong",
             {"--farbe"},
             Action::Misuse,
             std::nullopt,
             "Unbekannte Option „--farbe“."},
        Case{"UnknownShort", {"-h"}, Action::Misuse, std::nullopt, "Unbekannte Option „-h“."},
        // Without "--" a name that begins with "-" is an option.
        Case{"DashFile", {"-x.csv"}, Action::Misuse, std::nullopt, "Unbekannte Option „-x.csv“."},
        Case{"UnknownThenHelp",
             {"--farbe", "--help"},
             Action::Misuse,
             std::nullopt,
             "Unbekannte Option „--farbe“."},
        Case{"TwoFilesThenUnknown",
             {"a.csv", "b.csv", "--farbe"},
             Action::Misuse,
             std::nullopt,
             "Unbekannte Option „--farbe“."},
        Case{"HelpWithValue",
             {"--help=ja"},
             Action::Misuse,
             std::nullopt,
             "Die Option „--help“ erlaubt kein Argument."},
        Case{"AbbreviationWithValue",
             {"--vers=2"},
             Action::Misuse,
             std::nullopt,
             "Die Option „--version“ erlaubt kein Argument."},
        Case{"OnlyDashDashEquals",
             {"--=x"},
             Action::Misuse,
             std::nullopt,
             "Unbekannte Option „--=x“."}),
    caseName);

TEST(UsageText, NamesTheProgramAsCalledAndEveryOption) {
  const std::string usage = usageText("gauss-test");
  EXPECT_TRUE(usage.starts_with("Aufruf: gauss-test [OPTION]… [DATEI]\n"));
  // The line break and six spaces in front demand that each option opens a line of its own, so a
  // mention within a sentence does not count. Changing the indent of the usage text means changing
  // these strings too.
  for (const char* option : {"\n      --help ", "\n      --version ", "\n      -- "}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace gauss
