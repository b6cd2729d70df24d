// A contestant's name as the kit shows it: the name itself wherever it is text a person can
// read (UTF-8 without control characters; letters beyond ASCII and blanks inside are
// ordinary), and else, byte by byte, as printable() escapes it, so that no name can move a
// cursor or break a line. The console, the store's record, the JSON, the CSV, the page and
// the score report all show this one form.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

// True when `s` is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF)
// and holds no control character (U+0000..U+001F, U+007F..U+009F).
bool readable_utf8(const std::string& s);

// The name as it is when readable_utf8(), else printable(name).
std::string shown_name(const std::string& name);

// How many characters the shown name takes on a terminal, one a code point, for lining up
// columns (a wide East Asian letter takes two cells, and is counted one).
std::size_t shown_width(const std::string& shown);

// Text the kit made that may quote a name (a score report): the line ends stay, each
// readable UTF-8 character stays, every other byte as printable() has it.
std::string readable_lines(const std::string& text);

}  // namespace kit
