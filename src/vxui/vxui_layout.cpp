// The per-frame steps of the layout pass: preferred sizes, measuring,
// container policies, placing, writing back and the positioning modes.
//
// Sums and products are computed in 64 bits and clamped into the 16-bit slot
// fields when stored, so a very long column saturates instead of wrapping
// into negative sizes.
#include "vxui_layout.h"
#include "vxui_layout_internal.h"
#include "vxui_scroll_view.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>

namespace {

using P = VXUI_Size_Policy;

// Multiplies before dividing so the percentage keeps its precision, and drops the fraction: 33
// percent of 250 is 8250 / 100 = 82.
int64_t pct(int64_t v, int64_t c) { return c * v / 100; }

// How many slots ahead the walks fetch records; it affects speed only, not results.
constexpr size_t PREFETCH_AHEAD = 32;

// ---- step 2: preferred sizes ------------------------------------------------

// Looks up each slot's record once for the frame (unless the flattening of
// this same pass just did); widgets are independent here, so visiting them in
// slot order gives what handle order gives. True when a slot's hint changed.
bool refresh_intrinsic_sizes(VXUI_Tree* tree, VXUI_Layout_Cache* cache, bool bases_current,
                             VXUI_WidgetBase* const* handle_bases) {
    const VXUI_Layout_Mapping& m = cache->mapping;
    const size_t n = cache->slots.size();
    // The records found by the flattening are used only when there is exactly one per slot;
    // otherwise they are all looked up again.
    if (bases_current && cache->slot_bases.size() != n) bases_current = false;
    cache->slot_bases.resize(n);
    for (size_t s = 0; s < n && !bases_current; ++s) {
        VXUI_UIIndex w = m.slot_to_widget[s];
        VXUI_WidgetBase* base = nullptr;
        if (w >= 0 && w < tree->handles.size()) {
            if (handle_bases) {
                // The caller's array is indexed by handle, not by slot, and saves the dispatch by
                // kind.
                base = handle_bases[w];
            } else {
                const VXUI_Handle& h = tree->handles[w];
                base = vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
            }
        }
        // A slot without a valid widget gets null here, and the later walks over slot_bases skip
        // it.
        cache->slot_bases[s] = base;
    }
    bool changed = false;
    for (size_t s = 0; s < n; ++s) {
        // The records of several kinds interleave; fetching ahead keeps the
        // walk from waiting on memory at every widget of a large tree.
        if (s + PREFETCH_AHEAD < n && cache->slot_bases[s + PREFETCH_AHEAD]) {
            __builtin_prefetch(&cache->slot_bases[s + PREFETCH_AHEAD]->dirty_flags);
        }
        VXUI_WidgetBase* base = cache->slot_bases[s];
        // Widgets without the flag keep the hint their slot already has.
        if (!base || !(base->dirty_flags & vxui_bit(Dirty_Flag::Preferred_Size))) continue;
        VXUI_UIIndex w = m.slot_to_widget[s];
        int16_t width = 0;
        int16_t height = vxui_layout_intrinsic_size(tree, w, &width);
        VXUI_Layout_Slot& slot = cache->slots[s];
        // An explicit size is stored in the same hint field, so the measured size must not
        // overwrite it. Width and height are guarded separately, since a widget may fix just one
        // of them.
        if (!vxui_slot_has(slot, Layout_Flag::Has_Explicit_Width) && slot.hint_w != width) {
            slot.hint_w = width;
            // Reported only for a real difference: a widget measured again at the same size lets
            // vxui_compute_layout skip measuring and placing.
            changed = true;
        }
        if (!vxui_slot_has(slot, Layout_Flag::Has_Explicit_Height) && slot.hint_h != height) {
            slot.hint_h = height;
            changed = true;
        }
    }
    return changed;
}

// ---- steps 3 and 4: measuring and container policies, bottom-up ------------

void measure_slot(VXUI_Layout_Cache* cache, VXUI_Layout_Slot& s) {
    // A hidden slot measures as zero even with an explicit size, and its children are not looked
    // at.
    if (vxui_slot_has(s, Layout_Flag::Hidden)) {
        s.hint_w = 0;
        s.hint_h = 0;
        return;
    }
    // A leaf keeps the hint that step 2 or its explicit size gave it.
    if (s.child_count == 0) return;
    int64_t n = 0, sum_w = 0, sum_h = 0, max_w = 0, max_h = 0;
    uint8_t hp = 0, vp = 0;
    // The children's hints are final here because vxui_compute_layout measures the deepest level
    // first.
    for (uint16_t c = s.first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling) {
        const VXUI_Layout_Slot& ch = cache->slots[c];
        if (vxui_slot_has(ch, Layout_Flag::Hidden)) continue;
        ++n;
        sum_w += ch.hint_w;
        sum_h += ch.hint_h;
        max_w = std::max<int64_t>(max_w, ch.hint_w);
        max_h = std::max<int64_t>(max_h, ch.hint_h);
        // Policies are compared by their numeric value, so the order of the enum decides which
        // child's policy the container takes on. Width and height are decided separately and may
        // come from different children.
        hp = std::max(hp, static_cast<uint8_t>(ch.h_policy));
        vp = std::max(vp, static_cast<uint8_t>(ch.v_policy));
    }
    int64_t gaps = n >= 2 ? n - 1 : 0;
    int64_t pad_h = int64_t(s.padding_left) + s.padding_right;
    int64_t pad_v = int64_t(s.padding_top) + s.padding_bottom;
    int64_t w, h;
    if (vxui_slot_has(s, Layout_Flag::Is_HBox)) {
        // Three children 50, 30 and 20 wide with spacing 5 and padding 4 on both sides give 100 +
        // 10 + 8 = 118.
        w = sum_w + gaps * s.spacing + pad_h;
        h = max_h + pad_v;
    } else if (vxui_slot_has(s, Layout_Flag::Is_VBox)) {
        w = max_w + pad_h;
        h = sum_h + gaps * s.spacing + pad_v;
    } else {
        // Outside a row or column the children share one area, so the largest child decides on
        // each axis and spacing plays no part.
        w = max_w + pad_h;
        h = max_h + pad_v;
    }
    // An explicit size stays as given, but the policies below are still taken from the children.
    if (!vxui_slot_has(s, Layout_Flag::Has_Explicit_Width)) s.hint_w = vxui_layout_clamp16(w);
    if (!vxui_slot_has(s, Layout_Flag::Has_Explicit_Height)) s.hint_h = vxui_layout_clamp16(h);
    // No visible child leaves both at Fixed (0).
    s.h_policy = static_cast<P>(hp);
    s.v_policy = static_cast<P>(vp);
    // Derived from the policies just stored, so it has to be computed after them.
    s.policy_idx = vxui_layout_policy_index(s.h_policy, s.v_policy, s.flags, s.stretch, s.align_self);
}

// ---- step 5: placing, top-down ---------------------------------------------

struct Content_Box {
    // Kept in 64 bits and not clamped: a slot 10 wide with padding 8 on both sides has a cw of -6.
    int64_t cx, cy, cw, ch;
};

Content_Box content_box(const VXUI_Layout_Slot& s) {
    return {int64_t(s.x) + s.padding_left, int64_t(s.y) + s.padding_top,
            int64_t(s.w) - (int64_t(s.padding_left) + s.padding_right),
            int64_t(s.h) - (int64_t(s.padding_top) + s.padding_bottom)};
}

void apply_max(const VXUI_Layout_Slot& c, int64_t* w, int64_t* h) {
    // A maximum of 0 means no limit. The minimum is applied last and therefore wins: a width of
    // 200 with maximum 100 and minimum 120 becomes 100, then 120. A minimum of 0 also lifts a
    // negative size to 0.
    if (c.max_w > 0 && c.max_w < *w) *w = c.max_w;
    if (c.max_h > 0 && c.max_h < *h) *h = c.max_h;
    if (c.min_w > *w) *w = c.min_w;
    if (c.min_h > *h) *h = c.min_h;
}

void store_rect(VXUI_Layout_Slot& c, int64_t x, int64_t y, int64_t w, int64_t h) {
    c.x = vxui_layout_clamp16(x);
    c.y = vxui_layout_clamp16(y);
    c.w = vxui_layout_clamp16(w);
    c.h = vxui_layout_clamp16(h);
}

// Places the children of a row or column in passes over parallel arrays: gather, total, size,
// position, cross size, write. Entry i is the i-th child in sibling order, hidden ones included,
// so the last walk finds its results at the same index. The arrays belong to the cache and are
// reused by the next box, so nothing in them outlives this call.
void place_box(VXUI_Layout_Cache* cache, const VXUI_Layout_Slot& box) {
    VXUI_Layout_Arrays& a = cache->arrays;
    vxui_ensure_array_capacity(&a, box.child_count);
    const bool horizontal = vxui_slot_has(box, Layout_Flag::Is_HBox);
    const Content_Box cb = content_box(box);
    const int64_t main_size = horizontal ? cb.cw : cb.ch;
    const int64_t cross_size = horizontal ? cb.ch : cb.cw;
    const Layout_Flag main_explicit = horizontal ? Layout_Flag::Has_Explicit_Width : Layout_Flag::Has_Explicit_Height;
    const Layout_Flag main_pct = horizontal ? Layout_Flag::Width_Is_Pct : Layout_Flag::Height_Is_Pct;
    const Layout_Flag cross_explicit = horizontal ? Layout_Flag::Has_Explicit_Height : Layout_Flag::Has_Explicit_Width;
    const Layout_Flag cross_pct = horizontal ? Layout_Flag::Height_Is_Pct : Layout_Flag::Width_Is_Pct;

    // Gather.
    int32_t count = 0;
    // Stopping at child_count as well as at the end of the list keeps the writes within the
    // capacity reserved above.
    for (uint16_t c = box.first_child; c != VXUI_SLOT_NONE && count < box.child_count;
         c = cache->slots[c].next_sibling, ++count) {
        const VXUI_Layout_Slot& ch = cache->slots[c];
        const int64_t main_hint = horizontal ? ch.hint_w : ch.hint_h;
        const int64_t cross_hint = horizontal ? ch.hint_h : ch.hint_w;
        if (vxui_slot_has(ch, main_explicit)) {
            // An explicit size is treated as Fixed, so it neither grows nor shrinks with the
            // others. A percentage is taken of the whole content size, before margins and spacing
            // are subtracted.
            a.hints[count] = static_cast<int32_t>(vxui_slot_has(ch, main_pct) ? pct(main_hint, main_size) : main_hint);
            a.policies[count] = static_cast<uint8_t>(P::Fixed);
        } else {
            a.hints[count] = static_cast<int32_t>(main_hint);
            a.policies[count] = static_cast<uint8_t>(horizontal ? ch.h_policy : ch.v_policy);
        }
        // The largest value a 16-bit slot field can hold, standing for no limit.
        a.maxs[count] = 0x7FFF;
        // A child with a maximum is placed at the size it is drawn at: its
        // neighbours start after that size, not after the share (or the
        // percentage) it would have taken without the limit.
        const int64_t main_max = horizontal ? ch.max_w : ch.max_h;
        if (main_max > 0) {
            a.hints[count] = static_cast<int32_t>(std::min<int64_t>(a.hints[count], main_max));
            a.maxs[count] = static_cast<int32_t>(main_max);
        }
        // A minimum wins over the percentage and the maximum: a column whose
        // label would otherwise be cut keeps the label's width.
        const int64_t main_min = horizontal ? ch.min_w : ch.min_h;
        if (main_min > a.hints[count]) a.hints[count] = static_cast<int32_t>(main_min);
        // The maximum rises along with the hint; otherwise the cap on growth would cut the entry
        // back below its minimum. Maximum 100 with minimum 120 leaves both at 120.
        if (main_min > a.maxs[count]) a.maxs[count] = static_cast<int32_t>(main_min);
        a.cross_hints[count] = static_cast<int32_t>(
            vxui_slot_has(ch, cross_explicit) && vxui_slot_has(ch, cross_pct) ? pct(cross_hint, cross_size)
                                                                                : cross_hint);
        a.cross_policies[count] = static_cast<uint8_t>(horizontal ? ch.v_policy : ch.h_policy);
        a.margin_before[count] = horizontal ? ch.margin_left : ch.margin_top;
        a.margin_after[count] = horizontal ? ch.margin_right : ch.margin_bottom;
        a.stretches[count] = ch.stretch;
        a.hidden[count] = vxui_slot_has(ch, Layout_Flag::Hidden) ? 1 : 0;
    }

    // Totals over the visible entries.
    int64_t n = 0, H = 0, M = 0, S = 0, F = 0, Pshr = 0;
    // H sums the hints, M the margins, S the stretches of entries that are not Fixed, and Pshr the
    // hints of those that can shrink. F counts the entries that may grow. Hidden entries add
    // nothing, not even a gap.
    for (int32_t i = 0; i < count; ++i) {
        if (a.hidden[i]) continue;
        auto pol = static_cast<P>(a.policies[i]);
        ++n;
        H += a.hints[i];
        M += int64_t(a.margin_before[i]) + a.margin_after[i];
        if (pol != P::Fixed) S += a.stretches[i];
        if (pol == P::Expanding || ((pol == P::Minimum || pol == P::Preferred) && a.stretches[i] > 0)) ++F;
        if (pol == P::Preferred || pol == P::Expanding) Pshr += a.hints[i];
    }
    // Only gaps between visible entries count: a main size of 300 with margins of 20 in total and
    // three entries spaced by 10 leaves 260. The lower bound of 0 keeps a box without visible
    // entries from gaining a gap.
    const int64_t available = main_size - M - std::max<int64_t>(n - 1, 0) * box.spacing;
    const int64_t extra = available - H;

    // Sizes.
    for (int32_t i = 0; i < count; ++i) {
        if (a.hidden[i]) {
            a.sizes[i] = 0;
            continue;
        }
        auto pol = static_cast<P>(a.policies[i]);
        int64_t hint = a.hints[i];
        if (extra < 0) {
            int64_t excess = -extra;
            if ((pol == P::Preferred || pol == P::Expanding) && Pshr > 0) {
                // The shortage is shared in proportion to the hints. Preferred hints of 100 and 50
                // beside a Fixed 60, with 180 available, are 30 short: they give up 20 and 10 and
                // end at 80 and 40. The lower bound of 0 matters when the shortage is larger than
                // all shrinkable hints together.
                a.sizes[i] = std::max<int64_t>(hint - hint * excess / Pshr, 0);
            } else {
                // Fixed and Minimum entries keep their hint, so a box holding only those can run
                // past its end.
                a.sizes[i] = hint;
            }
        } else {
            int64_t grow = 0;
            // Only entries counted in S share the extra space: a Fixed entry
            // with a stretch (an explicit width on a Spacer) would otherwise
            // take a share its explicit size never shows, and every entry after
            // it would be pushed past the end of the box.
            if (S > 0 && pol != P::Fixed && a.stretches[i] > 0) {
                // The share is rounded down: extra 100 with stretches 1 and 2 gives 33 and 66, and
                // the last pixel stays unused.
                grow = a.stretches[i] * extra / S;
            } else if (F > 0 && pol == P::Expanding) {
                // When no entry has a stretch, F counts just the Expanding ones, and they split
                // the space evenly: 90 over three gives 30 each.
                grow = extra / F;
            }
            // Space refused by a maximum is not handed on to the other entries.
            a.sizes[i] = std::min<int64_t>(hint + grow, a.maxs[i]);
        }
    }
    if (extra < 0 && Pshr > 0) {
        // Each entry's share of the shrink is rounded down, which leaves up
        // to one pixel per entry past the end of the box: the shrinking
        // entries give up those pixels too, one each, in order.
        int64_t used = 0;
        for (int32_t i = 0; i < count; ++i) used += a.hidden[i] ? 0 : a.sizes[i];
        // Three Preferred hints of 50 with 130 available are 20 short. Each gives up 50 * 20 / 150
        // = 6, leaving 132, so the first two lose one more pixel and the sizes become 43, 43 and
        // 44.
        for (int32_t i = 0; i < count && used > available; ++i) {
            auto pol = static_cast<P>(a.policies[i]);
            if (a.hidden[i] || (pol != P::Preferred && pol != P::Expanding) || a.sizes[i] <= 0) continue;
            --a.sizes[i];
            --used;
        }
    }

    // Positions.
    int64_t run = 0;
    // This pass lines the sizes up end to end; the next one adds spacing and margins.
    for (int32_t i = 0; i < count; ++i) {
        a.positions[i] = run;
        run += a.sizes[i];
    }
    int64_t k = 0, m = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (a.hidden[i]) continue;
        // k counts the visible entries before this one and m sums their margins. Sizes 50 and 30
        // with spacing 5 and margins 2 before and 3 after start at 2 and at 50 + 5 + 5 + 2 = 62.
        a.positions[i] += k * box.spacing + m + a.margin_before[i];
        ++k;
        m += int64_t(a.margin_before[i]) + a.margin_after[i];
    }

