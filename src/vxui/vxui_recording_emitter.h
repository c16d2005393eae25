// A shape emitter that draws nothing and remembers everything: every shape
// counted in declare mode and every shape written in write mode, with its
// widget-local rectangle, colours and kind. Tests compare the two lists (a
// kind must declare exactly what it writes) and look at single shapes; the
// dump tool prints the written list.
#pragma once

#include "vxui_shape_emitter.h"

#include <string>
#include <string_view>
#include <vector>

enum class VXUI_Shape_Kind : uint8_t {
    Filled_Rect, Rect_Stroke, Gradient_Vertical, Gradient_Horizontal, Circle, Circle_Stroke, Polyline, Text, Image,
};

const char* vxui_shape_kind_name(VXUI_Shape_Kind kind);

struct VXUI_Recorded_Shape {
    VXUI_Shape_Kind kind = VXUI_Shape_Kind::Filled_Rect;
    VXUI_Rect rect;          // circles: the bounding square; text: x, baseline, width, 0
    VXUI_Color color;        // gradients: the first colour; images: the tint
    VXUI_Color color2;       // gradients: the second colour
    float radius = 0;        // corner or circle radius
    float line_width = 0;    // strokes
    std::string text;        // text runs
    VXUI_Font_Type font = VXUI_Font_Type::Body;
    float font_size = 0, letter_spacing = 0, opacity = 0;
    VXUI_Text_Clip clip;
    std::vector<VXUI_Point> points;  // polylines
};

bool operator==(const VXUI_Recorded_Shape& a, const VXUI_Recorded_Shape& b);

struct VXUI_Recording_Emitter {
    VXUI_Shape_Emitter table;  // install with vxui_shape_emitter_set(&rec.table)
    std::vector<VXUI_Recorded_Shape> declared;
    std::vector<VXUI_Recorded_Shape> written;
    // Whether the background fill takes the simple-rectangle path.
    bool simple_rects = false;
};

// Fills the table. In declare mode every fill (rectangle, gradient, disc)
// counts 4 vertices, 6 indices and one curve and band texel, or one simple
// rectangle for a plain rectangle when `simple_rects` is set; every stroke
// 4 vertices, 6 indices and one texel; a text run 4 vertices and 6 indices
// per character under its font asset. So the Geometry_Decl a kind returns is
// non-empty exactly when something is drawn. Write mode records only into a
// valid slot.
void vxui_recording_emitter_init(VXUI_Recording_Emitter* rec);
void vxui_recording_emitter_clear(VXUI_Recording_Emitter* rec);

// One line per shape, for the dump tool and test failure messages. A text
// is quoted by vxui_quoted_text, so the line holds no NUL or line break.
std::string vxui_recorded_shape_format(const VXUI_Recorded_Shape& shape);

// `s` in double quotes, with `"` and `\` escaped by a backslash, line
// feed, carriage return and tab as \n, \r and \t, and every other control
// byte (NUL included) as \xHH.
std::string vxui_quoted_text(std::string_view s);
