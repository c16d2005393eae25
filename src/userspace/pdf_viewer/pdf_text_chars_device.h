// A device the page's text passes through on its way to the engine's text
// extraction, so that every character it hands on is a whole one.
//
// A font's character map may give one glyph several UTF-16 units; the
// engine passes them on one by one, the first with the glyph and the rest
// marked as belonging to it. A high half followed by a low half of the same
// glyph is one character beyond the first plane and is joined here. Any
// other half (alone in its glyph's entry, or next to a half that another
// glyph gave) is no character and becomes U+FFFD, wherever the text came
// from (a character map, a glyph name, an annotation's appearance). Only
// the engine boundary (pdf_engine.cpp) creates it.
#pragma once

extern "C" {
typedef struct fz_context fz_context;
typedef struct fz_device fz_device;
}

// A device passing everything it is given on to `target` (not owned; it
// must outlive this device, and the caller closes and drops both), text
// with its characters made whole as above. May jump (MuPDF's error
// convention): call inside fz_try.
fz_device* text_chars_device_new(fz_context* ctx, fz_device* target);
