// Code page 437, the character set of the DOS screen, and its Unicode form.
#pragma once

#include <string>

/// The Unicode character that a CP437 byte shows on the screen.
char32_t cp437_to_unicode(unsigned char c);

/// Appends one character (below U+10000) as UTF-8.
void append_utf8(std::string* out, char32_t u);

/// Every byte of `text` as the UTF-8 of the character it shows.
std::string cp437_to_utf8(const std::string& text);

/// UTF-8 text (ASCII and the CP437 characters above 127, such as the box
/// lines) in CP437; a character that CP437 lacks becomes "?".
std::string cp437_from_utf8(const char* text);
