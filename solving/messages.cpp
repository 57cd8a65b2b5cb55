#include "solving/messages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gauss {

namespace {

// The lower-case letter of an upper-case Latin letter of U+0000..U+017F; any other code point
// is returned unchanged. Covers the letters a German desktop's file names can carry.
char32_t toLowerLatin(char32_t c) {
  if (c >= U'A' && c <= U'Z') {
    return c + 32;
  }
  // À..Þ without the multiplication sign ×.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
    return c + 32;
  }
  if (c == 0x130) {  // İ
    return U'i';
  }
  if (c == 0x178) {  // Ÿ
    return 0xFF;
  }
  // Latin Extended-A pairs its letters upper/lower, on even code points up to U+0137 and from
  // U+014A to U+0177, on odd ones in U+0139..U+0148 and U+0179..U+017E.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return c % 2 == 0 ? c + 1 : c;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return c % 2 == 1 ? c + 1 : c;
  }
  return c;
}

// One UTF-8 encoded code point starting at `text[i]`; `length` is 0 when the bytes there are
// not a well-formed two-byte sequence or ASCII (those bytes are then copied unchanged).
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0 && lead >= 0xC2 && i + 1 < text.size()) {
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if ((trail & 0xC0) == 0x80) {
      length = 2;
      return (char32_t{lead & 0x1Fu} << 6) | (trail & 0x3Fu);
    }
  }
  length = 0;
  return 0;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string quotedStart(std::string_view text) {
  // `cut` is where the kept start ends: the start of the last character that still fits, in
  // case the text turns out too long.
  std::size_t characters = 0;
  std::size_t cut = 0;
  std::size_t trailing = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r') {
      return std::string(text.substr(0, characters < MaxQuotedCharacters ? i : cut)) + "…";
    }
    // A continuation byte belongs to the character before it, at most three to one character
    // (malformed text cannot make one character of the whole cell).
    if ((byte & 0xC0) == 0x80 && characters > 0 && trailing < 3) {
      ++trailing;
      continue;
    }
    trailing = 0;
    ++characters;
    if (characters == MaxQuotedCharacters) {
      cut = i;
    } else if (characters > MaxQuotedCharacters) {
      return std::string(text.substr(0, cut)) + "…";
    }
  }
  return std::string(text);
}

std::string withFullStop(std::string_view message) {
  std::string result(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    result += '.';
  }
  return result;
}

std::string fileMessage(std::string_view path, std::optional<std::int64_t> line,
                        std::string_view what) {
  std::string message = "Die Datei „";
  message += path;
  message += "“";
  if (line) {
    message += ", Zeile " + std::to_string(*line) + ": ";
  } else {
    message += ' ';
  }
  message += what;
  if (!message.ends_with('.')) {
    message += '.';
  }
  return message;
}

std::string applicationTitle(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const auto dot = name.find('.'); dot != std::string_view::npos) {
    name = name.substr(0, dot);
  }

  std::string title;
  title.reserve(name.size());
  bool first = true;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 0;
    const char32_t c = decodeAt(name, i, length);
    if (length == 0) {
      // Not a code point we know how to case: the byte stays as it is.
      title += name[i];
      ++i;
    } else {
      appendUtf8(title, first ? c : toLowerLatin(c));
      i += length;
    }
    first = false;
  }
  return title;
}

}  // namespace gauss
