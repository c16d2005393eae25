// The Terminal widget: its kind procedures, the per-row geometry cache it
// builds from the model's row cache, and the per-frame build that syncs
// changed screen rows under the model's mutex and turns them into geometry.
//
// Sections: registration and kind procedures, row geometry, frame build.
#pragma once

#include "vxui_terminal_record.h"
#include "vxui_widget_registry.h"

#include <cstddef>
#include <cstdint>

struct Fast_Terminal;
struct Row_Cache;
struct VX_App;
struct VXUI_Theme;
struct VXUI_Event;
struct Xcms_RGB16;
struct Geometry_Write_Cursor;

// ---- Registration and kind procedures ------------------------------------------

// Hands the widget tree the Terminal kind's full row.
void terminal_view_register_widget_kinds();
const Widget_Type_Entry& terminal_view_kind_row();

// Attaches (or, with nil, detaches) the model shown by the widget.
void terminal_view_attach(VXUI_Terminal* widget, Fast_Terminal* model);

// The font size, line scale and minimum height the cell size is derived from.
struct Terminal_Cell_Metrics {
    float font_size, line_scale, min_height, snap;
};
Terminal_Cell_Metrics terminal_cell_metrics(const VXUI_Theme* theme);
// The widget's cell size, measured once and kept while both are positive.
// `app` may be nil (no font table: the current map is used).
void terminal_compute_cell_size(VXUI_Terminal* widget, Font_Asset font, VX_App* app, const Terminal_Cell_Metrics& m,
                                float* cell_w, float* cell_h);
// Largest grid the widget fits to its layout: a tiny cell width must not
// turn into a model of millions of cells, and run fields are 16 bits wide.
inline constexpr int64_t TERMINAL_MAX_GRID = 4096;
// Fits rows and columns to the layout and resizes the model when the layout
// decides its size (declare step, before the build).
void terminal_size_handshake(VXUI_Terminal* widget, VX_App* app, const VXUI_Theme* theme, float width, float height);

bool terminal_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

// ---- Row geometry ----------------------------------------------------------------

// Packed terminal colour to display colour; `palette` (256 entries of the
// model parser's palette, or a copy of them) may be nil for the built-in table.
VXUI_Color terminal_packed_color_to_rgba(const Xcms_RGB16* palette, uint32_t color, VXUI_Color fallback);

struct Terminal_Row_Style {
    VXUI_Color default_bg, default_fg;
    Font_Asset regular, bold, italic, light;
    float cell_w, cell_h, baseline, font_size;
    const Xcms_RGB16* palette;  // the build pass's copy
    // The screen's underline colours (a copy, like the palette); a style's
    // index past them draws in the text's colour.
    const uint32_t* underline_colors = nullptr;
    size_t underline_color_count = 0;
};

void terminal_row_geom_reset(Terminal_Row_Geometry* row);
void terminal_row_geom_destroy(Terminal_Row_Geometry* row);
// Rebuilds one row from its row cache (nil: the row is reset and left
// invalid) at widget-local y.
void terminal_row_geom_prepare(Terminal_Row_Geometry* row, VXUI_Terminal* widget, const Row_Cache* cache,
                               const Terminal_Row_Style& style, float row_y, Widget_Geometry_Context* ctx);
// The font's slot among the slot's fonts (when it has any), else the
// declaration's; -1 when absent.
int64_t terminal_text_draw_font_slot(const Geometry_Slot* slot, const Geometry_Decl* decl, Font_Asset font);
// Copies the row into the widget's slot at the cursors and advances them by
// the row's declared counts, whether or not the data fit.
void terminal_row_geom_copy_to_slot(const Terminal_Row_Geometry* row, Geometry_Slot* slot, const Geometry_Decl* total,
                                    Terminal_Row_Geometry_Offsets* cursor);
void terminal_row_geom_offset_y(Terminal_Row_Geometry* row, float dy);
struct Scroll_Hint;
bool terminal_row_geom_apply_scroll(VXUI_Terminal* widget, const Scroll_Hint& hint, int64_t row_count, float cell_h);
void terminal_row_geom_mark_dirty_range(VXUI_Terminal* widget, const Scroll_Hint& hint, int64_t row_count);
bool terminal_glyph_cache_prepare_font(Terminal_Glyph_Font_Cache* face, Font_Asset font, VX_App* app, float size);
void terminal_glyph_cache_clear_font(Terminal_Glyph_Font_Cache* face);
uint64_t terminal_decl_hash(const Geometry_Decl& d);

// ---- Frame build -------------------------------------------------------------------

inline constexpr uint32_t TERMINAL_MODE_DECLARE = 1u;
inline constexpr uint32_t TERMINAL_MODE_WRITE = 2u;

// The widget's per-frame procedure behind both geometry steps.
void terminal_row_geom_build(Geometry_Decl* out, VXUI_Terminal* widget, const VXUI_Theme* theme, Geometry_Slot* slot,
                             Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode);
// The 16 base colours derived from a theme's palette: the theme's hues at a
// lightness where the pairs programs draw with stay readable; the fixed
// table of the terminal engine when the theme cannot give that.
void terminal_theme_base_colors(const VXUI_Theme* theme, VXUI_Color out[16]);
uint64_t terminal_theme_palette_hash(const VXUI_Theme* theme);
// The row cache row r of the view draws from: a history row while scrolled
// back, else the model's (nil beyond it).
const Row_Cache* terminal_view_row_cache(const VXUI_Terminal* widget, int64_t r);
void terminal_view_free_history(VXUI_Terminal* widget);
