// Flattening the widget tree into layout slots, the depth levels, the
// widget/slot mapping, the policy table and the cache's life cycle.
#include "log.h"
#include "vxui_fatal.h"
#include "vxui_layout.h"
#include "vxui_layout_internal.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>
#include <atomic>

// ============================================================================
// policy table
// ============================================================================

namespace {

// The enum values are narrowed to bytes so that a combination is five plain bytes, compared field
// by field in the look-up below.
struct Policy_Combination {
    uint8_t h_policy, v_policy, flags, stretch, align_self;
};

// Entries are only appended, so an index handed out stays tied to its combination for the life of
// the process.
Policy_Combination g_policy_table[VXUI_LAYOUT_POLICY_TABLE_SIZE];
uint8_t g_policy_count = 0;

}  // namespace

// Linear search for an equal combination, then append. The scan is bounded by the table size of
// 64, and a repeated combination gets its first index back.
uint8_t vxui_layout_policy_index(VXUI_Size_Policy h, VXUI_Size_Policy v, uint8_t flags, uint8_t stretch,
                                 uint8_t align_self) {
    Policy_Combination c{static_cast<uint8_t>(h), static_cast<uint8_t>(v), flags, stretch, align_self};
    for (uint8_t i = 0; i < g_policy_count; ++i) {
        const Policy_Combination& e = g_policy_table[i];
        if (e.h_policy == c.h_policy && e.v_policy == c.v_policy && e.flags == c.flags && e.stretch == c.stretch &&
            e.align_self == c.align_self) {
            return i;
        }
    }
    // A full table gives every further new combination index 0, the same as the first entry's, so
    // an index alone does not prove which combination a slot has.
    if (g_policy_count >= VXUI_LAYOUT_POLICY_TABLE_SIZE) return 0;
    g_policy_table[g_policy_count] = c;
    return g_policy_count++;
}

int vxui_layout_policy_table_count() { return g_policy_count; }

// ============================================================================
// mapping and scratch
// ============================================================================

namespace {

// Makes `index` valid. The new size is the largest of 256, twice the old size and index + 1: from
// 256 elements, index 256 gives 512 and index 1000 gives 1001. Existing elements keep their values
// and only the added ones get `fill`. A negative index passes the first test and changes nothing.
template <class T>
void grow_filled(std::vector<T>& v, int64_t index, T fill) {
    if (index < static_cast<int64_t>(v.size())) return;
    int64_t n = std::max<int64_t>({256, static_cast<int64_t>(v.size()) * 2, index + 1});
    v.resize(static_cast<size_t>(n), fill);
}

}  // namespace

// Two arrays are indexed by slot and one by widget handle, so they grow independently: a small
// subtree with high handle numbers enlarges only widget_to_slot.
void vxui_mapping_ensure_capacity(VXUI_Layout_Mapping* mapping, int32_t slot, VXUI_UIIndex widget) {
    grow_filled(mapping->slot_to_widget, slot, VXUI_UIIndex{-1});
    grow_filled(mapping->slot_effective_layer, slot, VXUI_Render_Layer::Normal);
    grow_filled(mapping->widget_to_slot, widget, VXUI_SLOT_NONE);
}

// Rounds up to 64 times a power of two, so n = 100 gives 128. Growing discards the old contents of
// every array, so ask for the room before writing anything into the scratch.
void vxui_ensure_array_capacity(VXUI_Layout_Arrays* a, int32_t n) {
    if (a->length >= n) return;
    int32_t len = 64;
    while (len < n) len *= 2;
    auto fresh = [len](auto& v) {
        using V = std::remove_reference_t<decltype(v)>;
        // Swapping with a new zeroed vector avoids copying the old elements, which a resize would
        // do; the temporary then frees the old buffer.
        V(static_cast<size_t>(len)).swap(v);
    };
    fresh(a->hints), fresh(a->maxs), fresh(a->stretches), fresh(a->policies), fresh(a->hidden);
    fresh(a->margin_before), fresh(a->margin_after), fresh(a->cross_hints), fresh(a->cross_policies);
    fresh(a->prefix_hint), fresh(a->prefix_stretch), fresh(a->sizes), fresh(a->positions), fresh(a->cross_sizes);
    // Set only after all the arrays have grown, so that `length` does not promise more than the
    // shortest array holds.
    a->length = len;
}

