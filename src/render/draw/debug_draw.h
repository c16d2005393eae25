// The debug draw list of the UI state on screen: while it is enabled, the
// text emitter records every run it draws (at most DEBUG_DRAW_CAPACITY per
// frame) under the widget, group, row and column its producer has set, so a
// misplaced label can be traced to the cell that drew it.
#pragma once

#include "geometry_store.h"

#include <string_view>

struct Geometry_Text_Clip;
struct Text_Clip;

// The list reached through the context's application, when it is enabled;
// nullptr otherwise.
Debug_Draw_List* debug_draw_list_of(const Widget_Geometry_Context* ctx);

// Names what the following entries belong to; does nothing while the list
// is off.
void debug_draw_set_context(const Widget_Geometry_Context* ctx, std::string_view widget, Debug_Draw_Group_Type group,
                            int64_t row, int64_t col);
void debug_draw_set_group(const Widget_Geometry_Context* ctx, Debug_Draw_Group_Type group, int64_t row, int64_t col);

// One text run: its box from the baseline and size, the caller's clip and
// the clip handed to the glyph kit. A full list sets its overflow flag.
void debug_draw_add_text(Debug_Draw_List* list, std::string_view text, float x, float baseline, float font_size,
                         const Geometry_Text_Clip& clip, const Text_Clip& kit_clip, uint32_t color);
