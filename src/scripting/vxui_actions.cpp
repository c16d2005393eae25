// The available-actions walk and its two text forms.
#include "vxui_actions.h"

#include "chez_bridge.h"
#include "chez_procs.h"

#include "vxui_editing_records.h"
#include "vxui_grid_record.h"
#include "vxui_state.h"
#include "vxui_widget_overlays.h"
#include "vxui_widget_registry.h"

#include <cstdio>

namespace {

// Builds a flat list of what a user could do on the screen and writes it as an S-expression or as
// JSON. The walk starts at the top modal overlay, or at widget 0 without one, and recurses through
// _generate_default_actions, which adds a widget's own actions before those of its children and
// has special walkers for scroll views, grids and tab views. Actions hold views of names and texts
// instead of copies, so the tree must not change between walk and formatting. The two foreign
// procedures do both in one expression and keep only the finished text.
constexpr uint8_t HIDDEN = vxui_bit(Widget_Flag::Hidden);
constexpr uint8_t DISABLED = vxui_bit(Widget_Flag::Disabled);
constexpr uint8_t ACCEPTS_FOCUS = vxui_bit(Widget_Flag::Accepts_Focus);

// Strict comparisons: rectangles that merely share an edge do not overlap. With a clip from 0 to
// 100, a widget starting at 100 is out and one starting at 99 is in.
bool overlaps(const VXUI_Rect& r, const VXUI_Rect& clip) {
    return r.x < clip.x + clip.w && clip.x < r.x + r.w && r.y < clip.y + clip.h && clip.y < r.y + r.h;
}

// Fills the fields common to all kinds; row, amount, tab and text fields keep their defaults until
// the caller sets them. The bounds are the whole widget rectangle, not cut to the clip.
VXUI_Action make(VXUI_Action_Kind kind, const VXUI_Handle& h, const VXUI_WidgetBase* base, float salience) {
    VXUI_Action a;
    a.kind = kind;
    a.widget_name = h.name;
    a.widget_kind = h.kind;
    a.bounds = base->box_model.computed_rect;
    a.salience = salience;
    return a;
}

// The context goes on unchanged, so a scroll view's clip reaches its descendants at any depth
// until an inner scroll view replaces it.
void walk_children(VXUI_State* state, int32_t index, const VXUI_Action_Context& ctx, std::vector<VXUI_Action>* out) {
    // Copied: a child's walk must not see the vector move under it.
    std::vector<VXUI_HandleId> kids = vxui_tree_get_handle_ptr(&state->widgets, index)->child_indices;
    for (VXUI_HandleId k : kids) _generate_default_actions(state, k, ctx, out);
}

// Takes the action by value, so a caller can use one prepared action as the pattern for both
// directions.
void add_scroll(std::vector<VXUI_Action>* out, VXUI_Action a, VXUI_Scroll_Direction d, float amount) {
    a.kind = VXUI_Action_Kind::Scroll;
    a.direction = d;
    a.amount = amount;
    a.salience = 0.6f;
    out->push_back(a);
}

void enumerate_scrollview_children(VXUI_State* state, int32_t index, const VXUI_WidgetBase* v,
                                   const VXUI_Action_Context& ctx, std::vector<VXUI_Action>* out) {
    const VXUI_Handle& h = *vxui_tree_get_handle_ptr(&state->widgets, index);
    const VXUI_WidgetBoxModel& box = v->box_model;
    const float height = box.computed_rect.h;
    // Scrolling is offered only when the content is taller than the view, and only in directions
    // with room left. Height 200 and content 500 allow offsets up to 300: at 0 only Down is
    // listed, at 300 only Up, in between both.
    if (height < box.content_height) {
        VXUI_Action base_action = make(VXUI_Action_Kind::Scroll, h, v, 0.6f);
        if (box.scroll_y < box.content_height - height)
            add_scroll(out, base_action, VXUI_Scroll_Direction::Down, 50.0f);
        if (box.scroll_y > 0) add_scroll(out, base_action, VXUI_Scroll_Direction::Up, 50.0f);
    }
    // The view's rectangle replaces the outer clip and is not intersected with it; children are
    // tested against this view alone.
    VXUI_Action_Context inner{ctx.state, box.computed_rect, true};
    walk_children(state, index, inner, out);
}

void enumerate_grid_actions(VXUI_State* state, int32_t index, VXUI_WidgetBase* base, std::vector<VXUI_Action>* out) {
    const VXUI_Handle& h = *vxui_tree_get_handle_ptr(&state->widgets, index);
    auto* g = reinterpret_cast<VXUI_Grid*>(base);
    // Stays 0 when the grid has no row_count to ask. Down is then not offered, while Up and the
    // visible rows still are.
    int64_t total = 0;
    if (g->interface && g->interface->core && g->interface->core->row_count)
        total = g->interface->core->row_count(Grid_Region{}, g->interface->userdata);
    VXUI_Action a = make(VXUI_Action_Kind::Scroll, h, base, 0.6f);
    // The end row is exclusive. With 100 rows and 20 to 30 visible, both directions are listed,
    // followed by Select for rows 20 to 29. One step is one default row height.
    if (g->hot.visible_row_end < total) add_scroll(out, a, VXUI_Scroll_Direction::Down, g->hot.default_row_height);
    if (g->hot.visible_row_start > 0) add_scroll(out, a, VXUI_Scroll_Direction::Up, g->hot.default_row_height);
    for (int64_t r = g->hot.visible_row_start; r < g->hot.visible_row_end; ++r) {
        // Every row action carries the grid's name and rectangle; only the row number tells them
        // apart.
        VXUI_Action s = make(VXUI_Action_Kind::Select, h, base, 0.7f);
        s.row = static_cast<int32_t>(r);
        // No single column is meant; the S-expression shows row 20 as (20 . -1).
        s.col = -1;
        out->push_back(s);
    }
    if (base->flags & ACCEPTS_FOCUS) out->push_back(make(VXUI_Action_Kind::Focus, h, base, 0.5f));
}

// Works from two lists: the tab buttons give the Tab_Switch actions, and the content ranges decide
// which children are walked. Children outside the active tab's range are left out.
void enumerate_tabview_children(VXUI_State* state, int32_t index, VXUI_WidgetBase* base,
                                const VXUI_Action_Context& ctx, std::vector<VXUI_Action>* out) {
    const VXUI_Handle& h = *vxui_tree_get_handle_ptr(&state->widgets, index);
    auto* t = reinterpret_cast<VXUI_TabView*>(base);
    for (size_t i = 0; i < t->tab_button_indices.size(); ++i) {
        VXUI_HandleId button = t->tab_button_indices[i];
        // An index outside the handles stops the program with the fatal message.
        const VXUI_Handle& bh = *vxui_tree_get_handle_ptr(&state->widgets, button);
        VXUI_WidgetBase* bb = vxui_tree_get_widget_base(state, button);
        // A hidden button is skipped but still counted, so tab_index stays the position in the
        // list: with the second of three hidden, 0 and 2 are reported.
        if (!bb || (bb->flags & HIDDEN)) continue;
        VXUI_Action a = make(VXUI_Action_Kind::Tab_Switch, h, base, 0.8f);
        // The bounds and tab name come from the button, while the widget name remains that of the
        // tab view.
        a.bounds = bb->box_model.computed_rect;
        a.tab_index = static_cast<int32_t>(i);
        a.tab_name = bh.name;
        out->push_back(a);
    }
    // Without a valid active tab the switches above are still listed, but no content is walked.
    if (t->active_tab_index < 0 || t->active_tab_index >= static_cast<int64_t>(t->tab_content_ranges.size())) return;
    // A copy, so the end adjusted below does not alter the stored range. Start 12 with end 0
    // becomes 12 to 13, which admits child 12 only.
    VXUI_Tab_Content_Range range = t->tab_content_ranges[static_cast<size_t>(t->active_tab_index)];
    // The markup loader records each tab's content container with no end:
    // such a range stands for that container alone.
    if (range.end_index <= range.start_index) range.end_index = range.start_index + 1;
    std::vector<VXUI_HandleId> kids = h.child_indices;
    for (VXUI_HandleId k : kids) {
        if (k >= range.start_index && k < range.end_index) _generate_default_actions(state, k, ctx, out);
    }
}

// ---- Text forms ---------------------------------------------------------------

const char* direction_name(VXUI_Scroll_Direction d) {
    switch (d) {
    case VXUI_Scroll_Direction::Up: return "up";
    case VXUI_Scroll_Direction::Down: return "down";
    case VXUI_Scroll_Direction::Left: return "left";
    case VXUI_Scroll_Direction::Right: return "right";
    }
    // Reached only by a value outside the enum. The switch has no default, which lets the compiler
    // warn about a direction added without a name.
    return "unknown";
}

void append_json_string(std::string* out, std::string_view s) {
    out->push_back('"');
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20;
    // they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                *out += buf;
            } else {
                out->push_back(static_cast<char>(c));
            }
        }
    }
    out->push_back('"');
}

