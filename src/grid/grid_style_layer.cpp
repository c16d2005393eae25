// Layered grid style provider.
#include "grid_style_layer.h"

#include "vxui_grid_defaults.h"

namespace {

// Looked up on every call, so a changed `base` counts from the next call on. A null layer or a
// null base both lead to the default provider, which the callers use without a null test.
Grid_Style_Interface* base_of(void* userdata) {
    auto* layer = static_cast<Grid_Style_Layer*>(userdata);
    return layer && layer->base ? layer->base : grid_default_style_interface();
}

Grid_Style_Layer* layer_of(void* userdata) { return static_cast<Grid_Style_Layer*>(userdata); }

// Lays an override's partial style over the base's answer. The flags are needed where the zero
// value is a real choice, such as Left, false or a sparkline minimum of 0; colours have no flag,
// so an override cannot turn a visible base colour transparent.
void merge(const Grid_Partial_Cell_Style& p, Grid_Cell_Style* s) {
    if (p.style.text_color.alpha != 0) s->text_color = p.style.text_color;
    if (p.style.bg_color.alpha != 0) s->bg_color = p.style.bg_color;
    if (p.style.progress_bar_color.alpha != 0) s->progress_bar_color = p.style.progress_bar_color;
    if (p.set_justification) s->justification = p.style.justification;
    if (p.set_font) s->font = p.style.font;
    if (p.set_renderer) s->renderer = p.style.renderer;
    if (p.set_progress_show_text) s->progress_show_text = p.style.progress_show_text;
    if (p.set_progress_color_mode) s->progress_color_mode = p.style.progress_color_mode;
    if (p.set_sparkline_type) s->sparkline_type = p.style.sparkline_type;
    if (p.set_sparkline_min) s->sparkline_min = p.style.sparkline_min;
    if (p.set_sparkline_max) s->sparkline_max = p.style.sparkline_max;
    if (p.set_format) {
        const Grid_Value_Format& f = p.style.format;
        Grid_Value_Format& d = s->format;
        if (f.kind != Grid_Format_Kind::Default) d.kind = f.kind;
        // A fresh partial style has precision 0, which counts as set: an override that sets
        // set_format but wants the base's precision must store a negative number here. With a base
        // precision of 2, leaving 0 gives 0 and storing -1 keeps 2.
        if (f.precision >= 0) d.precision = f.precision;
        if (!f.prefix.empty()) d.prefix = f.prefix;
        if (!f.suffix.empty()) d.suffix = f.suffix;
        if (!f.null_text.empty()) d.null_text = f.null_text;
        if (!f.true_text.empty()) d.true_text = f.true_text;
        if (!f.false_text.empty()) d.false_text = f.false_text;
        if (!f.custom_text.empty()) d.custom_text = f.custom_text;
    }
}

// The override receives an all-zero partial style.
Grid_Partial_Cell_Style zero_partial() {
    return Grid_Partial_Cell_Style{};
}

// The base answers first and the override then fills a separate partial style, so it does not see
// the base's answer. Each side gets its own userdata: the base its `userdata`, the override the
// layer's `user_data`. Without a base function the merge starts from a default style.
Grid_Cell_Style style_layer_get_cell_style(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value,
                                           Grid_Column_Type type, void* userdata) {
    Grid_Style_Interface* base = base_of(userdata);
    Grid_Cell_Style s = base->get_cell_style ? base->get_cell_style(ctx, value, type, base->userdata) : Grid_Cell_Style{};
    Grid_Style_Layer* layer = layer_of(userdata);
    if (layer && layer->get_cell_style) {
        Grid_Partial_Cell_Style p = zero_partial();
        layer->get_cell_style(ctx, value, type, layer->user_data, &p);
        merge(p, &s);
    }
    return s;
}

// Same order as for cells: base style, then the override's partial style merged over it.
Grid_Cell_Style style_layer_get_header_style(const Grid_Cell_Context* ctx, std::string_view name,
                                             Grid_Column_Type type, void* userdata) {
    Grid_Style_Interface* base = base_of(userdata);
    Grid_Cell_Style s = base->get_header_style ? base->get_header_style(ctx, name, type, base->userdata) : Grid_Cell_Style{};
    Grid_Style_Layer* layer = layer_of(userdata);
    if (layer && layer->get_header_style) {
        Grid_Partial_Cell_Style p = zero_partial();
        layer->get_header_style(ctx, name, type, layer->user_data, &p);
        merge(p, &s);
    }
    return s;
}

// The override is asked first and the base only when it declines. A true answer counts even with
// alpha 0, so unlike a cell colour a row background can be made transparent; whatever an override
// wrote before answering false is dropped.
VXUI_Color style_layer_get_row_bg(Grid_Region region, int64_t row, void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    VXUI_Color out{0, 0, 0, 0};
    if (layer && layer->get_row_bg && layer->get_row_bg(region, row, layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->get_row_bg ? base->get_row_bg(region, row, base->userdata) : VXUI_Color{0, 0, 0, 0};
}

float style_layer_get_column_width(Grid_Region region, int64_t column, void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    float out = 0;
    if (layer && layer->get_column_width && layer->get_column_width(region, column, layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->get_column_width ? base->get_column_width(region, column, base->userdata) : 0.0f;
}

float style_layer_get_default_column_width(void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    float out = 0;
    if (layer && layer->get_default_column_width && layer->get_default_column_width(layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->get_default_column_width ? base->get_default_column_width(base->userdata) : 0.0f;
}

float style_layer_get_row_height(Grid_Region region, void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    float out = 0;
    if (layer && layer->get_row_height && layer->get_row_height(region, layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->get_row_height ? base->get_row_height(region, base->userdata) : 0.0f;
}

// A true answer replaces the whole record, so the override has to fill every metric it wants to be
// other than 0; nothing is merged with the base's.
Grid_Style_Metrics style_layer_get_metrics(void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    Grid_Style_Metrics out{};
    if (layer && layer->get_metrics && layer->get_metrics(layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->get_metrics ? base->get_metrics(base->userdata) : Grid_Style_Metrics{};
}

// An override that answers true hides the base's version, so its number must also change when the
// base's answers change, or users of the version miss a theme change.
uint64_t style_layer_style_version(void* userdata) {
    Grid_Style_Layer* layer = layer_of(userdata);
    uint64_t out = 0;
    if (layer && layer->style_version && layer->style_version(layer->user_data, &out)) return out;
    Grid_Style_Interface* base = base_of(userdata);
    return base->style_version ? base->style_version(base->userdata) : 0;
}

void style_layer_destroy(void*) {}  // the layer is not allocated

}  // namespace

// Fills every slot, even those the layer does not override, so a caller's null test always finds a
// function; what neither layer nor base answers comes out as zero values. Overrides are read from
// the layer at each call and can be changed after this.
Grid_Style_Interface grid_style_layer_interface(Grid_Style_Layer* layer) {
    Grid_Style_Interface s;
    s.get_cell_style = style_layer_get_cell_style;
    s.get_header_style = style_layer_get_header_style;
    s.get_row_bg = style_layer_get_row_bg;
    s.get_column_width = style_layer_get_column_width;
    s.get_default_column_width = style_layer_get_default_column_width;
    s.get_row_height = style_layer_get_row_height;
    s.get_metrics = style_layer_get_metrics;
    s.style_version = style_layer_style_version;
    s.destroy = style_layer_destroy;
    s.userdata = layer;
    return s;
}

void process_cell_style_override(const Grid_Cell_Context* ctx, const Grid_Cell_Value*, Grid_Column_Type, void*,
                                 Grid_Partial_Cell_Style* out) {
    // Other columns return before set_format is raised, so their partial style changes nothing.
    // The texts stay empty, which keeps the base's prefix, suffix and null text for the two
    // columns handled here.
    if (!ctx || !out) return;
    if (ctx->col == 2)
        out->style.format.kind = Grid_Format_Kind::Percentage;
    else if (ctx->col == 3)
        out->style.format.kind = Grid_Format_Kind::Bytes;
    else
        return;
    out->style.format.precision = 1;
    out->set_format = true;
}
