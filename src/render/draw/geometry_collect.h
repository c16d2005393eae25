// Per-frame geometry collection: for every visible widget, either draw its
// cached geometry again (same size, clean flags) or declare and write it
// anew into its persistent buffer ranges and atlas regions, then register
// one producer per widget with a slot over that geometry. Overlay fills,
// strokes and texts follow as producers of their own (overlay caches).
#pragma once

#include <cstdint>

struct Atlas_Item;
struct Geometry_Cache_Entry;
struct Geometry_Store;
struct Tile_Registry;
struct VXUI_State;
struct VXUI_Theme;
struct VXUI_WidgetBase;
struct Overlay_State;
struct VX_App;
struct Widget_Geometry_Context;
struct Widget_Texture_Usage;

// The writing context of one owner of geometry: a widget's index, or -1 for
// the overlay. Both draw into the application's shared atlases and pool.
Widget_Geometry_Context geometry_context_for(VX_App* app, int64_t owner);

// Gives back the entry's ranges (when valid) and, with a context, its atlas
// regions: the fill regions to the context's atlases, the stroke region to
// the stroke atlas of the context's application; then zeroes the entry.
void geometry_cache_entry_release(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                  const Widget_Geometry_Context* context);

// Installs the renderer's shape emitter for the duration of the call. The
// application (its atlases, workspace, grow-pending flags) is required;
// the overlay state may be nil (no overlay producers then). `bases`, when
// given, holds each handle's record as the pool is now (one per handle) and
// spares the look-ups until a widget's geometry is rebuilt.
void geometry_store_collect_and_update_cached(Geometry_Store* store, Tile_Registry* tiles, VXUI_State* state,
                                              const VXUI_Theme* theme, Overlay_State* overlay, VX_App* app,
                                              VXUI_WidgetBase* const* bases = nullptr);

// A Grid draws rows of heights its custom cells measure, which no dirty
// flag follows: before its cache is trusted the collection asks the grid
// library (which installs the procedure when it registers its kind) to
// measure its visible rows again. `changed` bypasses the cache for the
// frame; `measurable` (the grid has custom heights at all) keeps the next
// frame from repeating this walk without asking again.
struct Grid_Row_Height_Check {
    bool changed = false;
    bool measurable = false;
};
using Grid_Row_Height_Proc = Grid_Row_Height_Check (*)(VXUI_State* state, VXUI_WidgetBase* grid);
void geometry_collect_set_grid_row_height_proc(Grid_Row_Height_Proc proc);

// Adds what the regions hold to a usage record: the fill pair only when
// both are given (8 and 4 bytes a texel), the stroke region (16 bytes).
void geometry_texture_usage_add(Widget_Texture_Usage* usage, const Atlas_Item* curve, const Atlas_Item* band,
                                const Atlas_Item* stroke);

// The three overlay steps, run by the collection after the last widget.
void overlay_build_fill_producer(Geometry_Store* store, Overlay_State* overlay, VX_App* app);
void overlay_collect_and_update_text_caches(Geometry_Store* store, Overlay_State* overlay, VX_App* app);
