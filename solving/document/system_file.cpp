#include "solving/document/system_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "solving/arithmetic/memory.h"
#include "solving/arithmetic/messages.h"
#include "solving/arithmetic/number_text.h"

namespace gauss {

namespace {

using namespace std::literals;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What a cell of a loaded system costs the tables beside its text: its 12-byte text in the
// store's runs (solving/document/cell_store.h), about 12.2 bytes in a coefficient row and about 112
// for a right-hand side's cell alone in its row; r (r + 1) cells at this cost hold both from three
// equations on.
constexpr std::uint64_t CellCost = 40;

// Bytes validated or decoded per call of check(): some milliseconds.
constexpr std::size_t BytesPerCall = 1 << 20;

// The separators a file may have, in the order that decides between two that read it equally
// well: the one the desktop's spreadsheets write first.
constexpr std::array<char, 3> Separators = {',', ';', '\t'};

// The characters that a saved field is quoted for: the separators of every type, so that no
// other separator than the file's own reads its rows as well (see suspicious()), the line
// breaks and the quote, and the NUL byte, which reading takes only inside quotes.
constexpr std::string_view QuotedFor = ",;\t\n\r\"\0"sv;

// QuotedFor as a table of bytes, so that a saved text is looked at once.
constexpr std::array<bool, 256> QuotedTable = [] {
  std::array<bool, 256> table{};
  for (const char c : QuotedFor) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

const std::string SaveAsCsv = "Speichern Sie die Tabelle in der Tabellenkalkulation als CSV";

// The length of the UTF-8 sequence at `i`, or 0 where none is valid (overlong forms,
// surrogates and code points beyond U+10FFFF included).
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    low = b0 == 0xE0 ? 0xA0 : 0x80;
    high = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    low = b0 == 0xF0 ? 0x90 : 0x80;
    high = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + length > s.size()) {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// Windows-1252's characters for the bytes 0x80..0x9F; the five bytes it leaves free are read
// as the control characters of the same code, as web browsers read them.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendWindows1252(std::string& out, unsigned char byte) {
  const char32_t c = byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : byte;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What a spreadsheet's own file, or another file that is no text, is, told by its first bytes
// (and, for the containers that other documents share, by the names they hold); empty for
// anything else.
std::string notTextBecause(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 1 << 20);
  const auto holds = [&](std::string_view what) { return head.find(what) != head.npos; };
  if (bytes.starts_with("PK\x03\x04")) {
    // An OpenDocument file names its type first, uncompressed; an Office Open XML workbook
    // keeps its parts under "xl/".
    if (bytes.size() >= 38 && bytes.substr(30, 8) == "mimetype" &&
        holds("opendocument.spreadsheet")) {
      return "ist eine Tabellendatei, keine CSV-Datei. " + SaveAsCsv;
    }
    if (holds("xl/")) {
      return "ist eine Tabellendatei, keine CSV-Datei. " + SaveAsCsv;
    }
    return "ist ein ZIP-Archiv oder ein Dokument, keine CSV-Datei. Öffnen Sie eine CSV-Datei";
  }
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    // The compound file of the older Office formats; a workbook is its stream "Workbook" (or
    // "Book"), named in UTF-16.
    if (holds("W\0o\0r\0k\0b\0o\0o\0k\0"sv) || holds("B\0o\0o\0k\0\0\0"sv)) {
      return "ist eine Tabellendatei, keine CSV-Datei. " + SaveAsCsv;
    }
    return "ist ein Office-Dokument, keine CSV-Datei. Öffnen Sie eine CSV-Datei";
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return "ist in UTF-16 geschrieben, nicht in UTF-8. " + SaveAsCsv + " (UTF-8)";
  }
  return {};
}

// Whether a text is a number by the cell texts' rules (solving/arithmetic/number_text.h) with "."
// or "," as its decimal separator, and with which: blanks, a sign, digits with at most one
// separator (a digit at least), an exponent E/e with a sign and digits that stop below 500, blanks.
enum class NumberForm { None, Whole, FullStop, Comma };

NumberForm numberForm(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    std::size_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++n;
    }
    return n;
  };
  while (i < s.size() && s[i] == ' ') {
    ++i;
  }
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    ++i;
  }
  std::size_t mantissa = digits();
  NumberForm form = NumberForm::Whole;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    form = s[i] == '.' ? NumberForm::FullStop : NumberForm::Comma;
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) {
    return NumberForm::None;
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
      ++i;
    }
    int exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (exponent >= 500) {
        return NumberForm::None;
      }
      exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
  }
  while (i < s.size() && s[i] == ' ') {
    ++i;
  }
  return i == s.size() ? form : NumberForm::None;
}