    // Cross sizes.
    for (int32_t i = 0; i < count; ++i) {
        if (a.hidden[i]) {
            a.cross_sizes[i] = 0;
        } else {
            // Across the box a Fixed entry keeps its hint, while other policies fill the whole
            // cross size.
            a.cross_sizes[i] = static_cast<P>(a.cross_policies[i]) == P::Fixed ? a.cross_hints[i] : cross_size;
        }
    }

    // Write the children.
    int32_t i = 0;
    // Must follow the same order as the gathering walk, hidden children included, or a child would
    // get another's position.
    for (uint16_t c = box.first_child; c != VXUI_SLOT_NONE && i < count; c = cache->slots[c].next_sibling, ++i) {
        VXUI_Layout_Slot& ch = cache->slots[c];
        const bool ex_w = vxui_slot_has(ch, Layout_Flag::Has_Explicit_Width);
        const bool ex_h = vxui_slot_has(ch, Layout_Flag::Has_Explicit_Height);
        // Worked out from the slot again because the gathered hint may already have been limited;
        // apply_max puts the limits back on below.
        const int64_t explicit_w = vxui_slot_has(ch, Layout_Flag::Width_Is_Pct) ? pct(ch.hint_w, cb.cw) : ch.hint_w;
        const int64_t explicit_h = vxui_slot_has(ch, Layout_Flag::Height_Is_Pct) ? pct(ch.hint_h, cb.ch) : ch.hint_h;
        const auto align = static_cast<VXUI_AlignSelf>(ch.align_self);
        int64_t x, y, w, h;
        if (horizontal) {
            x = a.positions[i] + cb.cx;
            w = ex_w ? explicit_w : a.sizes[i];
            h = ex_h ? explicit_h : a.cross_sizes[i];
            const int64_t avail = std::max<int64_t>(cb.ch - ch.margin_top - ch.margin_bottom, 0);
            // An alignment other than Auto or Stretch uses the child's own height, limited to the
            // room between its margins. An explicit height is left alone, and so is a child with
            // no hint, which would otherwise collapse to nothing.
            if (align != VXUI_AlignSelf::Auto && align != VXUI_AlignSelf::Stretch && !ex_h && ch.hint_h > 0) {
                h = std::min<int64_t>(avail, ch.hint_h);
            } else if (align == VXUI_AlignSelf::Stretch && !ex_h) {
                h = avail;
            }
            // The limits come before the alignment so that the offset is computed from the final
            // height.
            apply_max(ch, &w, &h);
            y = cb.cy + ch.margin_top;
            // In a row Auto centres the child vertically: a height of 20 in 40 available moves it
            // down by 10. A child that fills the room or exceeds it stays at its top margin.
            if ((align == VXUI_AlignSelf::Auto || align == VXUI_AlignSelf::Center) && h < avail) {
                y += (avail - h) / 2;
            } else if (align == VXUI_AlignSelf::End && h < avail) {
                y = cb.cy + ch.margin_top + avail - h;
            }
        } else {
            y = a.positions[i] + cb.cy;
            h = ex_h ? explicit_h : a.sizes[i];
            w = ex_w ? explicit_w : a.cross_sizes[i];
            const int64_t avail = std::max<int64_t>(cb.cw - ch.margin_left - ch.margin_right, 0);
            // The column case mirrors the row with the axes swapped.
            if (align != VXUI_AlignSelf::Auto && align != VXUI_AlignSelf::Stretch && !ex_w && ch.hint_w > 0) {
                w = std::min<int64_t>(avail, ch.hint_w);
            } else if (align == VXUI_AlignSelf::Stretch && !ex_w) {
                w = avail;
            }
            apply_max(ch, &w, &h);
            x = cb.cx + ch.margin_left;
            // Unlike in a row, Auto stays at the leading edge here; only Center moves the child to
            // the middle.
            if (align == VXUI_AlignSelf::Center && w < avail) {
                x += (avail - w) / 2;
            } else if (align == VXUI_AlignSelf::End && w < avail) {
                x = cb.cx + ch.margin_left + avail - w;
            }
        }
        store_rect(ch, x, y, w, h);
    }
}

