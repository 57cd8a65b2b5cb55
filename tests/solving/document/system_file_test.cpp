/*
 * Drives the reading and writing of equation systems as text through the form's tables and on
 * disk. Bytes go into a SystemLoader, whose check() is repeated until it returns true and whose
 * write() then fills the coefficient table, the right side and the selector for n; a SystemWriter
 * turns the tables back into text. Tables of cases cover round trips, forms that are read but not
 * written, and faults with their full messages. The disk tests swap single system calls for
 * failing ones, and the last tests cover undo and line numbers far into a large file.
 */
#include "solving/document/system_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "solving/commands/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"
#include "tests/solving/expect_gauss_error.h"
#include "tests/solving/temp_folder.h"

namespace gauss {
namespace {

using testing::contents;
using testing::expectGaussError;
using testing::FailingDialog;
using testing::put;
using testing::TempFolder;
using namespace std::literals;

// A form without a window, set up for one decimal separator. The dialog is declared before the
// core because the core is constructed with it and must be destroyed first.
struct Desktop {
  FailingDialog dialog;
  GaussCore core{dialog};
  explicit Desktop(char decimalSeparator) {
    // The separator is set before FormCreate, so the form is already created with it.
    core.decimalSeparator().set(decimalSeparator);
    core.FormCreate(nullptr);
  }
  char separator() { return core.decimalSeparator().get(); }
  // Loads in small steps, as the window does with a large file.
  void load(const std::string& bytes, std::uint64_t memoryLimit = UINT64_MAX) {
    // The desktop's separator goes in beside the bytes, since the loader brings the file's numbers
    // into that form.
    SystemLoader loader("/home/anna/system.csv", bytes, separator());
    // Set before the first check(), because that is where a system too large for the limit is
    // refused. The default UINT64_MAX sets no practical bound.
    loader.setMemoryLimit(memoryLimit);
    while (!loader.check(3)) {
    }
    // write() starts only after check() has returned true, so a faulty file throws before a cell
    // changes.
    while (!loader.write(core.FeldA, core.FeldB, core.SpinEditN, 3)) {
    }
  }
  // Writes the first n equations. The text is taken only once advance() has returned true; steps
  // of 1 make the writer stop and resume as often as it can.
  std::string save(FileType type = FileType::Csv) {
    SystemWriter writer(core.FeldA, core.FeldB, core.n(), type);
    while (!writer.advance(1)) {
    }
    return writer.takeText();
  }
  // Returns n + 1 texts, the coefficients of equation r followed by its right side, the same shape
  // as one entry of Rows. Columns and rows count from 1.
  std::vector<std::string> row(std::int32_t r) {
    std::vector<std::string> texts;
    for (std::int32_t c = 1; c <= core.n(); ++c) {
      texts.push_back(core.FeldA.cell(c, r));
    }
    texts.push_back(core.FeldB.cell(1, r));
    return texts;
  }
  // Takes the shape row() returns: {"1", "2,5", "4"} puts "1" and "2,5" into columns 1 and 2 of
  // FeldA and "4" into FeldB. The texts must not be empty, as back() needs a last one. n is not
  // touched, so the caller sets it.
  void setRow(std::int32_t r, const std::vector<std::string>& texts) {
    // Comparing c + 1 with the size leaves out the last text without subtracting from an unsigned
    // size.
    for (std::size_t c = 0; c + 1 < texts.size(); ++c) {
      core.FeldA.setCell(static_cast<std::int32_t>(c + 1), r, texts[c]);
    }
    core.FeldB.setCell(1, r, texts.back());
  }
};

using Rows = std::vector<std::vector<std::string>>;

// --- round trips --------------------------------------------------------------------------

struct RoundTrip {
  // Becomes the end of the test's name, so it must be unique in its suite and made of letters,
  // digits or underscores.
  const char* name;
  char decimalSeparator;
  FileType type;
  // Square plus one: each row has one text more than there are rows, for example 2 rows of 3
  // texts.
  Rows rows;
  // A view with its own length, so that a literal with the suffix sv can hold a NUL byte; without
  // the suffix it would end there.
  std::string_view file;  // as the desktop's spreadsheets read it by default, or with ";"
};

class SystemFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The written text is compared with the literal before it is read back, so an error that writing
// and reading share cannot cancel itself out.
TEST_P(SystemFileRoundTrip, WritesTheFormAndReadsBackByteForByte) {
  const RoundTrip& trip = GetParam();
  Desktop from(trip.decimalSeparator);
  // The writer saves core.n() equations, and n follows the selector's text; without this line the
  // form's initial n would decide how many rows are written.
  from.core.SpinEditN.setText(std::to_string(trip.rows.size()));
  for (std::size_t r = 0; r < trip.rows.size(); ++r) {
    from.setRow(static_cast<std::int32_t>(r + 1), trip.rows[r]);
  }
  const std::string file = from.save(trip.type);
  EXPECT_EQ(file, trip.file);

  // A second, fresh form: texts left in the first one could hide cells that reading failed to
  // fill.
  Desktop to(trip.decimalSeparator);
  // The loader is used directly instead of through load(), because its file type is asked for
  // between checking and writing.
  SystemLoader loader("/home/anna/system.csv", file, trip.decimalSeparator);
  while (!loader.check(3)) {
  }
  EXPECT_EQ(loader.fileType(), trip.type);
  while (!loader.write(to.core.FeldA, to.core.FeldB, to.core.SpinEditN, 3)) {
  }
  // Stops here on a wrong n, since row() takes its number of columns from n and each comparison
  // below would fail as a consequence.
  ASSERT_EQ(to.core.n(), static_cast<std::int32_t>(trip.rows.size()));
  for (std::size_t r = 0; r < trip.rows.size(); ++r) {
    EXPECT_EQ(to.row(static_cast<std::int32_t>(r + 1)), trip.rows[r]) << "row " << r + 1;
  }
}

// In these cases a text is quoted if it holds a comma in a file separated by commas or tabs, a
// foreign separator, a quote, a line break or a leading blank, and quotes inside it are doubled:
// "x with its one leading quote becomes """x". The number 2,5 stays bare between semicolons, and
// an empty text is written as nothing at all.
INSTANTIATE_TEST_SUITE_P(
    , SystemFileRoundTrip,
    ::testing::Values(
        RoundTrip{"DecimalComma",
                  ',',
                  FileType::Csv,
                  {{"1", "2,5", "4"}, {"-3", "1,5E-3", "11"}},
                  "1,\"2,5\",4\n-3,\"1,5E-3\",11\n"},
        RoundTrip{"DecimalCommaWithSemicolons",
                  ',',
                  FileType::CsvSemicolon,
                  {{"1", "2,5", "4"}, {"-3", "1,5E-3", "11"}},
                  "1;2,5;4\n-3;1,5E-3;11\n"},
        RoundTrip{"FullStop",
                  '.',
                  FileType::Csv,
                  {{"1", "2.5", "4"}, {"3", "1", "11"}},
                  "1,2.5,4\n3,1,11\n"},
        RoundTrip{"FullStopWithSemicolons",
                  '.',
                  FileType::CsvSemicolon,
                  {{"1", "2.5", "4"}, {"3", "1", "11"}},
                  "1;2.5;4\n3;1;11\n"},
        RoundTrip{"Tabs",
                  ',',
                  FileType::Tabs,
                  {{"1", "2,5", "4"}, {"3", "a;b", "11"}},
                  "1\t\"2,5\"\t4\n3\t\"a;b\"\t11\n"},
        RoundTrip{"QuotedOnADecimalCommaDesktop",
                  ',',
                  FileType::Csv,
                  {{"1,5", "he said \"hi\"", "-2"}, {"a;b", "", "x\ny"}},
                  "\"1,5\",\"he said \"\"hi\"\"\",-2\n\"a;b\",,\"x\ny\"\n"},
        RoundTrip{"QuotedOnAFullStopDesktop",
                  '.',
                  FileType::Csv,
                  {{"a,b", " lead", "\xC3\xA4"}, {"\"x", "a;b", "\r"}},
                  "\"a,b\",\" lead\",\xC3\xA4\n\"\"\"x\",\"a;b\",\"\r\"\n"},
        RoundTrip{"OneEquationOfEmptyTexts", ',', FileType::Csv, {{"", ""}}, ",\n"},
        // Unquoted, a ";" in a text would let ";" read the one row of two fields as well, as
        // a number and a text, and win.
        RoundTrip{"ATextWithTheOtherSeparator", ',', FileType::Csv, {{"1;2", "x"}}, "\"1;2\",x\n"},
        // Both decimal separators in one file: nothing is read as the other desktop's number.
        RoundTrip{"BothDecimalSeparators", ',', FileType::Csv, {{"2.5", "2,5"}}, "2.5,\"2,5\"\n"},
        // Found by fuzzing: unquoted, a tab would make the file one separated by tabs, and a
        // first text opening with the bytes of a byte-order mark would lose them.
        RoundTrip{"ATabIsQuotedToo", ',', FileType::Csv, {{"a\tb", "1"}}, "\"a\tb\",1\n"},
        RoundTrip{"AFirstTextThatOpensLikeAByteOrderMark",
                  ',',
                  FileType::Csv,
                  {{"\xEF\xBB\xBFx", "1"}},
                  "\"\xEF\xBB\xBFx\",1\n"},
        // A pasted NUL byte is saved in quotes, the one place where reading takes it.
        RoundTrip{"ANulByteInACell", ',', FileType::Csv, {{"a\0b"s, "1"}}, "\"a\0b\",1\n"sv}),
    [](const ::testing::TestParamInfo<RoundTrip>& row) { return row.param.name; });

// --- what reading also takes ------------------------------------------------------------

struct ReadForm {
  const char* name;
  // The form's separator, not necessarily the file's. Numbers in the other form arrive in this
  // one, "2.5" as "2,5" on a decimal comma desktop; if a file holds both forms, as "2.5;2,5" does,
  // they stay as they are.
  char decimalSeparator;
  std::string_view file;
  // What the cells hold after loading, which may differ from the file in quotes, encoding and
  // decimal separator.
  Rows rows;
  FileType type;  // what "Speichern" keeps
};

class SystemFileReading : public ::testing::TestWithParam<ReadForm> {};

// Goes one way only, from file to cells, because many of these files would be written differently:
// with other line ends, without trailing separators or in UTF-8.
TEST_P(SystemFileReading, Takes) {
  const ReadForm& form = GetParam();
  Desktop desktop(form.decimalSeparator);
  // The copy is made from the view and so keeps its full length, NUL bytes included.
  SystemLoader loader("/home/anna/system.csv", std::string(form.file), form.decimalSeparator);
  while (!loader.check(2)) {
  }
  EXPECT_EQ(loader.fileType(), form.type);
  while (!loader.write(desktop.core.FeldA, desktop.core.FeldB, desktop.core.SpinEditN, 2)) {
  }
  ASSERT_EQ(desktop.core.n(), static_cast<std::int32_t>(form.rows.size()));
  for (std::size_t r = 0; r < form.rows.size(); ++r) {
    EXPECT_EQ(desktop.row(static_cast<std::int32_t>(r + 1)), form.rows[r]) << "row " << r + 1;
  }
}

// The number of rows decides which separator fits. In "a\tb,1,2\n3,4,5\n" two rows need three
// fields: the tab gives 2 and 1, the comma 3 and 3. Surplus empty fields are cut, so "1;2;3;;;"
// counts as three, while "1;;" keeps its two empty ones because they are needed. Some literals are
// split after a hex escape, since a following digit or a letter from a to f would be read as part
// of it.
INSTANTIATE_TEST_SUITE_P(
    Forms, SystemFileReading,
    ::testing::Values(
        ReadForm{"Tabs",
                 ',',
                 "1\t2,5\t4\n3\t1\t11\n",
                 {{"1", "2,5", "4"}, {"3", "1", "11"}},
                 FileType::Tabs},
        ReadForm{"ByteOrderMarkAndCrLf",
                 ',',
                 "\xEF\xBB\xBF"
                 "1;2;3\r\n4;5;6\r\n",
                 {{"1", "2", "3"}, {"4", "5", "6"}},
                 FileType::CsvSemicolon},
        ReadForm{"CrAlone", '.', "1,2,3\r4,5,6", {{"1", "2", "3"}, {"4", "5", "6"}}, FileType::Csv},
        ReadForm{"TrailingEmptyFieldsAndLines",
                 ',',
                 "1;2;3;;;\n4;5;6;\n\n\r\n\n",
                 {{"1", "2", "3"}, {"4", "5", "6"}},
                 FileType::CsvSemicolon},
        ReadForm{"EmptyCellsAtTheEndOfARow",
                 ',',
                 "1;;\n;;\n",
                 {{"1", "", ""}, {"", "", ""}},
                 FileType::CsvSemicolon},
        ReadForm{
            "SeparatorsInsideQuotesDoNotCount", '.', "\"a;b\",2\n", {{"a;b", "2"}}, FileType::Csv},
        ReadForm{"TextThatIsNoNumber", ',', "x;1\n", {{"x", "1"}}, FileType::CsvSemicolon},
        // A spreadsheet's CSV quotes only what holds its separator: a tab in a text of the
        // first row stands as it is, and only "," gives every row its fields.
        ReadForm{"AnUnquotedTabInTheFirstRow",
                 ',',
                 "a\tb,1,2\n3,4,5\n",
                 {{"a\tb", "1", "2"}, {"3", "4", "5"}},
                 FileType::Csv},
        ReadForm{"Windows1252",
                 ',',
                 "Gr\xF6\xDF"
                 "e \x80;1\n",
                 {{"Gr\xC3\xB6\xC3\x9F"
                   "e \xE2\x82\xAC",
                   "1"}},
                 FileType::CsvSemicolon},
        ReadForm{
            "ANulByteInQuotes", ',', "\"a\0b\";1\n"sv, {{"a\0b"s, "1"}}, FileType::CsvSemicolon}),
    [](const ::testing::TestParamInfo<ReadForm>& row) { return row.param.name; });

// The decimal separator of the file's numbers, decided from all its fields.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SystemFileReading,
    ::testing::Values(
        ReadForm{"ASpreadsheetOfADecimalCommaDesktop",
                 ',',
                 "\"1,5\",2,\"-3,5\"\n4,\"1,5E-3\",6\n",
                 {{"1,5", "2", "-3,5"}, {"4", "1,5E-3", "6"}},
                 FileType::Csv},
        ReadForm{"FullStopsOnADecimalCommaDesktop",
                 ',',
                 "2.5,2,5,4\n3,1,4,11\n-2,5,9,-7.25e1\n",
                 {{"2,5", "2", "5", "4"}, {"3", "1", "4", "11"}, {"-2", "5", "9", "-7,25e1"}},
                 FileType::Csv},
        ReadForm{"DecimalCommasOnAFullStopDesktop",
                 '.',
                 "2,5;2;1\n\"x,5\";-1,5;0\n",
                 {{"2.5", "2", "1"}, {"x,5", "-1.5", "0"}},
                 FileType::CsvSemicolon},
        ReadForm{"QuotedDecimalCommasOnAFullStopDesktop",
                 '.',
                 "\"2,5\",1\n",
                 {{"2.5", "1"}},
                 FileType::Csv},
        // Texts that are no numbers keep their full stops, blanks and all.
        ReadForm{
            "TextsStayAsTheyAre",
            ',',
            "x.5, 1.5 ,1.2.3,1\n1e5,a.b,.5,2\n3.,\"\",1,-0.5\n",
            {{"x.5", " 1,5 ", "1.2.3", "1"}, {"1e5", "a.b", ",5", "2"}, {"3,", "", "1", "-0,5"}},
            FileType::Csv},
        ReadForm{"IntegersOnly", ',', "1,-2\n", {{"1", "-2"}}, FileType::Csv},
        ReadForm{
            "BothFormsStayAsTheyAre", ',', "2.5;2,5\n", {{"2.5", "2,5"}}, FileType::CsvSemicolon},
        // One equation of two fields: "," splits a single column "2,5" into 2 and 5, since no
        // other separator gives the row two fields.
        ReadForm{"ASingleColumnSplitByTheComma", ',', "2,5\n", {{"2", "5"}}, FileType::Csv},
        // Both separators give the row two fields; ";" reads them as two numbers, "," as one.
        ReadForm{
            "TwoSeparatorsThatBothFit", ',', "2,5;1\n", {{"2,5", "1"}}, FileType::CsvSemicolon},
        ReadForm{"AStrayQuoteTellsTheWrongSeparator",
                 '.',
                 "\"a,b\";x\n",
                 {{"a,b", "x"}},
                 FileType::CsvSemicolon}),
    [](const ::testing::TestParamInfo<ReadForm>& row) { return row.param.name; });

// A field of megabytes is counted beside the caller: check() returns while the count is held.
TEST(SystemFileSteps, TheFieldsAreCountedBesideTheCaller) {
  // One row of two fields, the first of 3,145,728 digits, which makes one equation.
  const std::string file = std::string(3 << 20, '7') + ";2\n";
  SystemLoader loader("/home/anna/system.csv", file, ',');
  // Declared after the loader and therefore destroyed before it: if an ASSERT leaves the test
  // early, the broken promise wakes the waiting count before the loader itself goes away.
  std::promise<void> release;
  // A shared future can be copied, so the gate holds its own handle to the same state.
  std::shared_future<void> released = release.get_future().share();
  // Must be in place before the checking reaches the count, or the count would run through unheld.
  loader.setCountingGate([released] { released.wait(); });
  EXPECT_EQ(loader.perMille(), 0);
  // The bytes are validated a megabyte a call; then the count starts and is held.
  int calls = 0;
  // Four calls cover a little over three megabytes; the bound of 8 leaves some slack and ends the
  // test if the progress stalls below 200.
  while (loader.perMille() < 200) {
    ASSERT_FALSE(loader.check(1000));
    ASSERT_LE(++calls, 8);
  }
  // The gate is still closed here, so a check() that waited for the count would hang, and one that
  // returned true would have finished without it.
  for (int k = 0; k < 100; ++k) {
    ASSERT_FALSE(loader.check(1000));
  }
  // From here the count can finish, and the loop below polls until check() has picked up its
  // result.
  release.set_value();
  while (!loader.check(1000)) {
  }
  EXPECT_EQ(loader.equations(), 1);
  EXPECT_EQ(loader.fileType(), FileType::CsvSemicolon);
}

// --- files that hold no system ------------------------------------------------------------

struct Fault {
  const char* name;
  std::string_view file;
  // The whole message, with the path, the line where there is one, and the reason.
  const char* message;
};

class SystemFileFault : public ::testing::TestWithParam<Fault> {};

// The example system is put into the form first, so that its three equations can be looked for
// after the fault. The fault comes out of check(), which is given no table, and write() is not
// reached.
TEST_P(SystemFileFault, NamesTheFileAndTheLineAndLeavesTheTables) {
  const Fault& fault = GetParam();
  Desktop desktop(',');
  desktop.core.BeispielClick(nullptr);
  SystemLoader loader("/home/anna/system.csv", std::string(fault.file), ',');
  // One megabyte is ample for the small files here and too little for the cells of TooLarge.
  loader.setMemoryLimit(1 << 20);
  expectGaussError<SystemFileError>(
      [&] {
        while (!loader.check(2)) {
        }
      },
      fault.message);
  EXPECT_EQ(desktop.core.n(), 3);
  // Three coefficients and the right side of the example's last equation.
  EXPECT_EQ(desktop.row(3), (std::vector<std::string>{"-2", "5", "9", "-7"}));
}

// A file with 200 rows needs some 1.6 MB for its cells, more than the 1 MB the test allows.
std::string twoHundredRows() {
  std::string file;
  for (int r = 0; r < 200; ++r) {
    // 200 semicolons separate 201 empty fields, the 200 coefficients and the right side, so the
    // shape is valid and only memory can be the fault. The file itself is just 200 times 201, or
    // 40,200 bytes, well below the limit.
    file += std::string(200, ';') + "\n";
  }
  return file;
}
// Kept for the whole run, because the Fault below holds only a view of it; a view of a temporary
// string would dangle by the time the test reads it.
const std::string TooLarge = twoHundredRows();

// The first bytes of an OpenDocument spreadsheet: a ZIP entry "mimetype" stored as it is.
const std::string OpenDocument = "PK\x03\x04"s + std::string(26, '\x01') + "mimetype" +
                                 "application/vnd.oasis.opendocument.spreadsheet";

INSTANTIATE_TEST_SUITE_P(
    , SystemFileFault,
    ::testing::Values(
        Fault{"Empty", "", "Die Datei „/home/anna/system.csv“ ist leer."},
        Fault{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "Die Datei „/home/anna/system.csv“ ist leer."},
        Fault{"OnlyEmptyLines", "\n\r\n\n",
              "Die Datei „/home/anna/system.csv“ enthält nur leere Zeilen."},
        Fault{"ARowTooShort", "1;2;3\n4;5\n7;8;9\n",
              "Die Datei „/home/anna/system.csv“, Zeile 2: die Zeile hat 2 Felder; die Datei hat "
              "3 Zeilen, ein System aus 3 Gleichungen braucht 4 Felder je Zeile (die "
              "Koeffizienten und die rechte Seite)."},
        Fault{"ARowTooLong", "1,2,3\n4,5,6,7\n",
              "Die Datei „/home/anna/system.csv“, Zeile 2: die Zeile hat 4 Felder; die Datei hat "
              "2 Zeilen, ein System aus 2 Gleichungen braucht 3 Felder je Zeile (die "
              "Koeffizienten und die rechte Seite)."},
        Fault{"AnEmptyLineInTheMiddle", "1;2\n\n3;4\n",
              "Die Datei „/home/anna/system.csv“, Zeile 2: die Zeile hat 1 Feld; die Datei hat 3 "
              "Zeilen, ein System aus 3 Gleichungen braucht 4 Felder je Zeile (die Koeffizienten "
              "und die rechte Seite)."},
        // The quoted line break is one line of the file, not a row.
        Fault{"TheLineCountsQuotedLineBreaks", "\"a\nb\";2\n1\n",
              "Die Datei „/home/anna/system.csv“, Zeile 3: die Zeile hat 1 Feld; die Datei hat 2 "
              "Zeilen, ein System aus 2 Gleichungen braucht 3 Felder je Zeile (die Koeffizienten "
              "und die rechte Seite)."},
        Fault{"Windows1252LinesCountAsThemselves", "\xE4;2;3\n\xF6;5\n",
              "Die Datei „/home/anna/system.csv“, Zeile 2: die Zeile hat 2 Felder; die Datei hat "
              "2 Zeilen, ein System aus 2 Gleichungen braucht 3 Felder je Zeile (die "
              "Koeffizienten und die rechte Seite)."},
        Fault{"Utf16",
              "\xFF\xFE"
              "1\0;\0"
              "2\0"sv,
              "Die Datei „/home/anna/system.csv“ ist in UTF-16 geschrieben, nicht in UTF-8. "
              "Speichern Sie die Tabelle in der Tabellenkalkulation als CSV (UTF-8)."},
        Fault{"ANulByteOutsideQuotes", "1;2\n\0;4\n"sv,
              "Die Datei „/home/anna/system.csv“, Zeile 2: die Zeile enthält ein Nullbyte, die "
              "Datei ist keine CSV-Datei. Speichern Sie die Tabelle in der Tabellenkalkulation als "
              "CSV."},
        Fault{"AnOpenDocumentSpreadsheet", OpenDocument,
              "Die Datei „/home/anna/system.csv“ ist eine Tabellendatei, keine CSV-Datei. "
              "Speichern Sie die Tabelle in der Tabellenkalkulation als CSV."},
        Fault{"AnotherZipArchive", "PK\x03\x04\x14\0\0\0word/document.xml"sv,
              "Die Datei „/home/anna/system.csv“ ist ein ZIP-Archiv oder ein Dokument, keine "
              "CSV-Datei. Öffnen Sie eine CSV-Datei."},
        Fault{"MoreRowsThanMemoryHolds", TooLarge,
              "Die Datei „/home/anna/system.csv“, Zeile 159: zu viele Zeilen für den Speicher: "
              "200 Gleichungen brauchen etwa 2 MB, frei sind 1 MB."}),
    [](const ::testing::TestParamInfo<Fault>& row) { return row.param.name; });

// --- the file system ------------------------------------------------------------------------

TEST(SystemFileOnDisk, ReadingFaultsNameTheFile) {
  TempFolder folder;
  expectGaussError<SystemFileError>(
      [&] { readFile(folder.file("missing.csv")); },
      "Die Datei „" + folder.file("missing.csv") +
          "“ lässt sich nicht lesen: Datei oder Ordner nicht gefunden");
  expectGaussError<SystemFileError>(
      [&] { readFile(folder.path); },
      "Die Datei „" + folder.path + "“ lässt sich nicht lesen: das ist ein Ordner");
  // A disk that fails while the file is read.
  put(folder.file("bad.csv"), "1;2\n");
  // Starts from the real calls and replaces one, so the rest of the reading still works on the
  // disk.
  FileCalls failing = FileCalls::system();
  failing.read = [](int, void*, std::size_t) -> ssize_t {
    // The reason in the message follows from errno: EIO gives "Ein-/Ausgabefehler".
    errno = EIO;
    return -1;
  };
  expectGaussError<SystemFileError>(
      [&] { readFile(folder.file("bad.csv"), failing); },
      "Die Datei „" + folder.file("bad.csv") + "“ lässt sich nicht lesen: Ein-/Ausgabefehler");
}

TEST(SystemFileOnDisk, ASaveReplacesTheFileWholeAndKeepsItsPermissions) {
  TempFolder folder;
  const std::string path = folder.file("system.csv");
  put(path, "old");
  ::chmod(path.c_str(), 0640);
  saveFile(path, "1;2\n");
  EXPECT_EQ(contents(path), "1;2\n");
  // The keyword struct is needed because stat is also the name of a function.
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits of st_mode. 0640 differs from both 0600, usual for temporary
  // files, and 0644, usual for new ones, so neither default would pass.
  EXPECT_EQ(st.st_mode & 0777, 0640U);
  // Nothing else may remain in the folder, such as a temporary file used while saving.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"system.csv"});

  // Through a link, the file it names is replaced and the link stays.
  ASSERT_EQ(::symlink(path.c_str(), folder.file("link.csv").c_str()), 0);
  saveFile(folder.file("link.csv"), "3;4\n");
  EXPECT_EQ(contents(path), "3;4\n");
  struct stat link {};
  ::lstat(folder.file("link.csv").c_str(), &link);
  // lstat looks at the link itself; stat would follow it and report a regular file even with the
  // link intact.
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST(SystemFileOnDisk, AFailedSaveLeavesTheOldFileAndNoTrace) {
  TempFolder folder;
  const std::string path = folder.file("system.csv");
  put(path, "old contents\n");
  // A disk that fills up after 10 bytes, and one whose flush fails.
  FileCalls full = FileCalls::system();
  // Shared with the lambda by reference, so the space left carries over from one write to the
  // next.
  std::size_t room = 10;
  full.write = [&room](int fd, const void* data, std::size_t size) -> ssize_t {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    // A short write first: offered 1000 bytes, it takes 10 and returns 10. The call for the
    // remaining 990 then fails with ENOSPC, so the save has to go on after a partial write to meet
    // the error.
    const std::size_t n = std::min(size, room);
    room -= n;
    return ::write(fd, data, n);
  };
  expectGaussError<SystemFileError>(
      [&] { saveFile(path, std::string(1000, 'x'), full); },
      "Die Datei „" + path +
          "“ lässt sich nicht speichern: auf dem Datenträger ist kein Platz mehr");
  FileCalls flushFails = FileCalls::system();
  // Here all bytes are written and only the flush fails, which must still count as a failed save
  // that leaves the old file in place.
  flushFails.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  expectGaussError<SystemFileError>(
      [&] { saveFile(path, "new\n", flushFails); },
      "Die Datei „" + path + "“ lässt sich nicht speichern: Ein-/Ausgabefehler");
  // Checked after both failures, since either could have replaced or cut the file.
  EXPECT_EQ(contents(path), "old contents\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"system.csv"});

  // Faults that come from the target path itself, with the real calls: a folder that does not
  // exist, then a path that is a folder.
  expectGaussError<SystemFileError>(
      [&] { saveFile(folder.file("no/such/folder.csv"), "1;2\n"); },
      "Die Datei „" + folder.file("no/such/folder.csv") +
          "“ lässt sich nicht speichern: Datei oder Ordner nicht gefunden");
  expectGaussError<SystemFileError>(
      [&] { saveFile(folder.path, "1;2\n"); },
      "Die Datei „" + folder.path + "“ lässt sich nicht speichern: das ist ein Ordner");
}

TEST(SystemFileOnDisk, OpeningIsOneStepOfUndoWithItsN) {
  TempFolder folder;
  const std::string path = folder.file("system.csv");
  put(path, "1;2;3\n4;5;6\n");
  Desktop desktop(',');
  // A text that the file overwrites, so the undo has something to bring back.
  desktop.core.FeldA.setCell(1, 1, "mine");
  {
    // The step is open as long as this object lives and is in the history once the block ends, so
    // the braces must close before undoName() is asked.
    const TableHistory::Scope step(desktop.core.history, "Öffnen", {&desktop.core.FeldA, 1, 1});
    desktop.load(readFile(path));
  }
  EXPECT_EQ(desktop.core.n(), 2);
  EXPECT_EQ(desktop.row(2), (std::vector<std::string>{"4", "5", "6"}));
  // Stops before the next line if there is no step, as that line uses the result of undo() without
  // testing it.
  ASSERT_EQ(desktop.core.history.undoName(), "Öffnen");
  desktop.core.history.undo()->run();
  // The n the form had before opening; it belongs to the same step as the cells.
  EXPECT_EQ(desktop.core.n(), 5);
  EXPECT_EQ(desktop.core.FeldA.cell(1, 1), "mine");
  // Empty before opening, "5" from the file in between: the undo also has to clear cells that held
  // nothing.
  EXPECT_EQ(desktop.core.FeldA.cell(2, 2), "");
}

// A fault far into a file of megabytes names its line as one near the start does: counted from
// the marks the checking leaves, across line breaks of all three kinds.
TEST(SystemFileLines, AFaultFarIntoALargeFileNamesItsLine) {
  constexpr int Rounds = 300'000;
  std::string lines;
  for (int k = 0; k < Rounds; ++k) {
    // Three rows with the three kinds of line break, 19 bytes a round and 5.7 million in all. The
    // "\r" at the end is followed by the "1" of the next round and so stands alone. Counting
    // "\r\n" as two breaks would give 4 lines a round and a wrong number at the end.
    lines += "1;2;3\n4;5;6\r\n7;8;9\r";
  }
  const struct {
    const char* name;
    std::string tail;
    // The part of the message after the line number. The NUL byte is reported ahead of the field
    // count, although rows of 3 fields cannot make a system of 900,001 equations either.
    std::string reason;
  } cases[] = {
      {"a NUL byte", std::string("1;2;\0\n", 6),
       "die Zeile enthält ein Nullbyte, die Datei ist keine CSV-Datei. Speichern Sie die Tabelle "
       "in der Tabellenkalkulation als CSV."},
      {"a short row", "1;2\n",
       "die Zeile hat 2 Felder; die Datei hat 900001 Zeilen, ein System aus 900001 Gleichungen "
       "braucht 900002 Felder je Zeile (die Koeffizienten und die rechte Seite)."},
  };
  for (const auto& c : cases) {
    SystemLoader loader("/home/anna/system.csv", lines + c.tail, ',');
    expectGaussError<SystemFileError>(
        [&] {
          // Larger steps than in the small tests, to get through megabytes in a reasonable number
          // of calls.
          while (!loader.check(4096)) {
          }
        },
        "Die Datei „/home/anna/system.csv“, Zeile " + std::to_string(3 * Rounds + 1) + ": " +
            c.reason);
  }
}

}  // namespace
}  // namespace gauss
