#include "app/command_line.h"

#include <array>
#include <utility>

namespace gauss {

namespace {

struct LongOption {
  std::string_view name;
  CommandLine::Action action;
};

constexpr std::array<LongOption, 2> LongOptions{{
    {"help", CommandLine::Action::Help},
    {"version", CommandLine::Action::Version},
}};

CommandLine misuse(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::Misuse;
  line.error = std::move(error);
  return line;
}

std::string quoted(std::string_view text) {
  return "„" + std::string(text) + "“";
}

// "--name" or "--name=value": the option it names, or the misuse it is. Any start of a name
// counts, as GNU getopt_long takes an abbreviation; no two of the names begin alike.
CommandLine longOption(std::string_view argument) {
  const std::string_view body = argument.substr(2);
  const std::string_view name = body.substr(0, body.find('='));
  const LongOption* found = nullptr;
  for (const LongOption& option : LongOptions) {
    if (!name.empty() && option.name.starts_with(name)) {
      found = &option;
    }
  }
  if (found == nullptr) {
    return misuse("Unbekannte Option " + quoted(argument) + ".");
  }
  const std::string full = "--" + std::string(found->name);
  if (name.size() != body.size()) {
    return misuse("Die Option " + quoted(full) + " erlaubt kein Argument.");
  }
  CommandLine line;
  line.action = found->action;
  return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  CommandLine line;
  bool options = true;
  for (const char* raw : arguments) {
    const std::string_view argument(raw);
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && argument.starts_with("--")) {
      CommandLine option = longOption(argument);
      // --help and --version end the reading at once, as does an option at fault.
      return option;
    }
    if (options && argument.size() > 1 && argument.front() == '-') {
      return misuse("Unbekannte Option " + quoted(argument) + ".");
    }
    if (line.file) {
      // Not yet a misuse if a later --help asks for the usage anyway: only the whole line
      // tells, so the second file is remembered and judged at the end.
      if (line.error.empty()) {
        line.error = "Zu viele Dateien: " + quoted(argument) + " (höchstens eine DATEI).";
      }
      continue;
    }
    line.file = std::string(argument);
  }
  if (!line.error.empty()) {
    return misuse(std::move(line.error));
  }
  return line;
}

std::string usageText(std::string_view program) {
  return "Aufruf: " + std::string(program) + " [OPTION]… [DATEI]\n" +
         "Löst ein lineares Gleichungssystem A·x = b nach dem Gaussverfahren in einem Fenster.\n"
         "DATEI, ein Gleichungssystem als CSV- oder TSV-Datei, wird beim Start geöffnet.\n"
         "\n"
         "      --help     diese Hilfe anzeigen und beenden\n"
         "      --version  Versionsinformation anzeigen und beenden\n"
         "      --         beendet die Optionen: was folgt, ist ein Dateiname, auch wenn\n"
         "                 er mit „-“ beginnt\n"
         "\n"
         "Beendigungsstatus:\n"
         " 0  das Fenster wurde geschlossen, oder --help oder --version\n"
         " 1  keine grafische Oberfläche erreichbar, oder ein Schreibfehler der Ausgabe\n"
         " 2  ein Fehler im Aufruf\n"
         "\n"
         "Mehr in der Handbuchseite: man gauss\n";
}

std::string versionText() {
  return "gauss " GAUSS_VERSION
         "\n"
         "Copyright © 2026 The Gauss authors\n"
         "Lizenz: MIT <https://spdx.org/licenses/MIT.html>\n"
         "Dies ist freie Software: Sie dürfen sie ändern und weitergeben.\n"
         "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n";
}

}  // namespace gauss
