// The layout pass: flattens the widget tree into compact slots once per shape
// change, then every frame measures bottom-up, derives container policies,
// places children top-down (flex-like boxes, stacking elsewhere), writes the
// rectangles back into the widgets and applies the positioning modes.
//
// Sections:
//   records     size policy, slot, levels, mapping, scratch, cache
//   pass        vxui_compute_layout and its steps
//   life cycle  cache creation and teardown
#pragma once

#include "vxui_widget_registry.h"

#include <cstdint>
#include <vector>

struct VXUI_Tree;
struct VXUI_State;

// ============================================================================
// records
// ============================================================================

// Bit numbers of VXUI_Layout_Slot::flags.
enum class Layout_Flag : uint8_t {
    Hidden = 0, Is_HBox = 1, Is_VBox = 2, Is_Panel = 3,
    Has_Explicit_Width = 4, Has_Explicit_Height = 5, Width_Is_Pct = 6, Height_Is_Pct = 7,
};

inline constexpr uint16_t VXUI_SLOT_NONE = 0xFFFF;
// Links are 16 bits with 0xFFFF as "none": at most this many slots.
inline constexpr int32_t VXUI_LAYOUT_MAX_SLOTS = 0xFFFF;

struct VXUI_Layout_Slot {
    uint16_t parent;        // VXUI_SLOT_NONE for the root
    uint16_t first_child;   // VXUI_SLOT_NONE when none
    uint16_t next_sibling;  // VXUI_SLOT_NONE at the end
    uint16_t child_count;   // children of the handle, hidden ones included
    uint16_t depth;
    int16_t hint_w, hint_h;  // measured size; explicit size or percentage with the explicit flags
    int16_t max_w, max_h;    // 0 or less: no limit
    int16_t min_w, min_h;    // 0 or less: none; a minimum wins over a maximum
    VXUI_Size_Policy h_policy, v_policy;
    uint8_t flags;  // bits of Layout_Flag
    uint8_t stretch;
    uint8_t align_self;  // VXUI_AlignSelf
    uint8_t policy_idx;
    int16_t spacing;
    int16_t padding_top, padding_right, padding_bottom, padding_left;  // border included
    int16_t margin_top, margin_right, margin_bottom, margin_left;
    int16_t x, y, w, h;  // placed rectangle, absolute, logical units
};

struct VXUI_Level_Info {
    uint32_t start;  // slots of all smaller depths
    uint32_t count;  // slots of this depth
};

// The three arrays are indexed directly and longer than needed.
struct VXUI_Layout_Mapping {
    std::vector<VXUI_UIIndex> slot_to_widget;              // -1 for none
    std::vector<uint16_t> widget_to_slot;                  // VXUI_SLOT_NONE for none
    std::vector<VXUI_Render_Layer> slot_effective_layer;   // filled by the tile rebuild
};

// Scratch for the children of one box; all arrays share one length.
struct VXUI_Layout_Arrays {
    int32_t length = 0;
    std::vector<int32_t> hints, maxs, stretches;
    std::vector<uint8_t> policies;
    std::vector<uint8_t> hidden;
    std::vector<int32_t> margin_before, margin_after, cross_hints;
    std::vector<uint8_t> cross_policies;
    std::vector<int32_t> prefix_hint, prefix_stretch;
    // 64-bit so that sums over many children cannot wrap before they are
    // clamped into the 16-bit slot rectangle.
    std::vector<int64_t> sizes, positions, cross_sizes;
};

// A widget waiting on the flattening walk for its slot.
struct VXUI_Flatten_Item {
    VXUI_UIIndex widget;
    uint16_t parent_slot;
    uint16_t depth;
};