void place_stack(VXUI_Layout_Cache* cache, const VXUI_Layout_Slot& parent) {
    // Used for parents that are neither row nor column: each visible child gets the same content
    // box less its own margins, so children overlap. Policies, stretch and alignment are not
    // consulted.
    const Content_Box cb = content_box(parent);
    for (uint16_t c = parent.first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling) {
        VXUI_Layout_Slot& ch = cache->slots[c];
        // A hidden child keeps whatever rectangle its slot had before.
        if (vxui_slot_has(ch, Layout_Flag::Hidden)) continue;
        // Margins reduce the size only when it is not explicit: a 50 percent width in a content
        // box of 200 is 100 whatever the margins, which then just shift it.
        int64_t w = vxui_slot_has(ch, Layout_Flag::Has_Explicit_Width)
                        ? (vxui_slot_has(ch, Layout_Flag::Width_Is_Pct) ? pct(ch.hint_w, cb.cw) : ch.hint_w)
                        : cb.cw - (int64_t(ch.margin_left) + ch.margin_right);
        int64_t h = vxui_slot_has(ch, Layout_Flag::Has_Explicit_Height)
                        ? (vxui_slot_has(ch, Layout_Flag::Height_Is_Pct) ? pct(ch.hint_h, cb.ch) : ch.hint_h)
                        : cb.ch - (int64_t(ch.margin_top) + ch.margin_bottom);
        apply_max(ch, &w, &h);
        store_rect(ch, cb.cx + ch.margin_left, cb.cy + ch.margin_top, w, h);
    }
}

