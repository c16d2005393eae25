// The tree description of vxui_dump: one widget per line, nesting by
// indentation (two blanks per level), "Kind name key=value ...".
#include "vxui_dump.h"

#include "vxui_editing_hooks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Matches the exact name, including case, against those of all kinds; `out` is untouched when none
// fits.
bool kind_from_name(const std::string& s, VXUI_WidgetKind* out) {
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        auto kind = static_cast<VXUI_WidgetKind>(k);
        if (s == vxui_widget_kind_name(kind)) {
            *out = kind;
            return true;
        }
    }
    return false;
}

// The whole text has to be a number: "12" passes, while "12px" and an empty text fail. `out` is
// written even then, so a false result means the target may have changed.
bool parse_float(const std::string& s, float* out) {
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

// Sets an explicit size (a trailing % makes it a percentage).
bool set_explicit(VXUI_WidgetBase* b, const std::string& v, bool width) {
    // For "50%" the sign is cut off, 50 is stored, and both the plain and the percentage bit are
    // set. A lone "%" leaves nothing to parse and fails. The number goes through a local, so a bad
    // value does not touch the widget.
    bool pct = !v.empty() && v.back() == '%';
    float f = 0;
    if (!parse_float(pct ? v.substr(0, v.size() - 1) : v, &f)) return false;
    VXUI_WidgetBoxModel& bm = b->box_model;
    (width ? bm.constraints.width : bm.constraints.height) = f;
    bm.explicit_flags |= vxui_bit(width ? Explicit_Property::Width : Explicit_Property::Height);
    if (pct) bm.explicit_flags |= vxui_bit(width ? Explicit_Property::Width_Pct : Explicit_Property::Height_Pct);
    return true;
}

// Handles the "key=value" words; false covers an unknown key as well as a bad value. Some fields
// may have been written by then, which is acceptable because the caller gives up the load.
bool apply_property(VXUI_State* state, VXUI_HandleId h, const std::string& key, const std::string& v) {
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, h);
    VXUI_WidgetBoxModel& bm = b->box_model;
    if (key == "w") return set_explicit(b, v, true);
    if (key == "h") return set_explicit(b, v, false);
    if (key == "pref") {  // preferred size of an Image: WxH
        // Splits at the first 'x', so "64x32" gives 64 and 32. Unlike w and h, this does not set
        // the explicit bits.
        size_t x = v.find('x');
        return x != std::string::npos && parse_float(v.substr(0, x), &bm.constraints.width) &&
               parse_float(v.substr(x + 1), &bm.constraints.height);
    }
    if (key == "maxw") return parse_float(v, &bm.constraints.max_width);
    if (key == "maxh") return parse_float(v, &bm.constraints.max_height);
    if (key == "grow") return parse_float(v, &bm.flex_grow);
    if (key == "x") return parse_float(v, &bm.coord_x);
    if (key == "y") return parse_float(v, &bm.coord_y);
    if (key == "anchor") {
        // `v` lasts only for this call, so the anchor refers to the string stored in the state.
        b->anchor_widget = vxui_state_store_string(state, v);
        return true;
    }
    if (key == "menu") {
        vxui_register_context_menu(state, h, v);
        return true;
    }
    if (key == "align") {
        // The position in the table becomes the enum value, here and for `pos` below, so both
        // tables must keep the order of their enums.
        static const char* const names[] = {"auto", "start", "center", "end", "stretch"};
        for (int i = 0; i < 5; ++i) {
            if (v == names[i]) {
                bm.align_self = static_cast<VXUI_AlignSelf>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "pos") {
        static const char* const names[] = {"flow", "above", "below", "left", "right", "center", "coord"};
        for (int i = 0; i < 7; ++i) {
            if (v == names[i]) {
                b->position_mode = static_cast<VXUI_Position_Mode>(i);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Handles words without '='. Flags can only be switched on here.
bool apply_flag(VXUI_WidgetBase* b, const std::string& word) {
    if (word == "hidden") {
        b->flags |= vxui_bit(Widget_Flag::Hidden);
    } else if (word == "focusable") {
        b->flags |= vxui_bit(Widget_Flag::Accepts_Focus);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Reads line by line and keeps the chain of open ancestors in `parents`, so each widget is
// attached when its line is read and a parent always exists before its children. An error stops
// the load but leaves the widgets already added in the state.
bool dump_load_tree(VXUI_State* state, const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::vector<VXUI_HandleId> parents;  // by depth
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t indent = line.find_first_not_of(' ');
        // Skipped lines still advance `number`, so messages give the line's position in the file.
        if (indent == std::string::npos || line[indent] == '#') continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (indent % 2) return fail("indentation must be a multiple of two blanks");
        size_t depth = indent / 2;
        if (depth > parents.size()) return fail("indented deeper than its parent");
        // Drops the ancestors that this line closes. After A and, one level deeper, B, a line with
        // two blanks has depth 1: B is removed and the widget becomes its sibling under A. With
        // four blanks B stays and becomes the parent. The check above ensures this never grows the
        // vector.
        parents.resize(depth);
        std::istringstream words(line.substr(indent));
        std::string kind_name, name, word;
        words >> kind_name >> name;
        VXUI_WidgetKind kind;
        if (!kind_from_name(kind_name, &kind)) return fail("unknown widget kind '" + kind_name + "'");
        if (name.empty()) return fail("a widget needs a name");
        // -1 makes the widget a root; several are allowed.
        VXUI_HandleId parent = depth ? parents.back() : -1;
        // `name` ends with this iteration, so the tree is given the string stored in the state.
        VXUI_HandleId h = vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
        if (h < 0) return fail("widget could not be created");
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, h);
        b->lifecycle_state = Widget_Lifecycle_State::Ready;
        while (words >> word) {
            size_t eq = word.find('=');
            bool ok = eq == std::string::npos ? apply_flag(b, word)
                                              : apply_property(state, h, word.substr(0, eq), word.substr(eq + 1));
            if (!ok) return fail("bad property '" + word + "'");
            // Fetched again so that the next flag is not written through a pointer obtained before
            // the state was changed.
            b = vxui_tree_get_widget_base(state, h);
        }
        // Leaves exactly depth + 1 entries, which lets the next line go at most one level deeper.
        parents.push_back(h);
    }
    return true;
}

// Takes the first Window in handle order, even one that is not a root, and otherwise handle 0.
VXUI_UIIndex dump_layout_root(VXUI_State* state) {
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
        if (state->widgets.handles[i].kind == VXUI_WidgetKind::Window) return static_cast<VXUI_UIIndex>(i);
    }
    return 0;
}

void dump_frame(VXUI_State* state, int width, int height) {
    // Layout goes first so that the hit-test tiles are rebuilt after the rectangles have been
    // computed. Both steps need the same size.
    vxui_compute_layout(&state->widgets, dump_layout_root(state), width, height, &state->layout_cache);
    tile_registry_rebuild(state, width, height);
}