// Differs from the JSON form: only the quote and the backslash get a short escape. Other control
// characters, and 0x7f, become hex escapes that end in a semicolon, so a newline is written \xa;
// and a following digit cannot be read as part of it.
void append_scheme_string(std::string* out, std::string_view s) {
    out->push_back('"');
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%x;", c);
            *out += buf;
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    out->push_back('"');
}

// The format must consume exactly one double. Output beyond 63 characters would be cut, so keep
// literal text in the format short.
void appendf(std::string* out, const char* fmt, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    *out += buf;
}

std::string_view kind_type_name(VXUI_WidgetKind kind) { return widget_type_info(kind)->type_name; }

}  // namespace

const char* vxui_action_kind_name(VXUI_Action_Kind kind) {
    // Indexed by the enum's value, so the order must match the enum's and a new kind needs its
    // name at the same position. Values past the end give "unknown".
    static const char* const names[] = {"click",  "focus",  "type",      "toggle", "select",
                                        "scroll", "tab-switch", "key-press", "expand", "collapse"};
    auto k = static_cast<size_t>(kind);
    return k < sizeof names / sizeof names[0] ? names[k] : "unknown";
}

void _generate_default_actions(VXUI_State* state, int32_t index, const VXUI_Action_Context& ctx,
                               std::vector<VXUI_Action>* out) {
    if (index < 0 || index >= static_cast<int32_t>(state->widgets.handles.len)) return;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    if (!base) return;
    // Returning here also leaves out everything below the widget, so an enabled child of a
    // disabled container is not listed. The clip test on the next line prunes in the same way.
    if (base->flags & (HIDDEN | DISABLED)) return;
    if (ctx.clip_applies && !overlaps(base->box_model.computed_rect, ctx.clip)) return;

    const VXUI_Handle& h = *vxui_tree_get_handle_ptr(&state->widgets, index);
    const Widget_Type_Info* info = widget_type_info(h.kind);
    const bool af = base->flags & ACCEPTS_FOCUS;
    // A type's own function replaces the default actions only; the switch after this block still
    // walks the children.
    if (info && info->enumerate_actions) {
        info->enumerate_actions(&state->widgets.pool, h.concrete_object_index, out);
    } else {
        using K = VXUI_WidgetKind;
        switch (h.kind) {
        case K::Button:
            out->push_back(make(VXUI_Action_Kind::Click, h, base, 1.0f));
            if (af) out->push_back(make(VXUI_Action_Kind::Focus, h, base, 0.5f));
            break;
        case K::ComboBox:
        case K::MenuItem: out->push_back(make(VXUI_Action_Kind::Click, h, base, 1.0f)); break;
        case K::Checkbox:
        case K::RadioButton:
        case K::ToggleSwitch:
            out->push_back(make(VXUI_Action_Kind::Toggle, h, base, 1.0f));
            if (af) out->push_back(make(VXUI_Action_Kind::Focus, h, base, 0.5f));
            break;
        case K::TextInput:
        case K::TextArea: {
            // Focus is listed without looking at the flag and ranks above Type, which fits
            // sys_type: it needs a focused widget first.
            out->push_back(make(VXUI_Action_Kind::Focus, h, base, 0.9f));
            VXUI_Action t = make(VXUI_Action_Kind::Type, h, base, 0.8f);
            t.current = h.kind == K::TextInput ? reinterpret_cast<VXUI_TextInput*>(base)->text
                                               : reinterpret_cast<VXUI_TextArea*>(base)->text;
            out->push_back(t);
            break;
        }
        case K::Slider:
        default:
            if (af) {
                // A slider's focus ranks higher, 0.7 against 0.5 for other kinds that land here.
                out->push_back(make(VXUI_Action_Kind::Focus, h, base, h.kind == K::Slider ? 0.7f : 0.5f));
            }
            break;
        }
    }

    // Runs after either branch above, so children follow their parent in the list. A grid is the
    // one kind whose children are not walked.
    switch (h.kind) {
    case VXUI_WidgetKind::ScrollView: enumerate_scrollview_children(state, index, base, ctx, out); break;
    case VXUI_WidgetKind::Grid: enumerate_grid_actions(state, index, base, out); break;
    case VXUI_WidgetKind::TabView: enumerate_tabview_children(state, index, base, ctx, out); break;
    default: walk_children(state, index, ctx, out); break;
    }
}

