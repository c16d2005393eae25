/*
 * Records text runs in a list kept in the geometry store, each labelled with the widget, group,
 * row and column set most recently. The labels persist in the list until they are set again, so a
 * producer has to set them before its text is added. Setting them does nothing while the list is
 * off, and adding accepts a null list, so callers need no test of their own.
 */
#include "debug_draw.h"

#include "shape_writers.h"
#include "text_geometry.h"
#include "vxui_widget_registry.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <algorithm>

namespace {

// The kind whose type name the producer gave; the entry's default kind for
// a name that is none.
VXUI_WidgetKind kind_named(std::string_view name) {
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k)
        if (vxui_widget_type_name(VXUI_WidgetKind(k)) == name) return VXUI_WidgetKind(k);
    return VXUI_WidgetKind::Button;
}

}  // namespace

Debug_Draw_List* debug_draw_list_of(const Widget_Geometry_Context* ctx) {
    if (ctx == nullptr || ctx->state == nullptr || ctx->state->vxui_state == nullptr) return nullptr;
    Debug_Draw_List* list = &ctx->state->vxui_state->geometry_store.debug_draws;
    return list->enabled ? list : nullptr;
}

void debug_draw_set_context(const Widget_Geometry_Context* ctx, std::string_view widget, Debug_Draw_Group_Type group,
                            int64_t row, int64_t col) {
    Debug_Draw_List* list = debug_draw_list_of(ctx);
    if (list == nullptr) return;
    list->current_widget.assign(widget);
    list->current_group = group;
    list->current_row = row;
    list->current_col = col;
}

// The widget name stays as debug_draw_set_context left it.
void debug_draw_set_group(const Widget_Geometry_Context* ctx, Debug_Draw_Group_Type group, int64_t row, int64_t col) {
    Debug_Draw_List* list = debug_draw_list_of(ctx);
    if (list == nullptr) return;
    list->current_group = group;
    list->current_row = row;
    list->current_col = col;
}

void debug_draw_add_text(Debug_Draw_List* list, std::string_view text, float x, float baseline, float font_size,
                         const Geometry_Text_Clip& clip, const Text_Clip& kit_clip, uint32_t color) {
    if (list == nullptr) return;
    if (list->count >= DEBUG_DRAW_CAPACITY) {
        list->overflow = true;
        return;
    }
    // Entries are reused frame after frame: the list is emptied by its
    // count, so the strings keep their storage.
    if (int64_t(list->entries.size()) <= list->count) list->entries.resize(size_t(list->count) + 1);
    // The entry may still hold an earlier frame's run, so every field must be written below,
    // including zeros for absent clips.
    Debug_Draw_Entry& e = list->entries[size_t(list->count++)];
    e.draw_type = Debug_Draw_Type::Text;
    e.group_type = list->current_group;
    e.group_index = list->current_row;
    e.col_index = list->current_col;
    e.widget_index = -1;
    e.widget_kind = kind_named(list->current_widget);
    e.widget_id.clear();
    e.x = x;
    // An estimate from the font size: baseline 100 and size 20 give a box from 80 to 110. The
    // width is not measured and stays 0.
    e.y = baseline - font_size;
    e.w = 0;
    e.h = 1.5f * font_size;
    e.has_clip = clip.enabled;
    e.clip_left = clip.enabled ? clip.left : 0;
    e.clip_right = clip.enabled ? clip.right : 0;
    e.clip_top = clip.enabled ? clip.top : 0;
    e.clip_bottom = clip.enabled ? clip.bottom : 0;
    // Keeps at most 32 bytes, which can cut a multi-byte character in two.
    e.text.assign(text.substr(0, std::min<size_t>(text.size(), 32)));
    e.text_baseline_y = baseline;
    e.font_size = font_size;
    e.slug_clip_left = kit_clip.present ? kit_clip.left : 0;
    e.slug_clip_right = kit_clip.present ? kit_clip.right : 0;
    e.slug_clip_top = kit_clip.present ? kit_clip.top : 0;
    e.slug_clip_bottom = kit_clip.present ? kit_clip.bottom : 0;
    // The lowest byte becomes color[0]: 0xFF000080 gives about 0.5 there and 1.0 in color[3].
    for (int i = 0; i < 4; ++i) e.color[i] = float((color >> (8 * i)) & 0xFF) / 255.0f;
}
