// Files and copies read and written by real spreadsheets, Gnumeric's converter (ssconvert) and
// LibreOffice Calc (soffice --headless --convert-to, without filter options), each under a
// German and an English desktop locale built for the test into its own folder, so the machine
// needs none:
// - the HTML table of a copy is pasted as numbers ("0,01832461", "1,5E-3") and texts;
// - every saved system of a table of cases arrives with each number as a number in its cell and
//   each text as itself (in Gnumeric's first row a decimal may stay its text, as it does from
//   Gnumeric's own files);
// - the CSV that each of them writes of those systems by default opens as the system, its
//   numbers as numbers in the desktop's form, on both desktops;
// - their own files (.ods, .xlsx, .xls) are refused with a message that says what to do.
// LibreOffice runs with a profile of its own in the test's folder, so that runs beside each
// other do not share one, and each conversion is waited for to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "solving/arithmetic/extended.h"
#include "solving/arithmetic/number_text.h"
#include "solving/document/cell_block.h"
#include "solving/document/dimension_selector.h"
#include "solving/document/system_file.h"
#include "solving/document/tables.h"

namespace gauss {
namespace {

namespace fs = std::filesystem;

std::string output(const std::string& command) {
  std::string out;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return out;
  }
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), n);
  }
  return out;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of the test's own, with the two locales built into it once.
const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path d =
        fs::path(testing::TempDir()) / ("gauss_spreadsheets_" + std::to_string(::getpid()));
    fs::create_directories(d / "locale");
    for (const char* name : {"de_DE", "en_US"}) {
      const std::string target = (d / "locale" / (std::string(name) + ".UTF-8")).string();
      // Checked by each test: the locale's folder is there.
      const int built = std::system(
          ("localedef -i " + std::string(name) + " -f UTF-8 " + target + " 2>/dev/null").c_str());
      static_cast<void>(built);
    }
    return d;
  }();
  return dir;
}

struct Desktop {
  const char* name;  // de, en
  char decimalSeparator;
  // The environment a client runs in: the desktop's locale, from the test's folder.
  std::string environment() const {
    const std::string locale = decimalSeparator == ',' ? "de_DE.UTF-8" : "en_US.UTF-8";
    return "env LOCPATH=" + (folder() / "locale").string() + " LC_ALL=" + locale +
           " LANG=" + locale + " LANGUAGE= ";
  }
};

const Desktop German{"de", ','};
const Desktop English{"en", '.'};

bool localesBuilt() {
  return fs::exists(folder() / "locale" / "de_DE.UTF-8" / "LC_NUMERIC") &&
         fs::exists(folder() / "locale" / "en_US.UTF-8" / "LC_NUMERIC");
}

// Runs a client to its end; its output, for a failure's message.
std::string runClient(const std::string& command) {
  return output(command + " 2>&1");
}

std::string gnumeric(const Desktop& desktop, const fs::path& from, const fs::path& to,
                     const std::string& exporter) {
  fs::remove(to);
  return runClient(desktop.environment() + "ssconvert " +
                   (exporter.empty() ? "" : "-T " + exporter + " ") + from.string() + " " +
                   to.string());
}

// One LibreOffice for all `files`, into `outdir`, with a profile of its own per desktop.
std::string libreOffice(const Desktop& desktop, const std::vector<fs::path>& files,
                        const std::string& format, const fs::path& outdir) {
  fs::create_directories(outdir);
  std::string command = desktop.environment() + "soffice -env:UserInstallation=file://" +
                        (folder() / (std::string("profile-") + desktop.name)).string() +
                        " --headless --norestore --convert-to " + format + " --outdir " +
                        outdir.string();
  for (const fs::path& file : files) {
    command += " " + file.string();
  }
  return runClient(command);
}

std::string unescapeXml(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string_view entity = s.substr(i + 1, end - i - 1);
    out += entity == "lt"     ? "<"
           : entity == "gt"   ? ">"
           : entity == "amp"  ? "&"
           : entity == "quot" ? "\""
           : entity == "apos" ? "'"
                              : "?";
    i = end;
  }
  return out;
}

