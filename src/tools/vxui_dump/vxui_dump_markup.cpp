/*
 * Turns widgets into lists of key and value texts and prints only the values that differ from a
 * newly created widget of the same kind. Each widget is collected twice through the same
 * functions, once from the loaded tree and once from a scratch pool, and the two lists are
 * compared position by position. That works only while the functions push the same keys in the
 * same order for a given kind. The file entry points read and parse the markup with standard
 * output silenced, then either dump and destroy one state per window or fill a state the caller
 * owns.
 */
#include "vxui_dump_markup.h"

#include "vxui_class_registry.h"
#include "vxui_markup_load.h"
#include "vxui_recording_emitter.h"
#include "vxui_widget_creators.h"
#include "vxui_widget_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

// Six significant digits, without trailing zeros: 0.5 gives "0.5" and 1000000 gives "1e+06". Since
// the dump compares these texts, two values that differ only beyond the sixth digit count as
// equal.
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Order is red, green, blue, alpha, two hex digits each: 32, 48, 64, 255 gives "#203040ff". With
// components up to 255 the text takes ten bytes including its terminator.
std::string color(VXUI_Color c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
    return buf;
}

template <class E, size_t N>
std::string bits(uint32_t set, const char* const (&names)[N]) {
    // Entry i of `names` stands for bit i, so a table must follow the bit order of its enum. With
    // the widget flag names, a set of 5 (bits 0 and 2) gives "Hidden|Hovered". Bits beyond the end
    // of the table are not shown.
    std::string out;
    for (size_t i = 0; i < N; ++i) {
        if (!(set & (1u << i))) continue;
        if (!out.empty()) out += '|';
        out += names[i];
    }
    return out.empty() ? "none" : out;
}

const char* font_name(VXUI_Font_Type f) {
    // Indexed by the enum's numeric value, so a new font type has to be added here at the same
    // position. Values past the end print "?".
    static const char* const names[] = {"Body", "H1", "H2", "H3", "H4", "H5", "H6", "Caption", "Section",
                                        "BodyItalic", "BodyBold", "Code", "CodeBold", "CodeItalic", "CodeLight"};
    auto i = static_cast<size_t>(f);
    return i < std::size(names) ? names[i] : "?";
}

template <class T>
std::string list(const std::vector<T>& v) {
    // Strings are quoted, numbers are written plainly: 3 and 7 give "[3,7]", and an empty vector
    // gives "[]".
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, std::string>)
            out += vxui_quoted_text(v[i]);
        else out += std::to_string(v[i]);
    }
    return out + "]";
}

// Pushes every entry unconditionally, even when a value is empty or zero. Leaving one out for some
// widgets would shift the later entries against those of the default widget and make the
// comparison pair up different properties.
void base_props(const VXUI_WidgetBase& b, Props& p) {
    // These tables are indexed by bit number or enum value, so their order is part of their
    // meaning and must change together with the enums.
    static const char* const explicit_names[] = {
        "Margin_Left", "Margin_Right", "Margin_Top", "Margin_Bottom", "Padding_Left", "Padding_Right",
        "Padding_Top", "Padding_Bottom", "Spacing", "Width", "Height", "Width_Pct", "Height_Pct", "Min_Width",
        "Min_Height", "Max_Width", "Max_Height", "Bg_Color", "Fg_Color"};
    static const char* const flag_names[] = {"Hidden", "Disabled", "Hovered", "Active", "Focused", "Accepts_Focus"};
    static const char* const align_names[] = {"auto", "start", "center", "end", "stretch"};
    static const char* const layer_names[] = {"normal", "modal", "overlay"};
    static const char* const position_names[] = {"flow", "above", "below", "left", "right", "window_centered",
                                                 "coord"};
    const VXUI_WidgetBoxModel& m = b.box_model;
    p.push_back({"width", num(m.constraints.width)});
    p.push_back({"height", num(m.constraints.height)});
    p.push_back({"min_width", num(m.constraints.min_width)});
    p.push_back({"min_height", num(m.constraints.min_height)});
    p.push_back({"max_width", num(m.constraints.max_width)});
    p.push_back({"max_height", num(m.constraints.max_height)});
    p.push_back({"flex_grow", num(m.flex_grow)});
    p.push_back({"flex_shrink", num(m.flex_shrink)});
    p.push_back({"flex_basis", num(m.flex_basis)});
    // The remainder keeps the index inside the table, here and for the layer and position below.
    // It must match the table's length when a name is added.
    p.push_back({"align_self", align_names[static_cast<size_t>(m.align_self) % 5]});
    p.push_back({"spacing", num(m.spacing)});
    p.push_back({"tab_index", std::to_string(m.tab_index)});
    p.push_back({"x", num(m.coord_x)});
    p.push_back({"y", num(m.coord_y)});
    p.push_back({"explicit", bits<Explicit_Property>(m.explicit_flags, explicit_names)});
    p.push_back({"flags", bits<Widget_Flag>(b.flags, flag_names)});
    p.push_back({"bg_color", color(b.bg_color)});
    p.push_back({"fg_color", color(b.fg_color)});
    std::string classes;
    // Classes are stored as registry ids; their names are joined in stored order, so the same
    // classes in another order give a different text.
    for (uint16_t id : b.classes) {
        if (!classes.empty()) classes += ',';
        classes += vxui_class_registry_name(id);
    }
    p.push_back({"classes", classes.empty() ? "none" : classes});
    p.push_back({"layer", layer_names[static_cast<size_t>(b.render_layer) % 3]});
    p.push_back({"position", position_names[static_cast<size_t>(b.position_mode) % 7]});
    p.push_back({"anchor", vxui_quoted_text(b.anchor_widget)});
}

