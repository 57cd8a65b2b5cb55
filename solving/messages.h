// Rules for what the window shows around an error, kept out of the widgets:
//
//   withFullStop("'' ist kein gültiger Gleitkommawert") -> "'' ist kein gültiger Gleitkommawert."
//   withFullStop("keine Lösung!")                       -> "keine Lösung!"
//   applicationTitle("/usr/bin/LINSOLVE.EXE")           -> "Linsolve"
#pragma once

#include <string>
#include <string_view>

namespace gauss {

// Appends "." when the message is not empty and its last byte is greater than "." (unsigned
// byte order: letters, digits, UTF-8 bytes 128..255, "/", ":", "?"); else unchanged.
std::string withFullStop(std::string_view message);

// The part after the last "/", cut before its first ".", every character but the first in
// lower case (ASCII and the UTF-8 encoded Latin letters; the first is kept as it is).
std::string applicationTitle(std::string_view executablePath);

}  // namespace gauss