// A cell as a client holds it: a number with its value, or a text.
struct ClientCell {
  bool number = false;
  double value = 0;
  std::string text;
};
using ClientSheet = std::map<std::pair<int, int>, ClientCell>;  // [row, col] from 0

std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == tag.npos) {
    return {};
  }
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

// Gnumeric's workbook: <gnm:Cell Row="0" Col="1" ValueType="40">2.5</gnm:Cell>; 40 is a
// number, 60 a text.
ClientSheet readGnumeric(const std::string& xml) {
  ClientSheet sheet;
  for (std::size_t at = xml.find("<gnm:Cell "); at != xml.npos;
       at = xml.find("<gnm:Cell ", at + 1)) {
    const std::size_t close = xml.find('>', at);
    const std::string_view tag(xml.data() + at, close - at);
    const std::size_t end = xml.find("</gnm:Cell>", close);
    const std::string value = unescapeXml(std::string_view(xml).substr(close + 1, end - close - 1));
    ClientCell cell;
    cell.number = attribute(tag, "ValueType") == "40";
    cell.value = cell.number ? std::strtod(value.c_str(), nullptr) : 0;
    cell.text = value;
    sheet[{std::stoi(attribute(tag, "Row")), std::stoi(attribute(tag, "Col"))}] = cell;
  }
  return sheet;
}

// LibreOffice's flat OpenDocument: rows of <table:table-cell office:value-type="float"
// office:value="2.5">, a text as paragraphs, one per line.
ClientSheet readFlatOpenDocument(const std::string& xml) {
  ClientSheet sheet;
  int row = -1;
  for (std::size_t at = xml.find("<table:table-row"); at != xml.npos;
       at = xml.find("<table:table-row", at + 1)) {
    if (xml.compare(at, 17, "<table:table-rows") == 0) {
      continue;
    }
    ++row;
    const std::size_t rowEnd = xml.find("</table:table-row>", at);
    int col = 0;
    for (std::size_t c = xml.find("<table:table-cell", at); c != xml.npos && c < rowEnd;) {
      const std::size_t close = xml.find('>', c);
      const std::string_view tag(xml.data() + c, close - c);
      const std::string repeated = attribute(tag, "table:number-columns-repeated");
      const int count = repeated.empty() ? 1 : std::stoi(repeated);
      std::size_t next = close + 1;
      ClientCell cell;
      if (tag.back() != '/') {
        const std::size_t end = xml.find("</table:table-cell>", close);
        std::string_view body(xml.data() + close + 1, end - close - 1);
        std::string text;
        bool firstParagraph = true;
        for (std::size_t p = body.find("<text:p"); p != body.npos;
             p = body.find("<text:p", p + 1)) {
          const std::size_t from = body.find('>', p) + 1;
          const std::size_t to = body.find("</text:p>", from);
          std::string_view inner = body.substr(from, to - from);
          if (!firstParagraph) {
            text += '\n';
          }
          firstParagraph = false;
          // Spaces and line breaks inside a paragraph are elements of their own.
          for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '<') {
              const std::size_t e = inner.find('>', i);
              const std::string_view element = inner.substr(i, e - i + 1);
              if (element.starts_with("<text:s")) {
                const std::string n = attribute(element, "text:c");
                text += std::string(n.empty() ? 1 : std::stoul(n), ' ');
              } else if (element.starts_with("<text:line-break")) {
                text += '\n';
              }
              i = e;
            } else {
              std::size_t e = inner.find('<', i);
              e = e == inner.npos ? inner.size() : e;
              text += unescapeXml(inner.substr(i, e - i));
              i = e - 1;
            }
          }
        }
        cell.number = attribute(tag, "office:value-type") == "float";
        cell.value = cell.number ? std::strtod(attribute(tag, "office:value").c_str(), nullptr) : 0;
        cell.text = text;
        next = end;
      }
      const bool filled = cell.number || !cell.text.empty();
      for (int k = 0; k < count && filled; ++k) {
        sheet[{row, col + k}] = cell;
      }
      col += count;
      c = xml.find("<table:table-cell", next);
    }
  }
  return sheet;
}