// ---- step 6: writing back ---------------------------------------------------

bool receives_rect(Widget_Lifecycle_State s) {
    // A widget in another lifecycle state keeps the rectangle it already has, although its slot
    // still takes part in the layout.
    return s == Widget_Lifecycle_State::Ready || s == Widget_Lifecycle_State::Disabled ||
           s == Widget_Lifecycle_State::Hidden;
}

VXUI_WidgetBase* slot_widget(VXUI_Tree* tree, const VXUI_Layout_Cache* cache, size_t s) {
    // Goes from slot to handle to record afresh instead of reading slot_bases, so it does not
    // depend on step 2 having run.
    VXUI_UIIndex w = cache->mapping.slot_to_widget[s];
    if (w < 0 || w >= tree->handles.size()) return nullptr;
    const VXUI_Handle& h = tree->handles[w];
    return vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
}

// Also collects the slots whose widget is positioned, for step 7.
void write_back(VXUI_Layout_Cache* cache) {
    cache->positioned.clear();
    const size_t n = cache->slots.size();
    for (size_t s = 0; s < n; ++s) {
        if (s + PREFETCH_AHEAD < n && cache->slot_bases[s + PREFETCH_AHEAD]) {
            VXUI_WidgetBase* ahead = cache->slot_bases[s + PREFETCH_AHEAD];
            __builtin_prefetch(&ahead->lifecycle_state);
            // The second argument announces a write. Both the first and the last field are fetched
            // because the rectangle may lie across two cache lines.
            __builtin_prefetch(&ahead->box_model.computed_rect.x, 1);
            __builtin_prefetch(&ahead->box_model.computed_rect.h, 1);
        }
        VXUI_WidgetBase* base = cache->slot_bases[s];
        if (!base) continue;
        // Collected before the lifecycle and Menu checks, so step 7 also moves widgets that get no
        // rectangle here.
        if (base->position_mode != VXUI_Position_Mode::Flow) cache->positioned.push_back(static_cast<uint16_t>(s));
        if (!receives_rect(base->lifecycle_state) || base->kind == VXUI_WidgetKind::Menu) continue;
        const VXUI_Layout_Slot& sl = cache->slots[s];
        // Written only where they differ: a steady frame then leaves the
        // records' cache lines clean.
        VXUI_WidgetBoxModel& m = base->box_model;
        const VXUI_Rect r{float(sl.x), float(sl.y), float(sl.w), float(sl.h)};
        if (!vxui_same_rect(m.computed_rect, r)) m.computed_rect = r;
        if (m.intrinsic_size.w != float(sl.hint_w) || m.intrinsic_size.h != float(sl.hint_h)) {
            m.intrinsic_size.w = sl.hint_w;
            m.intrinsic_size.h = sl.hint_h;
        }
    }
}

