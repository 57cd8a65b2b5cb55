#include "solving/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "solving/memory.h"
#include "solving/number_text.h"

namespace gauss {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What a cell of a loaded system costs the tables beside its text: its place in the store's
// chunks and its 16-byte text (solving/tables.h), rounded up.
constexpr std::uint64_t CellCost = 40;

// Bytes validated per call of check(): some milliseconds.
constexpr std::size_t ValidatedPerCall = 1 << 20;

// The system's words for what went wrong, in German.
std::string reason(int error) {
  switch (error) {
    case ENOENT:
      return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM:
      return "keine Berechtigung";
    case EROFS:
      return "das Dateisystem ist schreibgeschützt";
    case ENOSPC:
    case EDQUOT:
      return "auf dem Datenträger ist kein Platz mehr";
    case EISDIR:
      return "das ist ein Ordner";
    case ENOTDIR:
      return "ein Teil des Pfads ist kein Ordner";
    case ENAMETOOLONG:
      return "der Name ist zu lang";
    case EFBIG:
      return "die Datei wird zu groß";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENOMEM:
      return "zu wenig Speicher";
    default:
      return "Systemfehler " + std::to_string(error);
  }
}

[[noreturn]] void failReading(const std::string& path, int error) {
  throw SystemFileError("Die Datei „" + path + "“ lässt sich nicht lesen: " + reason(error));
}

[[noreturn]] void failSaving(const std::string& path, int error) {
  throw SystemFileError("Die Datei „" + path + "“ lässt sich nicht speichern: " + reason(error));
}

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

// The separator of a file: a tab where the first row holds one outside quotes; otherwise the
// desktop's, or the other of ";" and "," where only that one stands in the first row (a row
// holds at least two fields, so the desktop's would read no row right).
char separatorOf(std::string_view text, char decimalSeparator) {
  bool quoted = false;
  bool tab = false;
  bool semicolon = false;
  bool comma = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    } else if (!quoted) {
      tab = tab || c == '\t';
      semicolon = semicolon || c == ';';
      comma = comma || c == ',';
    }
  }
  const char desktop = fieldSeparator(decimalSeparator);
  if (tab) {
    return '\t';
  }
  if (desktop == ';' ? !semicolon && comma : !comma && semicolon) {
    return desktop == ';' ? ',' : ';';
  }
  return desktop;
}

// Writes all of `bytes`; false with errno set on a fault.
bool writeAll(const FileCalls& calls, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

char fieldSeparator(char decimalSeparator) {
  return decimalSeparator == ',' ? ';' : ',';
}

const FileCalls& FileCalls::system() {
  static const FileCalls calls{
      [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
      [](int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); },
      [](int fd) { return ::fsync(fd); }};
  return calls;
}

std::string readFile(const std::string& path, const FileCalls& calls) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failReading(path, errno);
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failReading(path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    failReading(path, EISDIR);
  }
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > availableMemoryBytes()) {
    failReading(path, ENOMEM);
  }
  std::string bytes;
  bytes.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  // A file may grow while it is read, or tell no size (a pipe): read until its end.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = calls.read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      failReading(path, errno);
    }
    if (n == 0) {
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void saveFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  // A link is followed, so that the file it names is replaced and the link stays.
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    failSaving(path, EISDIR);
  }
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // A new, hidden file in the same folder, so that the rename stays on one file system.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = (slash == std::string::npos ? std::string() : folder) + "." + name + "." +
                std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      failSaving(path, errno);
    }
  }
  const auto fail = [&](int error) {
    if (fd >= 0) {
      ::close(fd);
    }
    ::unlink(temporary.c_str());
    failSaving(path, error);
  };
  if (exists) {
    // Best effort: a file of another owner keeps its mode only where we may set it.
    (void)::fchmod(fd, st.st_mode & 07777);
  }
  if (!writeAll(calls, fd, bytes)) {
    fail(errno);
  }
  if (calls.fsync(fd) != 0) {
    fail(errno);
  }
  // A network file system reports a full disk as late as here.
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    fail(errno);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    fail(errno);
  }
  // The rename itself on the disk; a folder that cannot be synced loses nothing of the file.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)calls.fsync(dir);
    ::close(dir);
  }
}