std::vector<VXUI_Action> vxui_get_available_actions(VXUI_State* state) {
    std::vector<VXUI_Action> out;
    if (!state || state->widgets.handles.len == 0) return out;
    // While a modal overlay is up, only its subtree is listed, and the widgets behind it are left
    // out.
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    // No clip at the root, so the empty rectangle is never compared; clipping starts at the first
    // scroll view.
    VXUI_Action_Context root{state, {}, false};
    _generate_default_actions(state, modal >= 0 ? modal : 0, root, &out);
    return out;
}

// Each entry is a list of action kind, widget name, type name, rectangle, a detail for some kinds,
// and the salience last. The detail is positional: the fifth element of a click is its salience,
// but that of a scroll is a pair such as (down . 50.0). A reader must therefore go by the kind
// first.
std::string vxui_actions_to_sexpr(VXUI_State* state, const std::vector<VXUI_Action>& actions) {
    if (!state || actions.empty()) return "()";
    std::string out = "(";
    for (size_t i = 0; i < actions.size(); ++i) {
        const VXUI_Action& a = actions[i];
        if (i > 0) out += "\n ";
        out += "(";
        out += vxui_action_kind_name(a.kind);
        out += " ";
        append_scheme_string(&out, a.widget_name);
        out += " ";
        out += kind_type_name(a.widget_kind);
        char rect[160];
        std::snprintf(rect, sizeof rect, " (%.1f %.1f %.1f %.1f)", a.bounds.x, a.bounds.y, a.bounds.w, a.bounds.h);
        out += rect;
        switch (a.kind) {
        case VXUI_Action_Kind::Type:
            out += " ";
            append_scheme_string(&out, a.current);
            break;
        case VXUI_Action_Kind::Select: out += " (" + std::to_string(a.row) + " . " + std::to_string(a.col) + ")"; break;
        case VXUI_Action_Kind::Scroll:
            out += " (";
            out += direction_name(a.direction);
            appendf(&out, " . %.1f)", a.amount);
            break;
        case VXUI_Action_Kind::Tab_Switch:
            out += " (" + std::to_string(a.tab_index) + " . ";
            append_scheme_string(&out, a.tab_name);
            out += ")";
            break;
        // The remaining kinds have no detail, so their salience follows the rectangle directly.
        default: break;
        }
        appendf(&out, " %.2f)", a.salience);
    }
    out += ")";
    return out;
}