// Discards earlier contents and marks every entry as unmapped. A negative capacity counts as 0;
// the arrays then grow on demand during the flattening.
void vxui_init_mapping(VXUI_Layout_Mapping* mapping, int capacity) {
    size_t n = static_cast<size_t>(std::max(capacity, 0));
    mapping->slot_to_widget.assign(n, -1);
    mapping->widget_to_slot.assign(n, VXUI_SLOT_NONE);
    mapping->slot_effective_layer.assign(n, VXUI_Render_Layer::Normal);
}

// Assigning an empty object gives the memory back, whereas clear() would keep the capacity.
void vxui_destroy_mapping(VXUI_Layout_Mapping* mapping) { *mapping = VXUI_Layout_Mapping{}; }

void vxui_destroy_arrays(VXUI_Layout_Arrays* arrays) { *arrays = VXUI_Layout_Arrays{}; }

uint64_t vxui_layout_next_revision() {
    // Process-wide, so that a cache created again (or another state's)
    // never repeats a revision something was derived from.
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the previous value, so adding 1 makes the first revision 1 and keeps 0 for
    // a cache that has had no pass. Relaxed order is enough because only the uniqueness of the
    // number matters, not the order of other memory accesses.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Leaves `placed` and `revision` as they are: `dirty` makes the next pass flatten, and the
// flattening clears the one and renews the other.
void vxui_layout_cache_init(VXUI_Layout_Cache* cache, int capacity) {
    cache->slots.clear();
    cache->slots.reserve(static_cast<size_t>(std::max(capacity, 0)));
    cache->levels.clear();
    cache->levels.reserve(32);
    cache->level_order.clear();
    vxui_init_mapping(&cache->mapping, capacity);
    vxui_destroy_arrays(&cache->arrays);
    cache->max_depth = 0;
    cache->dirty = true;
    cache->overflow_reported = false;
}

// The last assignment also frees the slots, levels and flattening scratch, and leaves the cache
// dirty with revision 0.
void vxui_layout_cache_destroy(VXUI_Layout_Cache* cache) {
    vxui_destroy_mapping(&cache->mapping);
    vxui_destroy_arrays(&cache->arrays);
    *cache = VXUI_Layout_Cache{};
}

// ============================================================================
// flattening
// ============================================================================

int16_t vxui_layout_intrinsic_size(VXUI_Tree* tree, VXUI_UIIndex handle, int16_t* out_w) {
    const VXUI_Handle& h = tree->handles[handle];
    const Widget_Type_Info* info = widget_type_info(h.kind);
    VXUI_Intrinsic_Size size;
    if (info->get_intrinsic_size) {
        // The layout sees only the tree; the kinds' size procedures get no state.
        size = info->get_intrinsic_size(&tree->pool, h.concrete_object_index, nullptr);
    } else {
        // A kind without a size procedure of its own takes the default widget size of the current
        // theme.
        const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
        size = {m.default_widget_width, m.default_widget_height};
    }
    *out_w = size.width;
    return size.height;
}

namespace {

// The kinds that get spacing between children. A TabView is laid out as a vertical box; keep this
// in step with the Is_HBox and Is_VBox flags set in fill_slot.
bool is_box_kind(VXUI_WidgetKind k) {
    return k == VXUI_WidgetKind::HBox || k == VXUI_WidgetKind::VBox || k == VXUI_WidgetKind::TabView;
}

// What a kind's style gives every slot of that kind; looked up once per
// flattening instead of once per widget.
struct Kind_Style {
    // False until the kind is first met; the caller must hand in a zeroed table.
    bool ready;
    int16_t padding_top, padding_right, padding_bottom, padding_left;
    int16_t margin_top, margin_right, margin_bottom, margin_left;
    int16_t spacing;
};

// Fills the kind's entry on first use. Slots receive copies of these values, so a changed theme
// style reaches them only through another flattening.
const Kind_Style& kind_style(Kind_Style* styles, VXUI_WidgetKind kind) {
    Kind_Style& k = styles[static_cast<unsigned>(kind)];
    if (k.ready) return k;
    VXUI_Sides pad = theme_padding_for_kind(kind);
    VXUI_Sides border = theme_border_widths_for_kind(kind);
    VXUI_Sides margin = theme_margin_for_kind(kind);
    // Border and padding are merged into one inset, summed before the narrowing to 16 bits:
    // padding 8 with border 1 is stored as 9.
    k.padding_top = vxui_layout_trunc16(pad.top + border.top);
    k.padding_right = vxui_layout_trunc16(pad.right + border.right);
    k.padding_bottom = vxui_layout_trunc16(pad.bottom + border.bottom);
    k.padding_left = vxui_layout_trunc16(pad.left + border.left);
    k.margin_top = vxui_layout_trunc16(margin.top);
    k.margin_right = vxui_layout_trunc16(margin.right);
    k.margin_bottom = vxui_layout_trunc16(margin.bottom);
    k.margin_left = vxui_layout_trunc16(margin.left);
    k.spacing = is_box_kind(kind) ? vxui_layout_trunc16(theme_layout_style_for_kind(kind)->spacing) : 0;
    k.ready = true;
    return k;
}

// Fills one slot from the widget's kind, its box model and its kind's style;
// returns the widget's record.
VXUI_WidgetBase* fill_slot(VXUI_Tree* tree, VXUI_UIIndex widget, VXUI_Layout_Slot* s, Kind_Style* styles) {
    const VXUI_Handle& h = tree->handles[widget];
    const Widget_Type_Info* info = widget_type_info(h.kind);
    VXUI_Size_Policies p = info->get_size_policy ? info->get_size_policy()
                                                 : VXUI_Size_Policies{VXUI_Size_Policy::Preferred,
                                                                      VXUI_Size_Policy::Preferred};
    s->h_policy = p.horizontal;
    s->v_policy = p.vertical;
    int16_t w = 0;
    // The intrinsic size is the starting value; an explicit width or height further down replaces
    // it.
    s->hint_h = vxui_layout_intrinsic_size(tree, widget, &w);
    s->hint_w = w;

    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
    const VXUI_WidgetBoxModel& bm = base->box_model;
    // The self-comparison is false only for NaN, which becomes 0. Clamping comes before the cast
    // because converting an out-of-range float to a byte is undefined. The cast drops the
    // fraction: 1.9 gives 1, 0.5 gives 0 and 300 gives 255.
    s->stretch = static_cast<uint8_t>(std::clamp(bm.flex_grow == bm.flex_grow ? bm.flex_grow : 0.0f, 0.0f, 255.0f));
    s->align_self = static_cast<uint8_t>(bm.align_self);

    const Kind_Style& ks = kind_style(styles, h.kind);
    s->padding_top = ks.padding_top;
    s->padding_right = ks.padding_right;
    s->padding_bottom = ks.padding_bottom;
    s->padding_left = ks.padding_left;
    s->margin_top = ks.margin_top;
    s->margin_right = ks.margin_right;
    s->margin_bottom = ks.margin_bottom;
    s->margin_left = ks.margin_left;
    s->spacing = ks.spacing;
    // Maximums need no flag test since 0 or less already means no limit, while minimums below
    // count only when their explicit bit is set.
    s->max_w = vxui_layout_trunc16(bm.constraints.max_width);
    s->max_h = vxui_layout_trunc16(bm.constraints.max_height);
    const uint32_t set = bm.explicit_flags;
    s->min_w = set & vxui_bit(Explicit_Property::Min_Width) ? vxui_layout_trunc16(bm.constraints.min_width) : 0;
    s->min_h = set & vxui_bit(Explicit_Property::Min_Height) ? vxui_layout_trunc16(bm.constraints.min_height) : 0;

    uint8_t flags = 0;
    // A menu is a pop-up wherever it is declared: it takes no room in the
    // flow, and its rectangle is the one it was shown at.
    if ((base->flags & vxui_bit(Widget_Flag::Hidden)) || base->kind == VXUI_WidgetKind::Menu)
        flags |= vxui_bit(Layout_Flag::Hidden);
    uint32_t ex = bm.explicit_flags;
    // With the percentage bit the hint holds a percentage, not units: a width of 50 means 50
    // percent when Width_Is_Pct is set and 50 units otherwise. The percentage bit is looked at
    // only when the width itself is explicit.
    if (ex & vxui_bit(Explicit_Property::Width)) {
        s->hint_w = vxui_layout_trunc16(bm.constraints.width);
        flags |= vxui_bit(Layout_Flag::Has_Explicit_Width);
        if (ex & vxui_bit(Explicit_Property::Width_Pct)) flags |= vxui_bit(Layout_Flag::Width_Is_Pct);
    }
    if (ex & vxui_bit(Explicit_Property::Height)) {
        s->hint_h = vxui_layout_trunc16(bm.constraints.height);
        flags |= vxui_bit(Layout_Flag::Has_Explicit_Height);
        if (ex & vxui_bit(Explicit_Property::Height_Pct)) flags |= vxui_bit(Layout_Flag::Height_Is_Pct);
    }
    if (h.kind == VXUI_WidgetKind::HBox) flags |= vxui_bit(Layout_Flag::Is_HBox);
    if (h.kind == VXUI_WidgetKind::VBox || h.kind == VXUI_WidgetKind::TabView) flags |= vxui_bit(Layout_Flag::Is_VBox);
    if (h.kind == VXUI_WidgetKind::Panel) flags |= vxui_bit(Layout_Flag::Is_Panel);
    s->flags = flags;
    // Must come after the flags, stretch and alignment are final, as they are part of the key.
    s->policy_idx = vxui_layout_policy_index(s->h_policy, s->v_policy, s->flags, s->stretch, s->align_self);
    return base;
}

// How many slots the filling from the widget records trails the walk.
constexpr size_t FILL_LAG = 16;

// The range test keeps a bad child index from forming an address outside the handles; the walk
// checks the index itself when the item comes off the stack.
void prefetch_handle(VXUI_Tree* tree, VXUI_UIIndex widget) {
    if (widget >= 0 && widget < tree->handles.size()) __builtin_prefetch(&tree->handles[widget]);
}

// Asked for when a widget gets its slot, FILL_LAG slots before the slot is
// filled; that hides most of the memory latency of a large tree, whose
// kinds' records interleave in memory.
void prefetch_record(VXUI_Tree* tree, VXUI_UIIndex widget) {
    if (widget < 0 || widget >= tree->handles.size()) return;
    const VXUI_Handle& h = tree->handles[widget];
    const Widget_Type_Info* info = widget_type_info(h.kind);
    // Finds the record by hand: pool_offset leads to the array of the kind, element_size steps to
    // the object and base_offset to the VXUI_WidgetBase inside it. With size 400, offset 16 and
    // index 3 that is 1216 bytes past `raw`. The multiplication is 64-bit so that large arrays do
    // not overflow it.
    const auto* array = reinterpret_cast<const VXUI_Array_Header*>(reinterpret_cast<const unsigned char*>(&tree->pool) +
                                                                   info->pool_offset);
    if (h.concrete_object_index < 0 || h.concrete_object_index >= array->len) return;
    const auto* record = static_cast<const unsigned char*>(array->raw) +
                         static_cast<int64_t>(h.concrete_object_index) * info->element_size + info->base_offset;
    const auto* base = reinterpret_cast<const VXUI_WidgetBase*>(record);
    // Only addresses are computed from `base` here; the three requests cover fields fill_slot
    // reads that may lie on different cache lines.
    __builtin_prefetch(&base->box_model);
    __builtin_prefetch(&base->box_model.explicit_flags);
    __builtin_prefetch(&base->flags);
}

}  // namespace

uint16_t vxui_flatten_recursive(VXUI_Tree* tree, VXUI_UIIndex widget, VXUI_Layout_Cache* cache,
                                uint16_t parent_slot, uint16_t depth, uint16_t* out_slot) {
    // An explicit stack instead of recursion: a deep tree (e.g. from
    // untrusted markup) must not overflow the call stack. Children are pushed
    // in reverse so they come off in child order, which keeps the slots in
    // depth-first pre-order.
    std::vector<VXUI_Flatten_Item>& stack = cache->flatten_stack;
    std::vector<uint16_t>& last_child = cache->flatten_last_child;  // per slot: the latest linked child
    stack.clear();
    // The cache may already hold slots; the per-slot scratch is sized to match them so that it can
    // be indexed by slot number.
    last_child.assign(cache->slots.size(), VXUI_SLOT_NONE);
    cache->slot_bases.resize(cache->slots.size());
    Kind_Style styles[VXUI_WIDGET_KIND_COUNT] = {};
    const size_t start = cache->slots.size();
    auto fill = [&](size_t k) {
        // Goes through indices on each call because the vectors may reallocate between calls. The
        // slot's mapping entry must be set first, since the widget is taken from it.
        cache->slot_bases[k] = fill_slot(tree, cache->mapping.slot_to_widget[k], &cache->slots[k], styles);
    };
    stack.push_back({widget, parent_slot, depth});
    uint16_t deepest = depth;
    bool first = true;
    *out_slot = VXUI_SLOT_NONE;
    while (!stack.empty()) {
        // Copied, since pop_back destroys the element and the pushes below may move the buffer.
        VXUI_Flatten_Item item = stack.back();
        stack.pop_back();
        vxui_bounds_check(item.widget, tree->handles.size());
        // The last slot handed out is 0xFFFE, so no index collides with VXUI_SLOT_NONE. The walk
        // goes on draining the stack, but a dropped widget does not push its children.
        if (static_cast<int64_t>(cache->slots.size()) >= VXUI_LAYOUT_MAX_SLOTS) {
            if (!cache->overflow_reported) {
                VX_LOG_ERROR("layout: more than %d widgets below the layout root; the rest are not laid out",
                             VXUI_LAYOUT_MAX_SLOTS);
                cache->overflow_reported = true;
            }
            continue;
        }
        auto s = static_cast<uint16_t>(cache->slots.size());
        // Slots, last_child and slot_bases grow together so that one index serves all three.
        cache->slots.push_back(VXUI_Layout_Slot{});
        last_child.push_back(VXUI_SLOT_NONE);
        cache->slot_bases.push_back(nullptr);
        vxui_mapping_ensure_capacity(&cache->mapping, s, item.widget);
        cache->mapping.slot_to_widget[s] = item.widget;
        cache->mapping.widget_to_slot[static_cast<size_t>(item.widget)] = s;

        const VXUI_Handle& h = tree->handles[item.widget];
        // This reference holds only until the next slot is appended, which happens in the next
        // round of the loop.
        VXUI_Layout_Slot& slot = cache->slots[s];
        slot.parent = item.parent_slot;
        slot.first_child = VXUI_SLOT_NONE;
        slot.next_sibling = VXUI_SLOT_NONE;
        // Counts the handle's children, including those that get no slot because the limit is met;
        // walk the sibling links to visit slots.
        slot.child_count = static_cast<uint16_t>(std::min<size_t>(h.child_indices.size(), 0xFFFF));
        slot.depth = item.depth;
        prefetch_record(tree, item.widget);
        // Slots are filled in slot order, FILL_LAG slots behind the walk, so
        // the records asked for above have arrived by the time they are read.
        if (s - start >= FILL_LAG) fill(s - FILL_LAG);
        deepest = std::max(deepest, item.depth);

        if (first) {
            *out_slot = s;
            // The starting widget only records its parent; linking it into that parent's child
            // list is left to the caller.
            first = false;
        } else if (item.parent_slot != VXUI_SLOT_NONE) {
            // Siblings come off the stack in order, so each is appended after the latest one
            // without walking the list. If slot 0 has children A and C, and A has child B, the
            // slots are A = 1, B = 2, C = 3; slot 0 gets first_child 1 and slot 1 gets
            // next_sibling 3.
            uint16_t prev = last_child[item.parent_slot];
            if (prev == VXUI_SLOT_NONE) {
                cache->slots[item.parent_slot].first_child = s;
            } else {
                cache->slots[prev].next_sibling = s;
            }
            last_child[item.parent_slot] = s;
        }
        const std::vector<VXUI_HandleId>& children = tree->handles[item.widget].child_indices;
        // Tests before decrementing, so the unsigned index reaches 0 without wrapping and an empty
        // list is skipped.
        for (size_t c = children.size(); c-- > 0;) {
            stack.push_back({children[c], s, static_cast<uint16_t>(item.depth + 1)});
            prefetch_handle(tree, children[c]);
        }
    }
    const size_t end = cache->slots.size();
    // Fills the slots the walk left behind. With 40 new slots the walk has filled 0 to 23 and this
    // loop does 24 to 39; with 5 it does all of them.
    for (size_t k = end - std::min(end - start, FILL_LAG); k < end; ++k) fill(k);
    return deepest;
}

// A counting sort by depth; max_depth must be set first. Slots with depths 0, 1, 2, 1 give counts
// 1, 2, 1, starts 0, 1, 3 and the order 0, 1, 3, 2. Without slots there is still one level, with
// count 0.
void vxui_build_levels(VXUI_Layout_Cache* cache) {
    cache->levels.assign(static_cast<size_t>(cache->max_depth) + 1, VXUI_Level_Info{0, 0});
    for (const VXUI_Layout_Slot& s : cache->slots) {
        if (s.depth <= cache->max_depth) cache->levels[s.depth].count += 1;
    }
    uint32_t start = 0;
    for (VXUI_Level_Info& l : cache->levels) {
        l.start = start;
        start += l.count;
    }
    // Slot indices grouped by depth, in slot order within a depth.
    cache->level_order.assign(start, 0);
    // Separate write positions, so that the starts stored in `levels` stay intact.
    std::vector<uint32_t> cursor(cache->levels.size());
    for (size_t d = 0; d < cache->levels.size(); ++d) cursor[d] = cache->levels[d].start;
    for (size_t i = 0; i < cache->slots.size(); ++i) {
        uint16_t d = cache->slots[i].depth;
        if (d <= cache->max_depth) cache->level_order[cursor[d]++] = static_cast<uint16_t>(i);
    }
}

// Rebuilds slots, links, mapping and levels from nothing. The vectors are cleared, not freed, so a
// rebuild of similar size reuses their memory.
void vxui_layout_flatten(VXUI_Tree* tree, VXUI_UIIndex root, VXUI_Layout_Cache* cache) {
    VXUI_Layout_Mapping& m = cache->mapping;
    // The whole arrays are reset, not just the part about to be used, or widgets that left the
    // tree would still map to a slot.
    std::fill(m.slot_to_widget.begin(), m.slot_to_widget.end(), -1);
    std::fill(m.widget_to_slot.begin(), m.widget_to_slot.end(), VXUI_SLOT_NONE);
    std::fill(m.slot_effective_layer.begin(), m.slot_effective_layer.end(), VXUI_Render_Layer::Normal);
    cache->slots.clear();
    cache->slot_bases.clear();
    // The new slots have no rectangles yet, so the previous placement must not be reused.
    cache->placed = false;
    cache->max_depth = 0;
    cache->overflow_reported = false;
    // An invalid root is no error: the cache ends up with no slots and one empty level, and counts
    // as up to date.
    if (root >= 0 && root < tree->handles.size()) {
        uint16_t root_slot = 0;
        cache->max_depth = vxui_flatten_recursive(tree, root, cache, VXUI_SLOT_NONE, 0, &root_slot);
    }
    // Needs the max_depth returned by the walk, so it cannot run earlier.
    vxui_build_levels(cache);
    cache->dirty = false;
    cache->revision = vxui_layout_next_revision();
}