// ---- step 7: positioning modes ----------------------------------------------

const VXUI_WidgetBase* find_by_name(VXUI_Tree* tree, std::string_view name) {
    // A linear search over the whole tree, run once for each positioned widget that names an
    // anchor; the first handle with the name wins.
    for (int64_t i = 0; i < tree->handles.size(); ++i) {
        const VXUI_Handle& h = tree->handles[i];
        const VXUI_WidgetBase* b = vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
        if (b->name == name) return b;
    }
    return nullptr;
}

void apply_position_modes(VXUI_Tree* tree, VXUI_Layout_Cache* cache, int32_t width, int32_t height) {
    // The distance kept between a widget and its anchor in the Above, Below, Left and Right modes.
    const float g = theme_get_current()->metrics.default_padding;
    // Runs in slot order, so an anchor that is itself positioned has already moved only if its
    // slot comes earlier in this list.
    for (uint16_t s : cache->positioned) {
        VXUI_WidgetBase* base = cache->slot_bases[s];
        const VXUI_Layout_Slot& sl = cache->slots[s];
        // The viewport serves as anchor for the root and also when a named anchor is not found;
        // the parent is not tried in that case.
        VXUI_Rect A{0, 0, float(width), float(height)};
        if (base->anchor_widget.empty()) {
            if (sl.parent != VXUI_SLOT_NONE) {
                const VXUI_Layout_Slot& p = cache->slots[sl.parent];
                A = {float(p.x), float(p.y), float(p.w), float(p.h)};
            }
        } else if (const VXUI_WidgetBase* anchor = find_by_name(tree, base->anchor_widget)) {
            A = anchor->box_model.computed_rect;
        }
        const float w = sl.w, h = sl.h;
        VXUI_Rect& r = base->box_model.computed_rect;
        float nx = r.x, ny = r.y;
        switch (base->position_mode) {
            // With an anchor at x 100, y 50 and 80 wide, a widget of 40 by 20 and a gap of 8 lands
            // at x 100 + (80 - 40) / 2 = 120 and y 50 - 20 - 8 = 22.
            case VXUI_Position_Mode::Above: nx = A.x + (A.w - w) * 0.5f; ny = A.y - h - g; break;
            case VXUI_Position_Mode::Below: nx = A.x + (A.w - w) * 0.5f; ny = A.y + A.h + g; break;
            case VXUI_Position_Mode::Left: nx = A.x - w - g; ny = A.y + (A.h - h) * 0.5f; break;
            case VXUI_Position_Mode::Right: nx = A.x + A.w + g; ny = A.y + (A.h - h) * 0.5f; break;
            case VXUI_Position_Mode::Window_Centered: nx = (width - w) * 0.5f; ny = (height - h) * 0.5f; break;
            // The coordinates are used as they are, measured from the layout's origin and not from
            // the parent.
            case VXUI_Position_Mode::Coord: nx = base->box_model.coord_x; ny = base->box_model.coord_y; break;
            default: continue;
        }
        const float dx = nx - r.x, dy = ny - r.y;
        r.x = nx;
        r.y = ny;
        // Rectangles are absolute, so the descendants have to move by the same distance or they
        // would stay at the widget's flow position.
        if (dx != 0 || dy != 0) vxui_layout_offset_subtree(tree, cache, s, dx, dy);
    }
}

}  // namespace

