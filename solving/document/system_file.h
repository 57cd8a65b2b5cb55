// A system of equations in a file, as CSV: N rows, each with A's N cells and then b's cell, in
// UTF-8. Saving writes the form the desktop's spreadsheets read by default whatever the
// desktop's decimal separator: fields separated by ",", and a field that holds a ",", a ";", a
// tab, a line break, a double quote or a NUL byte in double quotes with its quotes doubled. So
// on a decimal-comma desktop every number with a fraction stands in quotes:
//
//   FeldA 1 | 2,5   FeldB 4       1,"2,5",4
//         3 | 1           11  ->  3,1,11            (FileType::Csv, decimal comma)
//                                 1;2,5;4
//                                 3;1;11            (FileType::CsvSemicolon, same tables)
//
//   on a full-stop desktop, with texts 2.5 and he said "hi":
//                                 1,2.5,4
//                                 3,1,"he said ""hi"""
//
// Reading takes ",", ";" and tab as the separator, decided from the file as a whole: the one
// that gives every row N + 1 fields for its N rows (empty fields after the last cell of a row,
// and empty lines at the end, do not count); where more than one does, the one under which the
// fewest unquoted fields hold a double quote or another separator (a decimal comma in a number
// aside), then the one that reads the most numbers, then "," before ";" before tab. A UTF-8
// byte-order mark, CRLF or CR line ends are taken too. A file that is not valid UTF-8 is read as
// Windows-1252. A NUL byte is read only inside a quoted field, where a save puts it.
//
// Numbers keep their text, but a file whose numbers are all written with the other desktop's
// decimal separator is read in the desktop's form: on a decimal-comma desktop "2.5" becomes
// "2,5" when no field of the file is a number with a decimal comma (and the other way round);
// a file with both forms, or integers only, is read as it stands. A text that is no number is
// kept byte for byte, and the solve command reports it as ever.
//
//   "2.5,1\n" on a decimal-comma desktop          -> FeldA [1, 1] "2,5", FeldB [1, 1] "1"
//   "\"2,5\";x.5\n" on a full-stop desktop        -> "2.5" and "x.5"
//
// Opening reads the whole file (readFile, solving/document/file_io.h), checks it and then writes it
// into the tables in steps (SystemLoader), so that a window keeps its event loop going whatever the
// file's size; saving builds the text in steps (SystemWriter) and writes it beside the target
// before renaming it over the target (saveFile), so that a failed save leaves the old file as it
// was. Every fault is a SystemFileError whose German message names the file, and the line where
// the file is at fault, and ends with a full stop; a spreadsheet's own file (.ods, .xlsx, .xls,
// known by its first bytes) is refused with a message that says how to make CSV of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/document/cell_block.h"
#include "solving/document/dimension_selector.h"
#include "solving/document/file_io.h"
#include "solving/document/tables.h"

namespace gauss {

// The forms a system file is written in. "Speichern unter …" offers the first two; a file
// opened keeps the form it was read in when "Speichern" writes it again.
enum class FileType {
  Csv,           // fields separated by ",", what the desktop's spreadsheets read by default
  CsvSemicolon,  // by ";", for programs that expect it
  Tabs,          // by tabs, as a file opened with tabs was
};

// The character between the fields of the type: ',', ';' or '\t'.
char fieldSeparator(FileType type);

// Reads a file's bytes as a system, in two phases of steps: check() until it returns true, then
// write() until it returns true. Nothing is written before the whole file was found sound. A
// check() takes a bounded part of the work (a megabyte of bytes) and leaves the count of the
// fields, whose one field can be gigabytes long, to a thread, so that a window's thread never
// scans a long line at once; write() takes `maxFields` fields.
//
//   SystemLoader loader(path, readFile(path), ',');
//   while (!loader.check(100000)) {}       // SystemFileError for a file that holds no system
//   loader.equations() -> 2,  loader.fileType() -> FileType::Csv
//   while (!loader.write(FeldA, FeldB, SpinEditN, 100000)) {}
class SystemLoader {
 public:
  // Takes the bytes; the decimal separator is the desktop's, in which the tables hold numbers.
  SystemLoader(std::string path, std::string bytes, char decimalSeparator);
  SystemLoader(const SystemLoader&) = delete;
  SystemLoader& operator=(const SystemLoader&) = delete;
  // Stops the counting thread, if it runs, at its next round.
  ~SystemLoader();

  // Checks the next megabyte of bytes, or looks whether the count of the file's fields, which
  // runs on a thread of its own in rounds of `maxFields` fields under each separator, is done;
  // never waits for it. True when the whole file is checked. Throws SystemFileError for a
  // spreadsheet's own file, a file in UTF-16, an empty one, one with a NUL byte outside quotes,
  // rows whose lengths differ from N + 1, or more cells than memory can hold.
  bool check(std::int64_t maxFields);
  // N, the number of rows; valid once check() returned true.
  std::int32_t equations() const { return equations_; }
  // The form the file was read in; valid once check() returned true.
  FileType fileType() const;
  // The first call sets the selector's text to N, which sizes the tables through its change
  // handler; then the cells follow, up to `maxFields` a call: [c, r] of `a` for c = 1..N, [1, r]
  // of `b`. True when done.
  bool write(TextTable& a, TextTable& b, DimensionSelector& selector, std::int64_t maxFields);
  // The part done of both phases, 0..1000.
  int perMille() const;