// --- the cases ------------------------------------------------------------------------------

// A system's cells as typed on a decimal-comma desktop; on a full-stop desktop the numbers'
// commas are full stops. A cell is a number where `value` is given.
struct Typed {
  std::string text;
  std::optional<double> value;
};
struct Case {
  const char* name;
  std::vector<std::vector<Typed>> rows;
};

Typed number(const char* text, double value) {
  return {text, value};
}
Typed text(const char* t) {
  return {t, std::nullopt};
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"NegativesAndFractions",
       {{number("-2,5", -2.5), number("3", 3), number("-0,125", -0.125)},
        {number("7", 7), number("-1", -1), number("1234,5", 1234.5)}}},
      {"Exponents",
       {{number("1,5E-3", 1.5e-3), number("-2E5", -2e5), number("2,5E+2", 250)},
        {number("1E10", 1e10), number("0", 0), number("-1,25E-7", -1.25e-7)}}},
      // ASCII only: LibreOffice's import without options reads UTF-8 as if it were Latin-1, with
      // a byte-order mark too (which then makes the first field a text).
      {"TextsWithSeparatorsQuotesAndLineBreaks",
       {{text("a;b"), text("x,y"), text("he said \"hi\"")},
        {text("line 1\nline 2"), number("1,5", 1.5), text("-x")}}},
      // A column or a row that is empty as a whole is left out of a spreadsheet's CSV.
      {"EmptyCells",
       {{text(""), number("1", 1), number("-3", -3)}, {number("2,75", 2.75), text(""), text("")}}},
  };
  return all;
}

std::string typedOn(const Desktop& desktop, const Typed& cell) {
  std::string t = cell.text;
  if (cell.value && desktop.decimalSeparator == '.') {
    std::replace(t.begin(), t.end(), ',', '.');
  }
  return t;
}

fs::path saved(const Desktop& desktop, const Case& c) {
  return folder() / desktop.name / (std::string(c.name) + ".csv");
}

// Writes every case as "Speichern" does on the desktop.
void saveCases(const Desktop& desktop) {
  fs::create_directories(folder() / desktop.name);
  for (const Case& c : cases()) {
    const auto n = static_cast<std::int32_t>(c.rows.size());
    TextTable a(n + 1, n + 1);
    TextTable b(2, n + 1, "B");
    for (std::int32_t r = 0; r < n; ++r) {
      for (std::int32_t k = 0; k <= n; ++k) {
        const std::string t = typedOn(desktop, c.rows[r][k]);
        (k < n ? a.setCell(k + 1, r + 1, t) : b.setCell(1, r + 1, t));
      }
    }
    SystemWriter writer(a, b, n, FileType::Csv);
    while (!writer.advance(16)) {
    }
    std::ofstream(saved(desktop, c), std::ios::binary) << writer.text();
  }
}

// Each number a number of its value, each text itself, nothing in an empty cell.
void expectArrived(const ClientSheet& sheet, const Case& c, bool firstRowMayKeepText,
                   const std::string& log) {
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    for (std::size_t k = 0; k < c.rows[r].size(); ++k) {
      const Typed& want = c.rows[r][k];
      const auto found = sheet.find({static_cast<int>(r), static_cast<int>(k)});
      SCOPED_TRACE("cell [" + std::to_string(k) + ", " + std::to_string(r) + "] \"" + want.text +
                   "\"\n" + log);
      if (want.text.empty()) {
        EXPECT_TRUE(found == sheet.end());
        continue;
      }
      ASSERT_TRUE(found != sheet.end());
      const ClientCell& got = found->second;
      if (want.value && !(r == 0 && firstRowMayKeepText && !got.number)) {
        EXPECT_TRUE(got.number) << got.text;
        EXPECT_DOUBLE_EQ(got.value, *want.value);
      } else if (want.value) {
        EXPECT_EQ(got.text, want.text);
      } else {
        EXPECT_FALSE(got.number);
        EXPECT_EQ(got.text, want.text);
      }
    }
  }
}