// Whether an unquoted field shows that its file is read with the wrong separator: it holds a
// double quote, or another separator than a decimal comma in a number. A save never writes one
// (it quotes such texts), so under the separator it was saved with a file has none.
bool suspicious(std::string_view text, NumberForm form) {
  return text.find_first_of("\";\t"sv) != text.npos ||
         (form == NumberForm::None && text.find(',') != text.npos);
}

std::string fieldsText(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " Feld" : " Felder");
}

}  // namespace

char fieldSeparator(FileType type) {
  switch (type) {
    case FileType::CsvSemicolon:
      return ';';
    case FileType::Tabs:
      return '\t';
    case FileType::Csv:
      break;
  }
  return ',';
}

// --- loading ---------------------------------------------------------------------------

bool SystemLoader::Shape::readsNoSystem() const {
  // A row's fields and its filled ones must both allow N + 1, and N is at least the rows so far.
  const std::int64_t n = systemRows();
  return n >= 1 && (nulAt || mostFilled > fewestFields || fewestFields < n + 1);
}

bool SystemLoader::Shape::fitsASystem() const {
  const std::int64_t n = systemRows();
  return n > 0 && !nulAt && fewestFields >= n + 1 && mostFilled <= n + 1;
}

SystemLoader::SystemLoader(std::string path, std::string bytes, char decimalSeparator)
    : path_(std::move(path)),
      bytes_(std::move(bytes)),
      text_(bytes_),
      decimalSeparator_(decimalSeparator) {
  if (text_.starts_with(ByteOrderMark)) {
    text_.remove_prefix(ByteOrderMark.size());
  }
}

SystemLoader::~SystemLoader() {
  stopCounting_ = true;
  if (counting_.valid()) {
    counting_.wait();
  }
}

FileType SystemLoader::fileType() const {
  return separator_ == ';'    ? FileType::CsvSemicolon
         : separator_ == '\t' ? FileType::Tabs
                              : FileType::Csv;
}