  // The memory the tables may take for the file's cells; by default what the machine has
  // available. Tests set it to reach the fault cheaply.
  void setMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }
  // Runs on the counting thread before it counts: a test holds the count there.
  void setCountingGate(std::function<void()> gate) { countingGate_ = std::move(gate); }

 private:
  // What a row of the file gives under one separator, counted field by field.
  struct Shape {
    char separator = ',';
    bool done = false;
    std::size_t rowStart = 0;
    std::size_t firstEmptyAt = 0;
    std::int64_t fieldsInRow = 0;
    std::int64_t lastFilledInRow = 0;
    std::int64_t rows = 0;
    std::int64_t emptyRowsAtEnd = 0;
    std::int64_t firstRowFields = 0;
    std::int64_t fewestFields = INT64_MAX;
    std::size_t fewestFieldsAt = 0;
    std::int64_t mostFilled = 0;
    std::size_t mostFilledAt = 0;
    // Where the first row starts that the memory no longer holds, if the file gets that far.
    std::optional<std::size_t> firstRowBeyondMemoryAt;
    // Fields that are numbers, those among them with a full stop or a decimal comma, and
    // unquoted fields that hold a double quote or another separator (signs of the wrong one).
    std::int64_t numbers = 0;
    std::int64_t fullStopNumbers = 0;
    std::int64_t commaNumbers = 0;
    std::int64_t suspicious = 0;
    std::optional<std::size_t> nulAt;
    // Rows without the empty lines at the end.
    std::int64_t systemRows() const { return rows - emptyRowsAtEnd; }
    bool fitsASystem() const;
    // Whether the counts so far rule out a system, however the file goes on.
    bool readsNoSystem() const;
  };

  [[noreturn]] void fail(std::size_t offset, const std::string& what) const;
  [[noreturn]] void failWhole(const std::string& what) const;
  std::int64_t lineAt(std::size_t offset) const;
  bool validate();
  bool decode();
  void startCounting(std::int64_t fieldsPerRound);
  bool countRound(std::int64_t maxFields);
  void choose();
  void countField(Shape& shape, std::size_t start, const BlockReader::Field& field) const;

  std::string path_;
  std::string bytes_;
  std::string_view text_;
  char decimalSeparator_;
  char separator_ = ',';
  // The decimal separator the file's numbers are written with, where it is not the desktop's.
  std::optional<char> convertFrom_;
  std::optional<std::uint64_t> memoryLimit_;
  std::uint64_t rowsInMemory_ = 0;

  enum class Phase { Validating, Decoding, Counting, Writing, Done };
  Phase phase_ = Phase::Validating;
  std::size_t validated_ = 0;
  std::string decoded_;
  std::size_t decodedFrom_ = 0;
  // Counting: the file under each separator at once, and the choice among them, on a thread of
  // its own, since a field can be gigabytes long. Only that thread touches the shapes and what
  // choose() sets until it is done.
  std::vector<Shape> shapes_;
  std::vector<BlockReader> readers_;
  std::future<void> counting_;
  std::atomic<bool> stopCounting_{false};
  std::atomic<std::size_t> countedTo_{0};
  std::optional<std::size_t> reporter_;
  std::function<void()> countingGate_;
  // Where no thread could be had for the counting, check() counts on the caller's thread.
  bool countingHere_ = false;
  std::int32_t equations_ = 0;
  // Writing.
  std::optional<BlockReader> reader_;
  std::string buffer_;
  std::string converted_;
  bool selectorSet_ = false;
  std::int64_t rowsWritten_ = 0;
  std::int64_t colInRow_ = 0;
};

// The text of a system file for N equations, built in steps of rows.
//
//   SystemWriter writer(FeldA, FeldB, 2, FileType::Csv);
//   while (!writer.advance(100)) {}
//   writer.text() -> "1,\"2,5\",4\n3,1,11\n"
//
// Rows end in LF, as spreadsheets on this desktop write CSV. The texts are written as they are,
// numbers too. The tables must not change until it is done.
class SystemWriter {
 public:
  // SystemFileError for N below 1 (no system) or a file that would not fit in memory.
  SystemWriter(const TextTable& a, const TextTable& b, std::int32_t n, FileType type);
  bool advance(std::int64_t maxRows);
  int perMille() const;
  const std::string& text() const { return text_; }
  std::string takeText() { return std::move(text_); }

 private:
  void appendText(std::string_view text, bool first);

  const TextTable& a_;
  const TextTable& b_;
  std::int32_t n_;
  char separator_;
  std::int32_t rowsDone_ = 0;
  std::string text_;
  // Whether a field was quoted yet, and whether the last one was the first quoted one.
  bool quotedYet_ = false;
  bool afterFirstQuoted_ = false;
};

}  // namespace gauss
