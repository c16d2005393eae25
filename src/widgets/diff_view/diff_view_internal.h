// Helpers shared by the two diff kinds' files.
#pragma once

#include "diff_view.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <string>

namespace diff_view {

// Baseline of a row whose top is at y.
inline float row_baseline(float y, float line_height, float font_size) {
    return y + (line_height - font_size) * 0.5f + 0.75f * font_size;
}

// A fill cut to [0, right) horizontally and [0, bottom) vertically, so no
// part of a row or mark lands outside the widget.
inline void clipped_fill(const Kind_Draw& d, VXUI_Color c, float x, float y, float w, float h, float right,
                         float bottom, float radius = 0) {
    const float x1 = std::min(x + w, right), y1 = std::min(y + h, bottom);
    const float x0 = std::max(x, 0.0f), y0 = std::max(y, 0.0f);
    if (x1 <= x0 || y1 <= y0) return;
    kind_fill(d, c, x0, y0, x1 - x0, y1 - y0, radius);
}

// A text run in the widget's font role at `size`, kept inside [x0, x1)
// and above `bottom`: the last row, partly below the widget, is cut at its
// edge instead of drawing into the widget under it.
inline void clipped_text(const Kind_Draw& d, std::string_view text, VXUI_Font_Type font, float size, float x,
                         float baseline, VXUI_Color color, float x0, float x1, float bottom) {
    if (text.empty() || x >= x1) return;
    VXUI_Text_Run run;
    run.text = text;
    run.font = font;
    run.font_size = size;
    run.x = x;
    run.baseline = baseline;
    run.color = vxui_color_pack(color);
    run.clip = {x0, x1, 0, bottom, true};
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
}

// The part of a line that can show between x and x1: a long line (a
// minified file, say) would otherwise cost glyphs for every character on
// every frame. Cut generously from the advance of a narrow character, at a
// character boundary; nothing is cut when that advance is unknown.
inline std::string_view visible_prefix(std::string_view text, float x, float x1, float narrow_advance) {
    if (!(narrow_advance > 0) || x1 <= x) return text;
    const double limit = std::ceil((x1 - x) / narrow_advance) * 2 + 8;
    if (double(text.size()) <= limit) return text;  // a character is at least one byte
    size_t i = 0;
    for (double chars = 0; i < text.size() && chars < limit; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// Digits the gutter must hold for the model's line numbers: at least five,
// as many as "%4d" of the largest number prints.
inline int32_t gutter_digits_for(const Diff_Data_Model& model) {
    int32_t digits = 1;
    for (int64_t n = model.line_index.max_line_number; n >= 10; n /= 10) ++digits;
    return std::max(digits, 5);
}

// Sizes a computed gutter for the model's widest line number, per_number
// numbers side by side; a gutter set by markup stays as it is.
inline void fit_gutter(float* gutter_width, int32_t* gutter_digits, const Diff_Data_Model& model,
                       VXUI_Font_Type font, float size, float per_number) {
    const int32_t digits = gutter_digits_for(model);
    if (*gutter_width > 0 && (*gutter_digits == 0 || *gutter_digits == digits)) return;
    const std::string nines(static_cast<size_t>(digits), '9');
    *gutter_width = per_number * vxui_measure_text(nines, font, size, 0).width + 8;
    *gutter_digits = digits;
}

// "%4d" of a line number into a small buffer.
struct Line_Number_Text {
    char text[24];
    int length;
    explicit Line_Number_Text(int64_t n) {
        length = std::snprintf(text, sizeof text, "%4lld", static_cast<long long>(n));
        if (length < 0) length = 0;
        if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    }
    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

inline const VXUI_MouseEvent* mouse_of(const VXUI_Event* e) { return reinterpret_cast<const VXUI_MouseEvent*>(e); }
inline const VXUI_KeyEvent* key_of(const VXUI_Event* e) { return reinterpret_cast<const VXUI_KeyEvent*>(e); }

// The "%4d" gutter and the row colours read the diff style of the theme.
inline VXUI_Color line_bg(const VXUI_Diff_Style& s, Diff_Line_Type t) {
    return t == Diff_Line_Type::Addition ? s.addition_bg : t == Diff_Line_Type::Deletion ? s.deletion_bg : VXUI_Color{};
}

}  // namespace diff_view