// Shifts the descendants' rectangles but not that of the slot itself, which the caller has already
// moved. The slots keep their placed values, so the next write-back starts from unshifted
// positions. An explicit stack replaces recursion, and the order of visits does not matter because
// each record is shifted once.
void vxui_layout_offset_subtree(VXUI_Tree* tree, VXUI_Layout_Cache* cache, uint16_t slot, float dx, float dy) {
    std::vector<uint16_t> stack;
    for (uint16_t c = cache->slots[slot].first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling) {
        stack.push_back(c);
    }
    while (!stack.empty()) {
        uint16_t s = stack.back();
        stack.pop_back();
        if (VXUI_WidgetBase* base = slot_widget(tree, cache, s)) {
            base->box_model.computed_rect.x += dx;
            base->box_model.computed_rect.y += dy;
        }
        for (uint16_t c = cache->slots[s].first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling) {
            stack.push_back(c);
        }
    }
}

// Runs one layout pass. A dirty cache is flattened first, then stale hints are refreshed; sizes
// are measured from the leaves up and rectangles placed from the root down. The results are then
// copied into the widget records, where positioned widgets and scroll views are adjusted. The
// optional bases array holds one record per handle and must match the tree's current handles.
void vxui_compute_layout(VXUI_Tree* tree, VXUI_UIIndex root, int32_t width, int32_t height,
                         VXUI_Layout_Cache* cache, VXUI_WidgetBase* const* bases) {
    // Records do not move between the flattening and the rest of this pass,
    // so the records the flattening found can be used as they are.
    const bool flattened = cache->dirty;
    if (flattened) vxui_layout_flatten(tree, root, cache);
    // With no slots there is nothing to place, and slot 0 below would not exist.
    if (cache->slots.empty()) return;

    const bool hints_changed = refresh_intrinsic_sizes(tree, cache, flattened, bases);

    // Measuring and placing are a function of the slots and the viewport
    // alone: with both as they were after the last placing, they would write
    // the same hints, policies and rectangles again.
    const bool same_inputs = cache->placed && !flattened && !hints_changed && cache->placed_width == width &&
                             cache->placed_height == height;
    if (!same_inputs) {
        // Deepest level first, since a parent's hint is built from its children's. Testing before
        // decrementing ends the unsigned countdown cleanly at level 0.
        for (size_t d = cache->levels.size(); d-- > 0;) {
            const VXUI_Level_Info& l = cache->levels[d];
            for (uint32_t i = l.start; i < l.start + l.count; ++i)
                measure_slot(cache, cache->slots[cache->level_order[i]]);
        }

        // The root takes the whole viewport whatever its hints or limits say, and it must be set
        // before its children are placed inside it.
        store_rect(cache->slots[0], 0, 0, width, height);
        // Parents before children: placing a level reads the rectangles that the level above has
        // just stored.
        for (const VXUI_Level_Info& l : cache->levels) {
            for (uint32_t i = l.start; i < l.start + l.count; ++i) {
                const VXUI_Layout_Slot& s = cache->slots[cache->level_order[i]];
                // Nothing below a hidden slot is placed from here, because its children would have
                // no area to divide.
                if (vxui_slot_has(s, Layout_Flag::Hidden) || s.child_count == 0) continue;
                if (vxui_slot_has(s, Layout_Flag::Is_HBox) || vxui_slot_has(s, Layout_Flag::Is_VBox)) {
                    place_box(cache, s);
                } else {
                    place_stack(cache, s);
                }
            }
        }
        cache->placed = true;
        // Remembered so that the next pass can tell whether the viewport changed. The revision
        // moves on only when slots were placed again.
        cache->placed_width = width;
        cache->placed_height = height;
        cache->revision = vxui_layout_next_revision();
    }

    // Needed even when placing was skipped: the positioning step adds offsets to the records, and
    // without restoring the slots' rectangles first, descendants would drift further on every
    // frame.
    write_back(cache);
    // Anchors are read from the records' rectangles, so this has to follow the write-back.
    apply_position_modes(tree, cache, width, height);
    vxui_layout_apply_scroll_views(tree, cache);
}