// Adds what is particular to a kind after the common properties. `i` is the index within that
// kind's own array in the pool, not a handle into the tree. As with the common part, each case
// must push the same keys every time, with placeholders for absent values.
void kind_props(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex i, Props& p) {
    using K = VXUI_WidgetKind;
    switch (kind) {
    case K::Button: {
        const VXUI_Button& r = pool->buttons[i];
        p.push_back({"text", vxui_quoted_text(r.text)});
        p.push_back({"font", font_name(r.font)});
        p.push_back({"menu_name", vxui_quoted_text(r.menu_name)});
        break;
    }
    case K::Label: {
        const VXUI_Label& r = pool->labels[i];
        p.push_back({"text", vxui_quoted_text(r.text)});
        p.push_back({"font", font_name(r.font)});
        break;
    }
    case K::Checkbox: {
        const VXUI_Checkbox& r = pool->checkboxes[i];
        p.push_back({"text", vxui_quoted_text(r.text)});
        p.push_back({"is_checked", r.is_checked ? "true" : "false"});
        break;
    }
    case K::RadioButton: {
        const VXUI_RadioButton& r = pool->radiobuttons[i];
        p.push_back({"text", vxui_quoted_text(r.text)});
        p.push_back({"group_name", vxui_quoted_text(r.group_name)});
        p.push_back({"is_selected", r.is_selected ? "true" : "false"});
        break;
    }
    case K::ToggleSwitch: p.push_back({"is_on", pool->toggleswitches[i].is_on ? "true" : "false"}); break;
    case K::ProgressBar:
        p.push_back({"value", num(pool->progressbars[i].value)});
        p.push_back({"text", vxui_quoted_text(pool->progressbars[i].text)});
        break;
    case K::Slider: p.push_back({"value", num(pool->sliders[i].value)}); break;
    case K::ComboBox: {
        const VXUI_ComboBox& r = pool->comboboxes[i];
        p.push_back({"items", list(r.items)});
        p.push_back({"selected_text", vxui_quoted_text(r.selected_text)});
        p.push_back({"selected_index", std::to_string(r.selected_index)});
        break;
    }
    case K::TextInput:
        p.push_back({"text", vxui_quoted_text(pool->textinputs[i].text)});
        p.push_back({"placeholder", vxui_quoted_text(pool->textinputs[i].placeholder)});
        break;
    case K::TextArea:
        p.push_back({"text", vxui_quoted_text(pool->textareas[i].text)});
        p.push_back({"placeholder", vxui_quoted_text(pool->textareas[i].placeholder)});
        break;
    case K::Image: p.push_back({"image_path", vxui_quoted_text(pool->images[i].image_path)}); break;
    case K::JaggedTreeView: p.push_back({"path", vxui_quoted_text(pool->jaggedtreeviews[i].path)}); break;
    case K::Grid: {
        const VXUI_Grid& r = pool->grids[i];
        p.push_back({"model_name", vxui_quoted_text(r.model_name)});
        std::vector<std::pair<std::string, std::string>> params;
        // The parameters may be absent, which prints as "{}".
        if (r.model_params) params.assign(r.model_params->begin(), r.model_params->end());
        // Sorting by key makes the text independent of the order in which the container yields its
        // entries, so dumps can be compared between runs.
        std::sort(params.begin(), params.end());
        std::string text = "{";
        for (size_t k = 0; k < params.size(); ++k) {
            if (k) text += ',';
            text += params[k].first + "=" + vxui_quoted_text(params[k].second);
        }
        p.push_back({"model_params", text + "}"});
        // Only the presence of a model is shown, as a pointer value would differ from run to run.
        p.push_back({"model", r.interface ? "attached" : "none"});
        p.push_back({"row_height", num(r.hot.default_row_height)});
        p.push_back({"header_height", num(r.hot.header_height)});
        break;
    }
    case K::Treemap: {
        const VXUI_Treemap& r = pool->treemaps[i];
        p.push_back({"model_name", vxui_quoted_text(r.model_name)});
        p.push_back({"refresh_seconds", num(r.refresh_seconds)});
        p.push_back({"min_size_pct", num(r.min_size_pct)});
        break;
    }
    case K::FlameGraph:
        p.push_back({"row_height", num(pool->flamegraphs[i].row_height)});
        p.push_back({"min_visible_width", num(pool->flamegraphs[i].min_visible_width)});
        break;
    case K::MenuItem: p.push_back({"text", vxui_quoted_text(pool->menuitems[i].text)}); break;
    case K::Menu: p.push_back({"items", list(pool->menus[i].items)}); break;
    case K::TabView: {
        const VXUI_TabView& r = pool->tabviews[i];
        p.push_back({"active_tab_index", std::to_string(r.active_tab_index)});
        p.push_back({"tab_width", num(r.tab_width)});
        p.push_back({"tab_buttons", list(r.tab_button_indices)});
        std::vector<VXUI_HandleId> starts;
        // Reduces each content range to its start, so a change elsewhere in a range does not show
        // up in the dump.
        for (const VXUI_Tab_Content_Range& c : r.tab_content_ranges) starts.push_back(c.start_index);
        p.push_back({"tab_contents", list(starts)});
        break;
    }
    // Other kinds have nothing to add, and their lines carry common properties only.
    default: break;
    }
}

