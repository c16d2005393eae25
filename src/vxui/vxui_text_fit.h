// A text made to fit its box: a text wider than the box keeps the longest
// start that fits together with an ellipsis, so a cut text never reads as a
// shorter, different one ("234.9" for "234.95", "ctl" for "ctlsleep").
#pragma once

#include "vxui_types.h"

#include <string>
#include <string_view>

inline constexpr std::string_view VXUI_ELLIPSIS = "\xE2\x80\xA6";  // U+2026

// `text` itself when it fits `width` in `font` at `font_size`; otherwise its
// longest start (whole code points, trailing blanks dropped) followed by
// the ellipsis, held in `scratch`. When not even the ellipsis fits, the
// ellipsis alone.
std::string_view vxui_fit_text(std::string_view text, VXUI_Font_Type font, float font_size, float width,
                               std::string* scratch);