std::int64_t SystemLoader::lineAt(std::size_t offset) const {
  std::int64_t line = 1;
  for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

void SystemLoader::fail(std::size_t offset, const std::string& what) const {
  throw SystemFileError(fileMessage(path_, lineAt(offset), what));
}

void SystemLoader::failWhole(const std::string& what) const {
  throw SystemFileError(fileMessage(path_, std::nullopt, what));
}

bool SystemLoader::validate() {
  if (validated_ == 0) {
    if (const std::string why = notTextBecause(bytes_); !why.empty()) {
      failWhole(why);
    }
  }
  const std::size_t end = std::min(text_.size(), validated_ + BytesPerCall);
  while (validated_ < end) {
    const std::size_t n = utf8SequenceAt(text_, validated_);
    if (n == 0) {
      // Not UTF-8: the whole file is read as Windows-1252, which every byte is, at up to
      // three bytes of UTF-8 each.
      const std::uint64_t needs = std::uint64_t{bytes_.size()} * 4;
      const std::uint64_t limit = memoryLimit_.value_or(availableMemoryBytes());
      if (needs > limit) {
        failWhole("ist zu groß für den Speicher: in Windows-1252 gelesen braucht sie bis zu " +
                  std::to_string((needs + (1 << 20) - 1) >> 20) + " MB, frei sind " +
                  std::to_string(limit >> 20) + " MB");
      }
      decoded_.reserve(text_.size() + text_.size() / 2);
      phase_ = Phase::Decoding;
      return false;
    }
    validated_ += n;
  }
  if (validated_ == text_.size()) {
    phase_ = Phase::Counting;
  }
  return false;
}

bool SystemLoader::decode() {
  const std::size_t end = std::min(text_.size(), decodedFrom_ + BytesPerCall);
  for (; decodedFrom_ < end; ++decodedFrom_) {
    appendWindows1252(decoded_, static_cast<unsigned char>(text_[decodedFrom_]));
  }
  if (decodedFrom_ == text_.size()) {
    bytes_ = std::move(decoded_);
    bytes_.shrink_to_fit();
    text_ = bytes_;
    phase_ = Phase::Counting;
  }
  return false;
}

void SystemLoader::countField(Shape& shape, std::size_t start,
                              const BlockReader::Field& field) const {
  ++shape.fieldsInRow;
  const std::string_view text = field.text;
  if (!text.empty()) {
    shape.lastFilledInRow = shape.fieldsInRow;
  }
  const NumberForm form = numberForm(text);
  // Read without a buffer, a quoted field is the view between its quotes.
  const bool quoted = text.data() != text_.data() + start;
  if (!quoted) {
    if (!shape.nulAt) {
      if (const std::size_t nul = text.find('\0'); nul != text.npos) {
        shape.nulAt = start + nul;
      }
    }
    if (suspicious(text, form)) {
      ++shape.suspicious;
    }
  }
  switch (form) {
    case NumberForm::None:
      return;
    case NumberForm::FullStop:
      ++shape.fullStopNumbers;
      break;
    case NumberForm::Comma:
      ++shape.commaNumbers;
      break;
    case NumberForm::Whole:
      break;
  }
  ++shape.numbers;
}

void SystemLoader::startCounting(std::int64_t fieldsPerRound) {
  const std::uint64_t limit = memoryLimit_.value_or(availableMemoryBytes());
  // The most rows r whose cells, r (r + 1) at CellCost, fit beside the file's text.
  if (limit > bytes_.size()) {
    const std::uint64_t room = (limit - bytes_.size()) / CellCost;
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(room)));
    while (r > 0 && r * (r + 1) > room) {
      --r;
    }
    while ((r + 1) * (r + 2) <= room) {
      ++r;
    }
    rowsInMemory_ = std::min<std::uint64_t>(r, INT32_MAX - 1);
  }
  for (const char separator : Separators) {
    Shape& shape = shapes_.emplace_back();
    shape.separator = separator;
    if (rowsInMemory_ == 0) {
      shape.firstRowBeyondMemoryAt = 0;
    }
    readers_.emplace_back(text_, separator);
  }
  try {
    counting_ = std::async(std::launch::async, [this, fieldsPerRound] {
      if (countingGate_) {
        countingGate_();
      }
      // In rounds, so that a loader that is dropped stops soon.
      while (!stopCounting_.load(std::memory_order_relaxed)) {
        if (countRound(fieldsPerRound)) {
          // Here too, since a fault's line is counted from the start of the file.
          choose();
          return;
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit, no address space for its stack): check() counts
    // a round per call itself.
    countingHere_ = true;
  }
}

bool SystemLoader::countRound(std::int64_t maxFields) {
  bool allDone = true;
  std::size_t slowest = text_.size();
  for (std::size_t k = 0; k < shapes_.size(); ++k) {
    Shape& shape = shapes_[k];
    BlockReader& reader = readers_[k];
    for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0 && !shape.done; --n) {
      const std::size_t start = reader.position();
      const auto field = reader.next(nullptr);
      if (!field) {
        shape.done = true;
        break;
      }
      countField(shape, start, *field);
      if (!field->endsRow) {
        continue;
      }
      ++shape.rows;
      if (shape.rows == 1) {
        shape.firstRowFields = shape.fieldsInRow;
      }
      if (shape.fieldsInRow == 1 && shape.lastFilledInRow == 0) {
        // An empty line: harmless at the end of the file, a row too short anywhere else.
        if (shape.emptyRowsAtEnd++ == 0) {
          shape.firstEmptyAt = shape.rowStart;
        }
      } else {
        if (shape.emptyRowsAtEnd > 0 && shape.fewestFields > 1) {
          shape.fewestFields = 1;
          shape.fewestFieldsAt = shape.firstEmptyAt;
        }
        shape.emptyRowsAtEnd = 0;
        if (shape.fieldsInRow < shape.fewestFields) {
          shape.fewestFields = shape.fieldsInRow;
          shape.fewestFieldsAt = shape.rowStart;
        }
        if (shape.lastFilledInRow > shape.mostFilled) {
          shape.mostFilled = shape.lastFilledInRow;
          shape.mostFilledAt = shape.rowStart;
        }
      }
      shape.fieldsInRow = 0;
      shape.lastFilledInRow = 0;
      shape.rowStart = reader.position();
      if (static_cast<std::uint64_t>(shape.rows) == rowsInMemory_) {
        shape.firstRowBeyondMemoryAt = shape.rowStart;
      }
    }
  }
  // Once every separator has read its first row, the one that divides it most is the one that
  // tells the file's fault should none read a system (choose()); any other that can no longer
  // read one counts no further.
  if (!reporter_ && std::all_of(shapes_.begin(), shapes_.end(),
                                [](const Shape& s) { return s.done || s.rows >= 1; })) {
    reporter_ = 0;
    for (std::size_t k = 1; k < shapes_.size(); ++k) {
      if (shapes_[k].firstRowFields > shapes_[*reporter_].firstRowFields) {
        reporter_ = k;
      }
    }
  }
  for (std::size_t k = 0; k < shapes_.size(); ++k) {
    Shape& shape = shapes_[k];
    if (reporter_ && k != *reporter_ && shape.readsNoSystem()) {
      shape.done = true;
    }
    allDone = allDone && shape.done;
    if (!shape.done) {
      slowest = std::min(slowest, readers_[k].position());
    }
  }
  countedTo_.store(slowest, std::memory_order_relaxed);
  return allDone;
}

void SystemLoader::choose() {
  if (text_.empty()) {
    failWhole("ist leer");
  }
  // Every separator sees the same lines; an empty line is one under each.
  if (shapes_[0].systemRows() == 0) {
    failWhole("enthält nur leere Zeilen");
  }
  const Shape* chosen = nullptr;
  for (const Shape& shape : shapes_) {
    if (!shape.fitsASystem()) {
      continue;
    }
    if (chosen == nullptr || shape.suspicious < chosen->suspicious ||
        (shape.suspicious == chosen->suspicious && shape.numbers > chosen->numbers)) {
      chosen = &shape;
    }
  }
  if (chosen == nullptr) {
    // The file holds no system under any separator: its fault is told as the separator of
    // its first row sees it, the one that divides that row most.
    chosen = &shapes_[0];
    for (const Shape& shape : shapes_) {
      if (shape.firstRowFields > chosen->firstRowFields) {
        chosen = &shape;
      }
    }
  }
  const Shape& shape = *chosen;
  separator_ = shape.separator;
  if (shape.nulAt) {
    fail(*shape.nulAt,
         "die Zeile enthält ein Nullbyte, die Datei ist keine CSV-Datei. " + SaveAsCsv);
  }
  const std::int64_t rows = shape.systemRows();
  const std::string needs =
      "; die Datei hat " + std::to_string(rows) + (rows == 1 ? " Zeile" : " Zeilen") +
      ", ein System aus " + std::to_string(rows) + (rows == 1 ? " Gleichung" : " Gleichungen") +
      " braucht " + fieldsText(rows + 1) + " je Zeile (die Koeffizienten und die rechte Seite)";
  if (shape.fewestFields < rows + 1) {
    fail(shape.fewestFieldsAt, "die Zeile hat " + fieldsText(shape.fewestFields) + needs);
  }
  if (shape.mostFilled > rows + 1) {
    fail(shape.mostFilledAt, "die Zeile hat " + fieldsText(shape.mostFilled) + needs);
  }
  if (static_cast<std::uint64_t>(rows) > rowsInMemory_) {
    const std::uint64_t limit = memoryLimit_.value_or(availableMemoryBytes());
    const auto cost =
        static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(rows + 1) * CellCost +
        bytes_.size();
    fail(shape.firstRowBeyondMemoryAt.value_or(0),
         "zu viele Zeilen für den Speicher: " + std::to_string(rows) +
             " Gleichungen brauchen etwa " + std::to_string((cost + (1 << 20) - 1) >> 20) +
             " MB, frei sind " + std::to_string(limit >> 20) + " MB");
  }
  // The numbers' decimal separator, where the file shows only one.
  const char form = shape.fullStopNumbers > 0 && shape.commaNumbers == 0   ? '.'
                    : shape.commaNumbers > 0 && shape.fullStopNumbers == 0 ? ','
                                                                           : decimalSeparator_;
  if (form != decimalSeparator_) {
    convertFrom_ = form;
  }
  equations_ = static_cast<std::int32_t>(rows);
}

bool SystemLoader::check(std::int64_t maxFields) {
  switch (phase_) {
    case Phase::Validating:
      return validate();
    case Phase::Decoding:
      return decode();
    case Phase::Counting:
      if (shapes_.empty()) {
        startCounting(maxFields);
        return false;
      }
      if (countingHere_) {
        if (!countRound(maxFields)) {
          return false;
        }
        choose();  // the file's fault, if any, leaves here
      } else {
        if (counting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
          return false;
        }
        counting_.get();  // the file's fault, if any, leaves here
      }
      shapes_.clear();
      readers_.clear();
      phase_ = Phase::Writing;
      return true;
    case Phase::Writing:
    case Phase::Done:
      break;
  }
  return true;
}

bool SystemLoader::write(TextTable& a, TextTable& b, DimensionSelector& selector,
                         std::int64_t maxFields) {
  if (phase_ == Phase::Done) {
    return true;
  }
  if (phase_ != Phase::Writing) {
    return false;
  }
  if (!selectorSet_) {
    selectorSet_ = true;
    selector.setText(decimalText(equations_));
    reader_.emplace(text_, separator_);
    return false;
  }
  const NumberForm converted = convertFrom_ == '.' ? NumberForm::FullStop : NumberForm::Comma;
  const TextTable::Batch batchA(a);
  const TextTable::Batch batchB(b);
  for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0; --n) {
    const auto field = reader_->next(&buffer_);
    if (!field || rowsWritten_ == equations_) {
      phase_ = Phase::Done;
      return true;
    }
    std::string text(field->text);
    if (convertFrom_ && numberForm(text) == converted) {
      std::replace(text.begin(), text.end(), *convertFrom_, decimalSeparator_);
    }
    const auto row = static_cast<std::int32_t>(rowsWritten_ + 1);
    if (colInRow_ < equations_) {
      a.setCell(static_cast<std::int32_t>(colInRow_ + 1), row, std::move(text));
    } else if (colInRow_ == equations_) {
      b.setCell(1, row, std::move(text));
    }
    ++colInRow_;
    if (field->endsRow) {
      ++rowsWritten_;
      colInRow_ = 0;
    }
  }
  if (rowsWritten_ == equations_) {
    phase_ = Phase::Done;
  }
  return phase_ == Phase::Done;
}