// Opens a client's CSV on `desktop`: N as the case has it, each number a number there of its
// value, each text itself.
void expectOpens(const fs::path& file, const Desktop& desktop, const Case& c) {
  SCOPED_TRACE(file.string() + " on the " + desktop.name + " desktop:\n" + contents(file));
  TextTable a(11, 11);
  TextTable b(2, 11, "B");
  DimensionSelector selector;
  SystemLoader loader(file.string(), contents(file), desktop.decimalSeparator);
  while (!loader.check(4096)) {
  }
  while (!loader.write(a, b, selector, 4096)) {
  }
  ASSERT_EQ(loader.equations(), static_cast<std::int32_t>(c.rows.size()));
  const auto n = loader.equations();
  for (std::int32_t r = 1; r <= n; ++r) {
    for (std::int32_t k = 1; k <= n + 1; ++k) {
      const Typed& want = c.rows[r - 1][k - 1];
      const std::string got = k <= n ? a.cell(k, r) : b.cell(1, r);
      if (want.value) {
        Extended value{};
        EXPECT_NO_THROW(value = textToNumber(got, desktop.decimalSeparator)) << got;
        EXPECT_DOUBLE_EQ(static_cast<double>(value), *want.value) << got;
      } else {
        EXPECT_EQ(got, want.text);
      }
    }
  }
}

class SpreadsheetClient : public ::testing::TestWithParam<Desktop> {};

TEST_P(SpreadsheetClient, GnumericReadsEverySavedSystemAndWritesOneThatOpens) {
  ASSERT_TRUE(localesBuilt());
  const Desktop& desktop = GetParam();
  saveCases(desktop);
  for (const Case& c : cases()) {
    const fs::path workbook = folder() / desktop.name / (std::string(c.name) + ".gnumeric");
    const std::string log = gnumeric(desktop, saved(desktop, c), workbook, "Gnumeric_XmlIO:sax");
    ASSERT_TRUE(fs::exists(workbook)) << log;
    expectArrived(readGnumeric(output("gzip -dcf " + workbook.string())), c, true,
                  c.name + std::string(":\n") + contents(saved(desktop, c)));

    // Its own CSV of the workbook, on both desktops.
    const fs::path csv = folder() / desktop.name / (std::string(c.name) + "-gnumeric.csv");
    const std::string exportLog = gnumeric(desktop, workbook, csv, "Gnumeric_stf:stf_csv");
    ASSERT_TRUE(fs::exists(csv)) << exportLog;
    expectOpens(csv, desktop, c);
    expectOpens(csv, desktop.decimalSeparator == ',' ? English : German, c);
  }
}

TEST_P(SpreadsheetClient, LibreOfficeReadsEverySavedSystemAndWritesOneThatOpens) {
  ASSERT_TRUE(localesBuilt());
  const Desktop& desktop = GetParam();
  saveCases(desktop);
  std::vector<fs::path> files;
  for (const Case& c : cases()) {
    files.push_back(saved(desktop, c));
  }
  const fs::path flat = folder() / desktop.name / "fods";
  const std::string log = libreOffice(desktop, files, "fods", flat);
  std::vector<fs::path> sheets;
  for (const Case& c : cases()) {
    const fs::path sheet = flat / (std::string(c.name) + ".fods");
    ASSERT_TRUE(fs::exists(sheet)) << log;
    expectArrived(readFlatOpenDocument(contents(sheet)), c, false,
                  c.name + std::string(":\n") + contents(saved(desktop, c)));
    sheets.push_back(sheet);
  }

  // Its own CSV of those sheets, on both desktops.
  const fs::path csv = folder() / desktop.name / "csv";
  const std::string exportLog = libreOffice(desktop, sheets, "csv", csv);
  for (const Case& c : cases()) {
    const fs::path file = csv / (std::string(c.name) + ".csv");
    ASSERT_TRUE(fs::exists(file)) << exportLog;
    expectOpens(file, desktop, c);
    expectOpens(file, desktop.decimalSeparator == ',' ? English : German, c);
  }
}

