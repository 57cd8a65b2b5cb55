// The program's command line, read before any window exists, as GNU programs read theirs:
//
//   gauss [OPTION]… [DATEI]
//
// "--help" and "--version" (or any unambiguous start of them, "--he") ask for a text on
// standard output and status 0; the first of them in the line wins, as does an unknown option
// met before it. At most one file: a second one, an unknown option ("-x", "--farbe") or a value
// given to an option ("--help=ja") is a misuse, which the caller reports with the usage on
// standard error and status 2, without opening a window. "--" ends the options, so that a file
// whose name begins with "-" can be named; a lone "-" is a file name.
//
//   {"a.csv"}             -> Run, file "a.csv"
//   {"--", "-x.csv"}      -> Run, file "-x.csv"
//   {"a.csv", "b.csv"}    -> Misuse, "Zu viele Dateien: „b.csv“ (höchstens eine DATEI)."
//   {"--farbe", "--help"} -> Misuse, "Unbekannte Option „--farbe“."
//
// File names are kept as the bytes they are; nothing here depends on Qt or on a locale.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gauss {

struct CommandLine {
  enum class Action { Run, Help, Version, Misuse };
  Action action = Action::Run;
  // The file to open at start (Run only).
  std::optional<std::string> file;
  // What is wrong, one German sentence without the program's name (Misuse only).
  std::string error;
};

// The arguments after the program's name.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// The text of --help, also the usage printed after a misuse.
std::string usageText(std::string_view program);
// The text of --version.
std::string versionText();

// Exit statuses, as --help and the manual page list them.
inline constexpr int ExitMisuse = 2;

}  // namespace gauss
