// Rules for what the window shows around an error, kept out of the widgets:
//
//   withFullStop("'' ist kein gültiger Gleitkommawert") -> "'' ist kein gültiger Gleitkommawert."
//   withFullStop("keine Lösung!")                       -> "keine Lösung!"
//   applicationTitle("/usr/bin/LINSOLVE.EXE")           -> "Linsolve"
//   quotedStart(std::string(300, 'x'))                 -> 79 times "x", then "…"
//   fileMessage("/a.csv", 2, "die Zeile hat 2 Felder")  -> "Die Datei „/a.csv“, Zeile 2: die Zeile
//                                                          hat 2 Felder."
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gauss {

// A message names a cell's text in a box that must fit the screen and appear at once, whatever
// the cell holds (a 50 MB paste): so much of the text as a line of the box holds.
inline constexpr std::size_t MaxQuotedCharacters = 80;

// The text as a message quotes it: unchanged when it has at most MaxQuotedCharacters
// characters and no line break (LF or CR); otherwise its start, up to the first line break
// and at most MaxQuotedCharacters - 1 characters, followed by "…". Cut at a character, never
// inside a UTF-8 sequence (so never inside what Qt holds as a surrogate pair); only the bytes
// it keeps are read, so a 50 MB text costs what an 80-character one does.
//
//   quotedStart("1.5")        -> "1.5"
//   quotedStart("12\n34")     -> "12…"
std::string quotedStart(std::string_view text);

// Appends "." when the message is not empty and its last byte is greater than "." (unsigned
// byte order: letters, digits, UTF-8 bytes 128..255, "/", ":", "?"); else unchanged.
std::string withFullStop(std::string_view message);

// What a file's message says: the file, the line where the fault is one of a line, what is
// wrong, and a full stop at the end whatever `what` ends with (a closing parenthesis too),
// unless it ends with one already.
//
//   fileMessage("/a.csv", std::nullopt, "ist leer")  -> "Die Datei „/a.csv“ ist leer."
std::string fileMessage(std::string_view path, std::optional<std::int64_t> line,
                        std::string_view what);

// The part after the last "/", cut before its first ".", every character but the first in
// lower case (ASCII and the UTF-8 encoded Latin letters; the first is kept as it is).
std::string applicationTitle(std::string_view executablePath);

}  // namespace gauss