// What properties print while a document loads (menu notes) is not part of
// any dump, and a failed load prints nothing on standard output.
struct Stdout_Silenced {
    // A descriptor stays -1 when it could not be obtained. Redirecting and restoring both require
    // the two to be valid, so after a failure standard output is simply left as it was.
    int saved = -1, devnull = -1;
    Stdout_Silenced() {
        // Text buffered earlier must reach the real output before the descriptor is switched, or
        // it would be lost in /dev/null.
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        devnull = open("/dev/null", O_WRONLY);
        // Works on the descriptor rather than the stream, so it also catches code that writes to
        // it without going through stdio.
        if (saved >= 0 && devnull >= 0) dup2(devnull, STDOUT_FILENO);
    }
    ~Stdout_Silenced() {
        // Whatever was printed during the silence may still sit in the buffer. Flushing it while
        // the descriptor points at /dev/null discards it; after the restore it would appear in the
        // dump.
        std::fflush(stdout);
        if (saved >= 0 && devnull >= 0) dup2(saved, STDOUT_FILENO);
        if (devnull >= 0) close(devnull);
        if (saved >= 0) close(saved);
    }
};

// Used for the loaded widget and for its default counterpart alike, which is what keeps the two
// lists aligned.
Props collect(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index) {
    Props p;
    base_props(*vxui_dispatch_pool_get(pool, kind, index), p);
    kind_props(pool, kind, index, p);
    return p;
}

}  // namespace

void vxui_dump_state(VXUI_State* state, std::FILE* out) {
    // The tree printer takes no stream, so `out` is flushed before it and standard output after
    // it. This keeps the lines in order when both lead to the same place.
    std::fflush(out);
    VXUI_Tree& tree = state->widgets;
    for (int64_t h = 0; h < tree.handles.size(); ++h) {
        if (tree.handles[h].parent_index < 0) vxui_debug_print_tree(&tree, static_cast<VXUI_HandleId>(h), 0);
    }
    std::fflush(stdout);
    // A separate pool keeps the default widgets out of the tree being dumped. It gains one widget
    // per handle and goes away with this call.
    VXUI_WidgetPool defaults;
    for (int64_t h = 0; h < tree.handles.size(); ++h) {
        const VXUI_Handle& handle = tree.handles[h];
        Props actual = collect(&tree.pool, handle.kind, handle.concrete_object_index);
        // The creator table is indexed by the numeric kind. Passing the same name keeps anything
        // derived from it from showing up as a difference.
        VXUI_Push_Result d = vxui_widget_creators[static_cast<unsigned>(handle.kind)](handle.name, &defaults, nullptr);
        Props fresh = collect(&defaults, handle.kind, d.index);
        std::string line = "  ";
        line += vxui_widget_kind_name(handle.kind);
        line += ' ';
        line += handle.name.empty() ? std::string("(unnamed)") : std::string(handle.name);
        for (size_t k = 0; k < actual.size(); ++k) {
            // Pairs entries by position, not by key, and compares the formatted texts.
            if (actual[k].second != fresh[k].second) line += " " + actual[k].first + "=" + actual[k].second;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fflush(out);
}

int vxui_dump_markup_file(const char* path) {
    std::string text, error;
    if (!vxui_markup_read_file(path, &text, &error)) {
        std::fprintf(stderr, "vxui_dump: %s\n", error.c_str());
        return 1;
    }
    Multi_Window_Result windows;
    bool ok;
    {
        Stdout_Silenced quiet;
        ok = vxui_parse_markup_windows(text, &windows);
    }
    vxui_markup_print_notes(windows.notes);
    if (!ok) return 1;
    // Each window has a state of its own, which is destroyed here as soon as it has been printed.
    for (Multi_Window_Entry& w : windows.windows) {
        vxui_dump_state(w.state, stdout);
        vxui_destroy(w.state);
    }
    return 0;
}

// Unlike the multi-window route, this fills a state that the caller owns and still has to destroy
// after a failure. A read error passes on the reader's message, while a parse failure gets a
// general one.
bool dump_load_markup(VXUI_State* state, const std::string& path, std::string* error) {
    std::string text;
    if (!vxui_markup_read_file(path.c_str(), &text, error)) return false;
    bool ok;
    {
        Stdout_Silenced quiet;
        ok = vxui_parse_markup(text, state);
    }
    if (!ok) *error = "the markup did not load";
    return ok;
}
