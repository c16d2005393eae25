// Names taken from the system (process names, file names) may hold any
// byte but NUL. Drawn as they come, a newline splits a row in two and an
// escape or a stray byte shows as a box or nothing; they are shown the way
// ps shows them instead.
#pragma once

#include <string>
#include <string_view>

// True when the text holds a C0 control, DEL, a C1 control (U+0080-U+009F)
// or a byte that is not part of a well-formed UTF-8 sequence.
bool shown_text_needs_marks(std::string_view text);
// The text with each of those replaced by one "?": one per control
// character, one per stray byte; every other character is kept as it is.
std::string shown_text_marked(std::string_view text);
