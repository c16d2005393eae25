// The geometry trace's grid cell record: see the header.
#include "grid_cell_trace.h"

#include "trace_events.h"

namespace {

// Builds one "grid_cell" trace event per call: the widget context goes in first, then the indices,
// rectangle, content kind, background and plain text, and finish closes the record. The kind is
// found by visiting the content variant with one overload per alternative, so an alternative added
// to Cell_Content needs an overload here too.
const char* content_name(const Cell_Content& c) {
    struct Name {
        const char* operator()(const std::monostate&) const { return "unknown"; }
        const char* operator()(const Empty_Content&) const { return "empty"; }
        const char* operator()(const Text_Content&) const { return "text"; }
        const char* operator()(const Number_Content&) const { return "number"; }
        const char* operator()(const Progress_Content&) const { return "progress"; }
        const char* operator()(const Sparkline_Content&) const { return "sparkline"; }
        const char* operator()(const Boolean_Content&) const { return "boolean"; }
        const char* operator()(const Dropdown_Content&) const { return "dropdown"; }
        const char* operator()(const Composite_Content&) const { return "composite"; }
        const char* operator()(const Custom_Content&) const { return "custom"; }
        const char* operator()(const Tree_Content&) const { return "tree"; }
    };
    return std::visit(Name{}, c);
}

}  // namespace

void grid_trace_cell(const Widget_Geometry_Context* ctx, int64_t row, int64_t col, int64_t data_row, float x, float y,
                     float w, float h, const Cell_Content& content, VXUI_Color background) {
    Trace_Event ev("grid_cell");
    trace_geometry_add_context_widget(ev, ctx);
    ev.integer("row", row).integer("col", col);
    // A negative data_row leaves the field out, so a reader knows an unmapped row by the absent
    // key, not by -1.
    if (data_row >= 0) ev.integer("data_row", data_row);
    ev.number("x", x).number("y", y).number("w", w).number("h", h);
    // The flag is true for any nonzero alpha. The packed colour is written either way, so a
    // transparent cell still has a background field.
    ev.string("content", content_name(content)).boolean("has_background", background.alpha != 0);
    ev.color("background", vxui_color_pack(background));
    // What a reader of the cell would copy: a check box's mark, a progress
    // percentage and a number's formatted text too.
    const std::string_view text = cell_content_plain_text(&content);
    // The length is that of the whole text in bytes, independent of what short_text stores.
    ev.short_text("text", text, "text_truncated").integer("text_len", static_cast<int64_t>(text.size()));
    ev.finish();
}