// --- loading ---------------------------------------------------------------------------

SystemLoader::SystemLoader(std::string path, std::string bytes, char decimalSeparator)
    : path_(std::move(path)), bytes_(std::move(bytes)), text_(bytes_) {
  if (text_.starts_with(ByteOrderMark)) {
    text_.remove_prefix(ByteOrderMark.size());
  }
  separator_ = separatorOf(text_, decimalSeparator);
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
  throw SystemFileError("Die Datei „" + path_ + "“, Zeile " + std::to_string(lineAt(offset)) +
                        ": " + what);
}

void SystemLoader::endRow() {
  ++rows_;
  if (fieldsInRow_ == 1 && lastFilledInRow_ == 0) {
    // An empty line: harmless at the end of the file, a row too short anywhere else.
    if (emptyRowsAtEnd_++ == 0) {
      firstEmptyAt_ = rowStart_;
    }
  } else {
    if (emptyRowsAtEnd_ > 0 && fewestFields_ > 1) {
      fewestFields_ = 1;
      fewestFieldsAt_ = firstEmptyAt_;
    }
    emptyRowsAtEnd_ = 0;
    if (fieldsInRow_ < fewestFields_) {
      fewestFields_ = fieldsInRow_;
      fewestFieldsAt_ = rowStart_;
    }
    if (lastFilledInRow_ > mostFilled_) {
      mostFilled_ = lastFilledInRow_;
      mostFilledAt_ = rowStart_;
    }
  }
  fieldsInRow_ = 0;
  lastFilledInRow_ = 0;
  rowStart_ = reader_->position();
}