INSTANTIATE_TEST_SUITE_P(, SpreadsheetClient, ::testing::Values(German, English),
                         [](const ::testing::TestParamInfo<Desktop>& row) {
                           return std::string(row.param.decimalSeparator == ',' ? "DecimalComma"
                                                                                : "FullStop");
                         });

// A spreadsheet's own files, whatever their names, are refused with what to do.
TEST(SpreadsheetClientFiles, ASpreadsheetsOwnFileIsRefusedWithWhatToDo) {
  ASSERT_TRUE(localesBuilt());
  saveCases(German);
  const fs::path from = saved(German, cases()[0]);
  const fs::path dir = folder() / "own";
  fs::create_directories(dir);
  std::vector<fs::path> made;
  for (const auto& [suffix, exporter] :
       std::vector<std::pair<std::string, std::string>>{{"ods", "Gnumeric_OpenCalc:odf"},
                                                        {"xlsx", "Gnumeric_Excel:xlsx2"},
                                                        {"xls", "Gnumeric_Excel:excel_biff8"}}) {
    const fs::path file = dir / ("gnumeric." + suffix);
    const std::string log = gnumeric(German, from, file, exporter);
    ASSERT_TRUE(fs::exists(file)) << log;
    made.push_back(file);
  }
  for (const char* format : {"ods", "xlsx", "xls"}) {
    const std::string log = libreOffice(German, {from}, format, dir);
    const fs::path file = dir / (from.stem().string() + "." + format);
    ASSERT_TRUE(fs::exists(file)) << log;
    const fs::path named = dir / (std::string("libreoffice-") + format + ".csv");
    fs::rename(file, named);
    made.push_back(named);
  }
  for (const fs::path& file : made) {
    SystemLoader loader(file.string(), contents(file), ',');
    try {
      while (!loader.check(4096)) {
      }
      ADD_FAILURE() << file << " was read";
    } catch (const SystemFileError& e) {
      EXPECT_EQ(e.message(), "Die Datei „" + file.string() +
                                 "“ ist eine Tabellendatei, keine CSV-Datei. Speichern Sie die "
                                 "Tabelle in der Tabellenkalkulation als CSV.");
    }
  }
}

TEST(SpreadsheetClientCopy, GnumericPastesTheHtmlTableAsNumbers) {
  ASSERT_TRUE(localesBuilt());
  TextTable table(4, 5);
  table.setCell(1, 1, "0,01832461");
  table.setCell(2, 1, "<ä>&\"x\"");
  table.setCell(1, 2, "-2,5");
  table.setCell(2, 2, "1,5E-3");
  const fs::path html = folder() / "copy.html";
  std::ofstream(html) << copyBlockHtml(table, {1, 1, 2, 3});

  const fs::path workbook = folder() / "copy.gnumeric";
  const std::string log = gnumeric(German, html, workbook, "Gnumeric_XmlIO:sax");
  ASSERT_TRUE(fs::exists(workbook)) << log;
  const ClientSheet sheet = readGnumeric(output("gzip -dcf " + workbook.string()));
  ASSERT_EQ(sheet.size(), 4U) << log;
  EXPECT_TRUE(sheet.at({0, 0}).number);
  EXPECT_DOUBLE_EQ(sheet.at({0, 0}).value, 0.01832461);
  EXPECT_TRUE(sheet.at({1, 0}).number);
  EXPECT_DOUBLE_EQ(sheet.at({1, 0}).value, -2.5);
  EXPECT_TRUE(sheet.at({1, 1}).number);
  EXPECT_DOUBLE_EQ(sheet.at({1, 1}).value, 0.0015);
  EXPECT_FALSE(sheet.at({0, 1}).number);
  EXPECT_EQ(sheet.at({0, 1}).text, "<ä>&\"x\"");
}

}  // namespace
}  // namespace gauss