int SystemLoader::perMille() const {
  const auto part = [](double done, double all) { return all <= 0 ? 1.0 : done / all; };
  const auto size = static_cast<double>(text_.size());
  switch (phase_) {
    case Phase::Validating:
      return static_cast<int>(100 * part(static_cast<double>(validated_), size));
    case Phase::Decoding:
      return 100 + static_cast<int>(100 * part(static_cast<double>(decodedFrom_), size));
    case Phase::Counting:
      return 200 +
             static_cast<int>(
                 300 * part(static_cast<double>(countedTo_.load(std::memory_order_relaxed)), size));
    case Phase::Writing:
      return 500 + static_cast<int>(500 * part(static_cast<double>(rowsWritten_),
                                               static_cast<double>(equations_)));
    case Phase::Done:
      break;
  }
  return 1000;
}

// --- saving ----------------------------------------------------------------------------

SystemWriter::SystemWriter(const TextTable& a, const TextTable& b, std::int32_t n, FileType type)
    : a_(a), b_(b), n_(n), separator_(fieldSeparator(type)) {
  if (n < 1) {
    throw SystemFileError(withFullStop("Bei " + std::to_string(n) +
                                       " Gleichungen gibt es kein Gleichungssystem zum Speichern"));
  }
  // Every field costs a byte at least.
  const std::uint64_t fields = static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(n) + 1);
  if (fields > availableMemoryBytes() / 2) {
    throw SystemFileError("Ein System aus " + std::to_string(n) +
                          " Gleichungen ist zu groß zum Speichern: der Speicher reicht nicht.");
  }
}

