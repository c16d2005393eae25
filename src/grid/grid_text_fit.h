// A cell text made to fit its box: a text wider than the box keeps the
// longest start that fits together with an ellipsis, so a cut value never
// reads as a shorter, different value ("234.9" for "234.95").
#pragma once

#include "vxui_types.h"

#include <string>
#include <string_view>

#include "vxui_text_fit.h"

inline constexpr std::string_view GRID_ELLIPSIS = VXUI_ELLIPSIS;

// `text` itself when it fits `width` in `font`; otherwise its longest start
// (whole code points, trailing blanks dropped) followed by the ellipsis,
// held in `scratch`. When not even the ellipsis fits, the ellipsis alone.
std::string_view grid_fit_text(std::string_view text, VXUI_Font_Type font, float width, std::string* scratch);

// The horizontal padding a cell or header of width `w` keeps, `reserve`
// being what its icons take: `pad`, or less (not below 2) when that would
// leave no room for the ellipsis, so a narrowed column still shows its texts
// cut rather than nothing or a clipped ellipsis.
float grid_fit_padding(float w, float pad, float reserve, VXUI_Font_Type font);