// Same content as the S-expression, but details are named fields, so their absence does not shift
// anything. Null state and an empty list both give an object with an empty array, which still
// parses.
std::string vxui_actions_to_json(VXUI_State* state, const std::vector<VXUI_Action>& actions) {
    if (!state || actions.empty()) return "{\"actions\":[]}";
    std::string out = "{\"actions\":[";
    for (size_t i = 0; i < actions.size(); ++i) {
        const VXUI_Action& a = actions[i];
        if (i > 0) out += ",";
        out += "{\"type\":\"";
        // Not escaped, since the name comes from the fixed table above; widget names and texts do
        // go through append_json_string.
        out += vxui_action_kind_name(a.kind);
        out += "\",\"widget_name\":";
        append_json_string(&out, a.widget_name);
        out += ",\"widget_kind\":";
        append_json_string(&out, kind_type_name(a.widget_kind));
        char buf[200];
        std::snprintf(buf, sizeof buf, ",\"bounds\":{\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f},\"salience\":%.2f",
                      a.bounds.x, a.bounds.y, a.bounds.w, a.bounds.h, a.salience);
        out += buf;
        switch (a.kind) {
        case VXUI_Action_Kind::Type:
            out += ",\"current\":";
            append_json_string(&out, a.current);
            break;
        case VXUI_Action_Kind::Select:
            out += ",\"row\":" + std::to_string(a.row) + ",\"col\":" + std::to_string(a.col);
            break;
        case VXUI_Action_Kind::Scroll:
            out += ",\"direction\":\"";
            out += direction_name(a.direction);
            // The format starts with the quote that closes the direction's string.
            appendf(&out, "\",\"amount\":%.1f", a.amount);
            break;
        case VXUI_Action_Kind::Tab_Switch:
            out += ",\"tab_index\":" + std::to_string(a.tab_index) + ",\"tab_name\":";
            append_json_string(&out, a.tab_name);
            break;
        default: break;
        }
        out += "}";
    }
    out += "]}";
    return out;
}

// ---- Foreign procedures --------------------------------------------------------

namespace {

// Copies a formatted text into the calling procedure's reused buffer.
const char* _chez_actions_to_cstring(std::string* buffer, const std::string& text) {
    buffer->assign(text);
    return buffer->c_str();
}

}  // namespace

const char* sys_get_actions() {
    static std::string buffer;
    // May be null: the walk then gives an empty list and the formatter its empty form, so the
    // script always receives readable text.
    VXUI_State* state = chez_bridge_state();
    return _chez_actions_to_cstring(&buffer, vxui_actions_to_sexpr(state, vxui_get_available_actions(state)));
}

const char* sys_get_actions_json() {
    static std::string buffer;
    VXUI_State* state = chez_bridge_state();
    return _chez_actions_to_cstring(&buffer, vxui_actions_to_json(state, vxui_get_available_actions(state)));
}