bool SystemLoader::check(std::int64_t maxFields) {
  if (phase_ == Phase::Validating) {
    const std::size_t end = std::min(text_.size(), validated_ + ValidatedPerCall);
    while (validated_ < end) {
      if (text_[validated_] == '\0') {
        fail(validated_, "kein Text (ein Nullbyte)");
      }
      const std::size_t n = utf8SequenceAt(text_, validated_);
      if (n == 0) {
        fail(validated_, "kein Text in UTF-8");
      }
      validated_ += n;
    }
    if (validated_ < text_.size()) {
      return false;
    }
    phase_ = Phase::Counting;
    reader_.emplace(text_, separator_);
    return false;
  }
  if (phase_ != Phase::Counting) {
    return true;
  }
  bool counted = false;
  for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0; --n) {
    const auto field = reader_->next(nullptr);
    if (!field) {
      counted = true;
      break;
    }
    ++fieldsInRow_;
    if (!field->text.empty()) {
      lastFilledInRow_ = fieldsInRow_;
    }
    if (field->endsRow) {
      endRow();
    }
  }
  if (!counted) {
    return false;
  }
  // The whole file is counted.
  const std::int64_t rows = rows_ - emptyRowsAtEnd_;
  if (rows == 0) {
    fail(0, "kein Gleichungssystem, die Datei enthält keine Zeile");
  }
  const std::string needs = "; die Datei hat " + std::to_string(rows) +
                            (rows == 1 ? " Zeile" : " Zeilen") + ", ein System aus " +
                            std::to_string(rows) + (rows == 1 ? " Gleichung" : " Gleichungen") +
                            " braucht " + std::to_string(rows + 1) +
                            " Felder je Zeile (die Koeffizienten und die rechte Seite)";
  if (fewestFields_ < rows + 1) {
    fail(fewestFieldsAt_, "die Zeile hat " + std::to_string(fewestFields_) +
                              (fewestFields_ == 1 ? " Feld" : " Felder") + needs);
  }
  if (mostFilled_ > rows + 1) {
    fail(mostFilledAt_, "die Zeile hat " + std::to_string(mostFilled_) + " Felder" + needs);
  }
  const std::uint64_t limit = memoryLimit_.value_or(availableMemoryBytes());
  const auto cost = [&](std::uint64_t r) { return r * (r + 1) * CellCost; };
  if (rows >= INT32_MAX || cost(static_cast<std::uint64_t>(rows)) + bytes_.size() > limit) {
    // The first row that no longer fits, counted again from the start: this happens once.
    std::uint64_t fitting = 0;
    while (fitting < static_cast<std::uint64_t>(rows) &&
           cost(fitting + 1) + bytes_.size() <= limit) {
      ++fitting;
    }
    BlockReader again(text_, separator_);
    std::uint64_t row = 0;
    std::size_t at = 0;
    while (row < fitting) {
      const auto field = again.next(nullptr);
      if (!field) {
        break;
      }
      if (field->endsRow) {
        ++row;
        at = again.position();
      }
    }
    fail(at,
         "zu viele Zeilen für den Speicher: " + std::to_string(rows) +
             " Gleichungen brauchen etwa " +
             std::to_string(
                 (cost(static_cast<std::uint64_t>(rows)) + bytes_.size() + (1 << 20) - 1) >> 20) +
             " MB, frei sind " + std::to_string(limit >> 20) + " MB");
  }
  equations_ = static_cast<std::int32_t>(rows);
  phase_ = Phase::Writing;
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
  const TextTable::Batch batchA(a);
  const TextTable::Batch batchB(b);
  for (std::int64_t n = std::max<std::int64_t>(maxFields, 1); n > 0; --n) {
    const auto field = reader_->next(&buffer_);
    if (!field || rowsWritten_ == equations_) {
      phase_ = Phase::Done;
      return true;
    }
    const auto row = static_cast<std::int32_t>(rowsWritten_ + 1);
    if (colInRow_ < equations_) {
      a.setCell(static_cast<std::int32_t>(colInRow_ + 1), row, std::string(field->text));
    } else if (colInRow_ == equations_) {
      b.setCell(1, row, std::string(field->text));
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
  switch (phase_) {
    case Phase::Validating:
      return static_cast<int>(
          200 * part(static_cast<double>(validated_), static_cast<double>(text_.size())));
    case Phase::Counting:
      return 200 + static_cast<int>(300 * part(static_cast<double>(reader_->position()),
                                               static_cast<double>(text_.size())));
    case Phase::Writing:
      return 500 + static_cast<int>(500 * part(static_cast<double>(rowsWritten_),
                                               static_cast<double>(equations_)));
    case Phase::Done:
      break;
  }
  return 1000;
}

// --- saving ----------------------------------------------------------------------------

SystemWriter::SystemWriter(const TextTable& a, const TextTable& b, std::int32_t n,
                           char decimalSeparator)
    : a_(a), b_(b), n_(n), separator_(fieldSeparator(decimalSeparator)) {
  if (n < 1) {
    throw SystemFileError("Bei " + std::to_string(n) +
                          " Gleichungen gibt es kein Gleichungssystem zum Speichern");
  }
  // Every field costs a byte at least.
  const std::uint64_t fields = static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(n) + 1);
  if (fields > availableMemoryBytes() / 2) {
    throw SystemFileError("Ein System aus " + std::to_string(n) +
                          " Gleichungen ist zu groß zum Speichern: der Speicher reicht nicht");
  }
}

bool SystemWriter::step(std::int64_t maxRows) {
  for (std::int64_t k = std::max<std::int64_t>(maxRows, 1); k > 0 && rowsDone_ < n_; --k) {
    const std::int32_t row = ++rowsDone_;
    a_.forEachInRow(row, 1, n_, [&](std::int32_t col, std::string_view text) {
      if (col > 1) {
        text_ += separator_;
      }
      // A first text that opens like a byte-order mark would be read as one without quotes.
      appendField(text_, text, separator_, row == 1 && col == 1 && text.starts_with(ByteOrderMark));
    });
    text_ += separator_;
    b_.forEachInRow(row, 1, 1, [&](std::int32_t, std::string_view text) {
      appendField(text_, text, separator_);
    });
    text_ += '\n';
  }
  return rowsDone_ == n_;
}

int SystemWriter::perMille() const {
  return n_ == 0 ? 1000 : static_cast<int>(std::int64_t{rowsDone_} * 1000 / n_);
}

}  // namespace gauss