struct VXUI_Layout_Cache {
    std::vector<VXUI_Layout_Slot> slots;  // depth-first pre-order; slot 0 is the root
    std::vector<VXUI_Level_Info> levels;  // max_depth + 1 entries
    // Slot indices grouped by depth (levels[d] is a range of it), so the
    // per-depth steps visit a contiguous range instead of scanning all slots.
    std::vector<uint16_t> level_order;
    VXUI_Layout_Arrays arrays;
    VXUI_Layout_Mapping mapping;
    // Per-frame scratch: each slot's widget record (valid during one pass;
    // records do not move while the layout runs) and the slots whose widget
    // has a positioning mode.
    std::vector<VXUI_WidgetBase*> slot_bases;
    std::vector<uint16_t> positioned;
    // Flattening scratch kept across shapes so a rebuild does not allocate
    // and grow its buffers again: the explicit walk stack and, per slot, the
    // latest linked child.
    std::vector<VXUI_Flatten_Item> flatten_stack;
    std::vector<uint16_t> flatten_last_child;
    uint16_t max_depth = 0;
    bool dirty = true;
    // The viewport the slots were last measured and placed for. Measuring
    // and placing read nothing but the slots and this size, so while no
    // flattening and no preferred size changed a slot, the previous pass's
    // slot rectangles are the ones those steps would produce again.
    bool placed = false;
    int32_t placed_width = 0, placed_height = 0;
    bool overflow_reported = false;  // the slot limit was met and logged for this shape
    // Changes (to a value no cache of the process had before) whenever the
    // slots or the mapping may have changed: a flattening, or a measuring
    // and placing. Whoever derived something from the slots can tell by it
    // whether that still holds. 0 before the first pass.
    uint64_t revision = 0;
};

// One process-wide table of distinct (h_policy, v_policy, flags, stretch,
// align_self) combinations; nothing reads the indices.
inline constexpr int VXUI_LAYOUT_POLICY_TABLE_SIZE = 64;
uint8_t vxui_layout_policy_index(VXUI_Size_Policy h, VXUI_Size_Policy v, uint8_t flags, uint8_t stretch,
                                 uint8_t align_self);
int vxui_layout_policy_table_count();

// ============================================================================
// pass
// ============================================================================

// Lays out the tree from `root` in a viewport of width x height logical
// units. Flattens first when the cache is dirty. `bases`, when given, holds
// each handle's record (one per handle, current for this call) and spares
// the look-ups.
void vxui_compute_layout(VXUI_Tree* tree, VXUI_UIIndex root, int32_t width, int32_t height,
                         VXUI_Layout_Cache* cache, VXUI_WidgetBase* const* bases = nullptr);

// Appends the slots of `widget` and its subtree in depth-first pre-order
// (without recursion, so any depth is safe), fills the mapping and the
// links, and returns the deepest depth; `out_slot` receives the widget's
// slot. Past the slot limit the remaining widgets get no slot and one error
// is logged per shape.
uint16_t vxui_flatten_recursive(VXUI_Tree* tree, VXUI_UIIndex widget, VXUI_Layout_Cache* cache,
                                uint16_t parent_slot, uint16_t depth, uint16_t* out_slot);
void vxui_build_levels(VXUI_Layout_Cache* cache);
// A revision no layout cache of the process has had (never 0).
uint64_t vxui_layout_next_revision();
void vxui_mapping_ensure_capacity(VXUI_Layout_Mapping* mapping, int32_t slot, VXUI_UIIndex widget);
void vxui_ensure_array_capacity(VXUI_Layout_Arrays* arrays, int32_t n);

// The kind's intrinsic size: height returned, width through `out_w`.
int16_t vxui_layout_intrinsic_size(VXUI_Tree* tree, VXUI_UIIndex handle, int16_t* out_w);

// Adds (dx, dy) to the computed_rect of every descendant of `slot`.
void vxui_layout_offset_subtree(VXUI_Tree* tree, VXUI_Layout_Cache* cache, uint16_t slot, float dx, float dy);

// ============================================================================
// life cycle
// ============================================================================

// Room for `capacity` slots and 32 levels; starts dirty.
void vxui_layout_cache_init(VXUI_Layout_Cache* cache, int capacity);
void vxui_layout_cache_destroy(VXUI_Layout_Cache* cache);
void vxui_init_mapping(VXUI_Layout_Mapping* mapping, int capacity);
void vxui_destroy_mapping(VXUI_Layout_Mapping* mapping);
void vxui_destroy_arrays(VXUI_Layout_Arrays* arrays);
