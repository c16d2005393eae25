// Whole characters for the engine's text extraction.
//
// A font's character map may give one glyph several UTF-16 units; the
// engine passes them on one by one, the first with the glyph and the rest
// marked as belonging to it. A high half followed by a low half of the same
// glyph is one character beyond the first plane and is joined here. Any
// other half (alone in its glyph's entry, or next to a half that another
// glyph gave) is no character and becomes U+FFFD, wherever the text came
// from (a character map, a glyph name, an annotation's appearance). Only
// the engine boundary (pdf_engine.cpp) uses it.
#pragma once

extern "C" {
typedef struct fz_device fz_device;
}

// Makes the text-extraction device `dev` take every text it is given with
// its characters made whole as above: its own text procedures are put
// behind ones that do that first. Everything else it is given reaches it
// unchanged.
void text_chars_make_whole(fz_device* dev);