void SystemWriter::appendText(std::string_view text, bool first) {
  bool special = false;
  bool comma = false;
  for (const char c : text) {
    if (QuotedTable[static_cast<unsigned char>(c)]) {
      comma = comma || c == ',';
      special = special || c != ',';
    }
  }
  // A number keeps its decimal comma unquoted where "," is no separator, as programs that
  // expect ";" write it. A first text that opens like a byte-order mark would be read as one
  // without quotes.
  bool quote = special || (comma && (separator_ != ';' || numberForm(text) == NumberForm::None)) ||
               (first && text.starts_with(ByteOrderMark));
  // Gnumeric's import takes the characters after the file's first closing quote up to the next
  // letter, digit or quote as the file's separator: a "-" or "." there ("2,5",-1) would become
  // part of it, and split the rest of the file wrongly.
  const auto plain = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  quote = quote || (afterFirstQuoted_ && !text.empty() && !plain(text[0]));
  if (quote) {
    appendField(text_, text, separator_, true);
  } else {
    text_ += text;
  }
  afterFirstQuoted_ = quote && !quotedYet_;
  quotedYet_ = quotedYet_ || quote;
}

bool SystemWriter::advance(std::int64_t maxRows) {
  for (std::int64_t k = std::max<std::int64_t>(maxRows, 1); k > 0 && rowsDone_ < n_; --k) {
    const std::int32_t row = ++rowsDone_;
    a_.forEachInRow(row, 1, n_, [&](std::int32_t col, std::string_view text) {
      if (col > 1) {
        text_ += separator_;
      }
      appendText(text, row == 1 && col == 1);
    });
    text_ += separator_;
    b_.forEachInRow(row, 1, 1,
                    [&](std::int32_t, std::string_view text) { appendText(text, false); });
    text_ += '\n';
    afterFirstQuoted_ = false;
  }
  return rowsDone_ == n_;
}

int SystemWriter::perMille() const {
  return n_ == 0 ? 1000 : static_cast<int>(std::int64_t{rowsDone_} * 1000 / n_);
}

}  // namespace gauss
