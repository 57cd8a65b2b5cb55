// A system of equations in a file, as a spreadsheet of the desktop's locale writes it as CSV:
// N rows, each with A's N cells and then b's cell, in UTF-8. On a decimal-comma desktop the
// fields are separated by ";", on a full-stop desktop by ","; a field that holds the separator,
// a line break or a double quote stands in double quotes with its quotes doubled:
//
//   FeldA 1 | 2,5   FeldB 4       1;2,5;4
//         3 | 1           11  ->  3;1;11          (decimal comma)
//
//   the same on a full-stop desktop, with texts 2.5 and he said "hi":
//                                 1,2.5,4
//                                 3,1,"he said ""hi"""
//
// Reading takes that form, and a tab as the separator (a row whose first line holds a tab), a
// UTF-8 byte-order mark, CRLF or CR line ends, empty fields after the last cell of a row, and
// empty lines at the end. The texts are kept byte for byte: nothing is converted to a number,
// so a text that is not one comes back as it was and the solve command reports it as ever.
//
// Opening reads the whole file (readFile, solving/file_io.h), checks it and then writes it into the
// tables in steps (SystemLoader), so that a window keeps its event loop going; saving builds the
// text in steps (SystemWriter) and writes it beside the target before renaming it over the target
// (saveFile), so that a failed save leaves the old file as it was. Every fault is a
// SystemFileError whose German message names the file, and the line where the file is at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solving/cell_block.h"
#include "solving/dimension_selector.h"
#include "solving/file_io.h"
#include "solving/tables.h"

namespace gauss {

// The field separator a spreadsheet of the desktop writes: ";" where the decimal separator is
// the comma, "," elsewhere.
char fieldSeparator(char decimalSeparator);

// Reads a file's bytes as a system, in two phases of steps: check() until it returns true, then
// write() until it returns true. Nothing is written before the whole file was found sound.
//
//   SystemLoader loader(path, readFile(path), ',');
//   while (!loader.check(100000)) {}       // SystemFileError for a file that holds no system
//   loader.equations() -> 2
//   while (!loader.write(FeldA, FeldB, SpinEditN, 100000)) {}
class SystemLoader {
 public:
  SystemLoader(std::string path, std::string bytes, char decimalSeparator);
  SystemLoader(const SystemLoader&) = delete;
  SystemLoader& operator=(const SystemLoader&) = delete;

  // Looks at up to `maxFields` more fields (or a few hundred kilobytes of bytes); true when the
  // whole file is checked. Throws SystemFileError for a file that is not UTF-8 text, holds no
  // row, has a row whose length differs from N + 1, or more cells than memory can hold.
  bool check(std::int64_t maxFields);
  // N, the number of rows; valid once check() returned true.
  std::int32_t equations() const { return equations_; }
  // The first call sets the selector's text to N, which sizes the tables through its change
  // handler; then the cells follow, up to `maxFields` a call: [c, r] of `a` for c = 1..N, [1, r]
  // of `b`. True when done.
  bool write(TextTable& a, TextTable& b, DimensionSelector& selector, std::int64_t maxFields);
  // The part done of both phases, 0..1000.
  int perMille() const;

  // The memory the tables may take for the file's cells; by default what the machine has
  // available. Tests set it to reach the fault cheaply.
  void setMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }

 private:
  [[noreturn]] void fail(std::size_t offset, const std::string& what) const;
  std::int64_t lineAt(std::size_t offset) const;
  std::int64_t linesIn(std::size_t from, std::size_t to) const;
  static std::uint64_t cost(std::uint64_t rows);
  void endRow();

  std::string path_;
  std::string bytes_;
  std::string_view text_;
  char separator_;
  std::optional<std::uint64_t> memoryLimit_;

  enum class Phase { Validating, Counting, Writing, Done };
  Phase phase_ = Phase::Validating;
  std::size_t validated_ = 0;
  // Where each call of the validation ended, with the line breaks before it.
  struct LineMark {
    std::size_t offset = 0;
    std::int64_t linesBefore = 0;
  };
  std::vector<LineMark> lineMarks_;
  // The memory the cells may take, and the rows of cells that fit it and where the last of them
  // ends in the text.
  std::uint64_t limit_ = 0;
  std::uint64_t fitting_ = 0;
  std::size_t fittingEndAt_ = 0;
  std::optional<BlockReader> reader_;
  std::string buffer_;
  // Counting: the row being read and what is known of the rows so far.
  std::size_t rowStart_ = 0;
  std::size_t firstEmptyAt_ = 0;
  std::int64_t fieldsInRow_ = 0;
  std::int64_t lastFilledInRow_ = 0;
  std::int64_t rows_ = 0;
  std::int64_t emptyRowsAtEnd_ = 0;
  std::int64_t fewestFields_ = INT64_MAX;
  std::size_t fewestFieldsAt_ = 0;
  std::int64_t mostFilled_ = 0;
  std::size_t mostFilledAt_ = 0;
  std::int32_t equations_ = 0;
  // Writing.
  bool selectorSet_ = false;
  std::int64_t rowsWritten_ = 0;
  std::int64_t colInRow_ = 0;
};

// The text of a system file for N equations, built in steps of rows.
//
//   SystemWriter writer(FeldA, FeldB, 2, ',');
//   while (!writer.step(100)) {}
//   writer.text() -> "1;2,5;4\n3;1;11\n"
//
// Rows end in LF, as spreadsheets on this desktop write CSV. The tables must not change until
// it is done.
class SystemWriter {
 public:
  // SystemFileError for N below 1 (no system) or a file that would not fit in memory.
  SystemWriter(const TextTable& a, const TextTable& b, std::int32_t n, char decimalSeparator);
  bool step(std::int64_t maxRows);
  int perMille() const;
  const std::string& text() const { return text_; }
  std::string takeText() { return std::move(text_); }

 private:
  const TextTable& a_;
  const TextTable& b_;
  std::int32_t n_;
  char separator_;
  std::int32_t rowsDone_ = 0;
  std::string text_;
};

}  // namespace gauss
