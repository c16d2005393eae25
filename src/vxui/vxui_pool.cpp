// Push procedures with each kind's defaults, the generic append and the typed
// getters with their fatal checks.
#include "vxui_pool.h"

#include "vxui_fatal.h"
#include "vxui_theme.h"

#include <cstdio>

namespace {

// Creates widget records in the pool's per-kind arrays and hands out checked pointers to them. A
// push procedure builds a record on the stack from kind, name, colours and kind defaults, then
// moves it through vxui_pool_append_record, which applies the common reset and returns the new
// index. widget_pool_append takes the kind as a run-time value and adds a record without kind,
// name or those defaults, leaving them to its caller. The getters turn an index back into a
// pointer, which a later push into the same array may invalidate, so callers should keep the index
// and fetch the pointer again.
constexpr VXUI_Color transparent{0, 0, 0, 0};
constexpr VXUI_Color black{0, 0, 0, 255};
constexpr VXUI_Color white{255, 255, 255, 255};
// Shared background of the combo box, text input and text area; a change here recolours all three.
constexpr VXUI_Color sand{235, 219, 178, 255};

// Starts from a value-initialised T, so a field not set here or by the calling push procedure
// keeps its declared default, or zero. T must have a `parent` base record. The allocation indices
// and lifecycle fields are left alone because the append resets them anyway.
template <class T>
T new_record(VXUI_WidgetKind kind, std::string_view name, VXUI_Color bg, VXUI_Color fg) {
    T r{};
    r.parent.kind = kind;
    r.parent.name = name;
    r.parent.bg_color = bg;
    r.parent.fg_color = fg;
    return r;
}

// A record with the colours every kind without its own gets.
template <class T>
T plain_record(VXUI_WidgetKind kind, std::string_view name) {
    return new_record<T>(kind, name, transparent, black);
}

// Theme copied into each Markdown record at push, so changing one record's theme leaves the others
// alone. Sizes fall from h1 to h4, while h5 and h6 use the body size of 16 and differ from it
// through tracking.
MD_Theme markdown_document_defaults() {
    MD_Theme t{};
    t.font_size_body = 16;
    t.font_size_h1 = 39;
    t.font_size_h2 = 31;
    t.font_size_h3 = 25;
    t.font_size_h4 = 20;
    t.font_size_h5 = 16;
    t.font_size_h6 = 16;
    t.font_size_code = 14;
    // This value is on another scale than the heading line heights below, which run from 48 to 24.
    // Times the body size it gives 1.5 * 16 = 24, the same number as the paragraph and block
    // spacing, so a change to one usually calls for a look at the others.
    t.line_height = 1.5f;
    t.line_height_h1 = 48;
    t.line_height_h2 = 40;
    t.line_height_h3 = 32;
    t.line_height_h4 = 24;
    t.line_height_h5 = 24;
    t.line_height_h6 = 24;
    t.paragraph_spacing = 24;
    t.block_spacing = 24;
    t.list_indent = 24;
    t.quote_indent = 24;
    t.code_padding = 16;
    t.code_line_height = 20;
    t.code_block_spacing = 24;
    t.quote_spacing = 24;
    t.quote_bar_gap = 16;
    t.code_block_radius = 8;
    t.list_bullet_radius_factor = 0.18f;
    t.list_marker_gap = 8;
    t.quote_bar_width = 3;
    t.code_bg_extra_y = 2;
    t.inline_code_padding_x = 4;
    t.inline_code_padding_y = 2;
    t.inline_code_radius = 3;
    t.table_cell_padding_x = 16;
    t.table_cell_padding_y = 12;
    t.table_border_width = 1;
    t.tracking_h1 = -0.02f;
    t.tracking_h2 = -0.01f;
    t.tracking_h3 = 0;
    t.tracking_h4 = 0;
    t.tracking_h5 = 0.01f;
    t.tracking_h6 = 0.02f;
    // Markdown colours are 0xRRGGBBAA words (red in the top byte).
    t.color_text = md_rgba(26, 25, 24, 255);
    t.color_heading = md_rgba(26, 25, 24, 255);
    t.color_link = md_rgba(25, 118, 210, 255);
    t.color_code_bg = md_rgba(245, 243, 240, 255);
    t.color_inline_code_bg = md_rgba(240, 238, 235, 255);
    t.color_quote_bar = md_rgba(229, 226, 222, 255);
    t.color_table_border = md_rgba(229, 226, 222, 255);
    t.color_table_header_bg = md_rgba(245, 243, 240, 255);
    return t;
}

// The typed getters' check: past the end, some kinds print a FATAL ERROR line
// on standard output before the panic.
template <class T>
T* checked_get(VXUI_Array<T>& array, VXUI_UIIndex index, VXUI_WidgetKind kind, bool print_line) {
    // The negative test has to come first: the comparison below is signed, so -1 < 3 would pass
    // and the array would be indexed with -1.
    if (index < 0) vxui_bounds_fail(index, array.size());
    // With three records, indices 0 to 2 return here and 3 falls through to the panic. An empty
    // array lets no index through.
    if (index < array.size()) return &array[index];
    const char* name = vxui_widget_kind_name(kind);
    if (print_line) {
        // The length is a 64-bit count, so it is cast to match %d; passing it uncast would make
        // the format and its argument disagree.
        std::printf("FATAL ERROR: %s index %d out of bounds (len=%d)\n", name, index,
                    static_cast<int>(array.size()));
        // Standard output may be buffered, and a panic that ends the process abruptly would lose
        // the line without this flush.
        std::fflush(stdout);
    }
    // Nothing is returned after this call, so the function relies on the panic not coming back.
    vxui_panic("%s index out of bounds", name);
}

}  // namespace

// ---- Push procedures ---------------------------------------------------------

VXUI_Push_Result vxui_pool_push_button(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_Button>(VXUI_WidgetKind::Button, name, {192, 192, 192, 255}, black);
    // The caption starts out equal to the name; a caller wanting another caption sets it on the
    // record after the push.
    r.text = name;
    // The std::move is required, not just cheaper: the append deduces T from both the array and
    // the record, and passing `r` as an lvalue would deduce a reference type that conflicts with
    // the array's element type and fail to compile.
    return vxui_pool_append_record(pool->buttons, std::move(r));
}

VXUI_Push_Result vxui_pool_push_label(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_Label>(VXUI_WidgetKind::Label, name);
    r.text = name;
    return vxui_pool_append_record(pool->labels, std::move(r));
}

VXUI_Push_Result vxui_pool_push_window(VXUI_WidgetPool* pool, std::string_view name) {
    // The name goes into the base record only; unlike buttons and labels, no text field is filled
    // from it.
    return vxui_pool_append_record(pool->windows, plain_record<VXUI_Window>(VXUI_WidgetKind::Window, name));
}

VXUI_Push_Result vxui_pool_push_bare(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->bares, plain_record<VXUI_Bare>(VXUI_WidgetKind::Bare, name));
}

VXUI_Push_Result vxui_pool_push_hbox(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->hboxes, plain_record<VXUI_HBox>(VXUI_WidgetKind::HBox, name));
}

VXUI_Push_Result vxui_pool_push_vbox(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->vboxes, plain_record<VXUI_VBox>(VXUI_WidgetKind::VBox, name));
}

VXUI_Push_Result vxui_pool_push_scrollview(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->scrollviews,
                                   plain_record<VXUI_ScrollView>(VXUI_WidgetKind::ScrollView, name));
}

// Panels and spacers share one array, so their indices come from the same sequence: a panel, a
// spacer and another panel pushed into an empty pool get 0, 1 and 2. The stored kind is what tells
// them apart. Any kind other than Spacer is recorded as Panel, whatever was passed.
VXUI_Push_Result vxui_pool_push_panel(VXUI_WidgetPool* pool, std::string_view name, VXUI_WidgetKind kind) {
    if (kind == VXUI_WidgetKind::Spacer) {
        // Both colours are transparent, so a spacer has no visible colour of its own.
        auto r = new_record<VXUI_Panel>(kind, name, transparent, transparent);
        // The grow factor of 1 makes a spacer take up free room in its parent's flex layout, where
        // equal factors share it equally.
        r.parent.box_model.flex_grow = 1.0f;
        return vxui_pool_append_record(pool->panels, std::move(r));
    }
    return vxui_pool_append_record(pool->panels,
                                   new_record<VXUI_Panel>(VXUI_WidgetKind::Panel, name, {240, 240, 240, 255}, black));
}

VXUI_Push_Result vxui_pool_push_card(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->cards, new_record<VXUI_Card>(VXUI_WidgetKind::Card, name, white, black));
}

VXUI_Push_Result vxui_pool_push_combobox(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_ComboBox>(VXUI_WidgetKind::ComboBox, name, sand, black);
    r.selected_text = "Select...";
    // Index 0 would name the first entry, so -1 stands for no selection and goes with the
    // placeholder text above. Code that selects an entry has to update both fields.
    r.selected_index = -1;
    return vxui_pool_append_record(pool->comboboxes, std::move(r));
}

VXUI_Push_Result vxui_pool_push_checkbox(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_Checkbox>(VXUI_WidgetKind::Checkbox, name);
    r.text = name;
    return vxui_pool_append_record(pool->checkboxes, std::move(r));
}

VXUI_Push_Result vxui_pool_push_radiobutton(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_RadioButton>(VXUI_WidgetKind::RadioButton, name);
    r.text = name;
    return vxui_pool_append_record(pool->radiobuttons, std::move(r));
}

VXUI_Push_Result vxui_pool_push_toggleswitch(VXUI_WidgetPool* pool, std::string_view name) {
    // The name is not copied into a caption here, in contrast to the checkbox and radio button.
    return vxui_pool_append_record(pool->toggleswitches,
                                   plain_record<VXUI_ToggleSwitch>(VXUI_WidgetKind::ToggleSwitch, name));
}

VXUI_Push_Result vxui_pool_push_progressbar(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->progressbars,
                                   plain_record<VXUI_ProgressBar>(VXUI_WidgetKind::ProgressBar, name));
}

VXUI_Push_Result vxui_pool_push_textinput(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->textinputs,
                                   new_record<VXUI_TextInput>(VXUI_WidgetKind::TextInput, name, sand, black));
}

VXUI_Push_Result vxui_pool_push_textarea(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->textareas,
                                   new_record<VXUI_TextArea>(VXUI_WidgetKind::TextArea, name, sand, black));
}

VXUI_Push_Result vxui_pool_push_slider(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_Slider>(VXUI_WidgetKind::Slider, name);
    // Gives the slider a non-zero upper end from the start; the other slider fields keep their
    // initial values.
    r.maximum = 100.0f;
    return vxui_pool_append_record(pool->sliders, std::move(r));
}

VXUI_Push_Result vxui_pool_push_grid(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_Grid>(VXUI_WidgetKind::Grid, name, white, black);
    // Metrics are read once, so a later theme change does not reach grids already pushed. A
    // current theme must exist by now, since the pointer is used unchecked.
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    r.hot.default_row_height = m.grid_row_height;
    // Must stay the inverse of default_row_height: a height of 25 gives 0.04, and row 3 starting
    // at 75 maps back as 75 * 0.04 = 3. Code changing the height has to change this too, and the
    // theme's row height must not be zero.
    r.hot.row_height_reciprocal = 1.0f / m.grid_row_height;
    r.hot.default_column_width = m.grid_default_column_width;
    r.hot.header_height = -1.0f;
    // Row and column 0 are real cells, so zeroed fields would read as the first cell hovered and
    // selected; -1 means none.
    r.hot.hover_row = r.hot.hover_column = -1;
    r.hot.selected_row = r.hot.selected_column = -1;
    r.hot.show_grid_lines = true;
    r.show_hover_highlight = true;
    r.toggle_selection_on_reclick = true;
    r.grid_line_color = {128, 128, 128, 255};
    r.font = VXUI_Font_Type::Body;
    // Column 0 can be resized too, so -1 is the value for no resize in progress.
    r.resize_column = -1;
    return vxui_pool_append_record(pool->grids, std::move(r));
}

VXUI_Push_Result vxui_pool_push_image(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_Image>(VXUI_WidgetKind::Image, name);
    r.aspect_ratio = 1.0f;
    // White tint and opacity 1 are the neutral values; zeros would mean a fully transparent tint
    // and an invisible image.
    r.tint_color = white;
    r.opacity = 1.0f;
    return vxui_pool_append_record(pool->images, std::move(r));
}

VXUI_Push_Result vxui_pool_push_tabview(VXUI_WidgetPool* pool, std::string_view name) {
    // Built by hand instead of through plain_record, so the colours stay as value-initialisation
    // leaves them. Switching to that helper would also set the transparent and black pair.
    VXUI_TabView r{};
    r.parent.kind = VXUI_WidgetKind::TabView;
    r.parent.name = name;
    // Tab 0 is a valid tab, so -1 in this and the next field means no active tab and no drag under
    // way.
    r.active_tab_index = -1;
    r.drag_source_index = -1;
    r.font = VXUI_Font_Type::Body;
    return vxui_pool_append_record(pool->tabviews, std::move(r));
}

VXUI_Push_Result vxui_pool_push_treemap(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->treemaps, plain_record<VXUI_Treemap>(VXUI_WidgetKind::Treemap, name));
}

VXUI_Push_Result vxui_pool_push_jaggedtreeview(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->jaggedtreeviews,
                                   plain_record<VXUI_JaggedTreeView>(VXUI_WidgetKind::JaggedTreeView, name));
}

VXUI_Push_Result vxui_pool_push_flamegraph(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_FlameGraph>(VXUI_WidgetKind::FlameGraph, name);
    r.view_x = 0;
    // The view begins at 0 and spans 1.0; a width left at zero would show an empty range.
    r.view_width = 1.0f;
    r.row_height = 20.0f;
    r.min_visible_width = 2.0f;
    // Node indices need their own "none" value here, so hover and selection start from the named
    // constant and not from zero.
    r.hovered_node = FLAME_NODE_NONE;
    r.selected_node = FLAME_NODE_NONE;
    return vxui_pool_append_record(pool->flamegraphs, std::move(r));
}

VXUI_Push_Result vxui_pool_push_menu(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_Menu>(VXUI_WidgetKind::Menu, name, white, black);
    r.item_height = 24.0f;
    // No item is hovered; 0 would highlight the first one.
    r.hovered_item = -1;
    return vxui_pool_append_record(pool->menus, std::move(r));
}

VXUI_Push_Result vxui_pool_push_menuitem(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = plain_record<VXUI_MenuItem>(VXUI_WidgetKind::MenuItem, name);
    r.text = name;
    // Both caption and id start as the name, so two items pushed under the same name share an id
    // until the caller changes one.
    r.id = name;
    return vxui_pool_append_record(pool->menuitems, std::move(r));
}

// The diff records carry their defaults in their declarations
// (vxui_diff_record.h): rows from the unified map, line numbers and minimap
// on, no selection, folding off with threshold 8 and padding 3.
VXUI_Push_Result vxui_pool_push_diff(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->diffs, plain_record<VXUI_Diff>(VXUI_WidgetKind::Diff, name));
}

VXUI_Push_Result vxui_pool_push_diff_split(VXUI_WidgetPool* pool, std::string_view name) {
    return vxui_pool_append_record(pool->diffsplits, plain_record<VXUI_DiffSplit>(VXUI_WidgetKind::DiffSplit, name));
}

VXUI_Push_Result vxui_pool_push_markdown(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_Markdown>(VXUI_WidgetKind::Markdown, name, white, black);
    r.theme = markdown_document_defaults();
    // Starts dirty so that geometry is built for the new record and not assumed to exist already.
    r.geometry_dirty = true;
    r.highlight_ctx.queries_dir = highlight_queries_dir();
    return vxui_pool_append_record(pool->markdowns, std::move(r));
}

// One hook for the whole program, null until something registers it. Views pushed before that do
// not get its defaults later, as it is called only from the push.
void (*vxui_graph_view_init_hook)(VXUI_GraphView* view) = nullptr;

VXUI_Push_Result vxui_pool_push_graph_view(VXUI_WidgetPool* pool, std::string_view name) {
    auto r = new_record<VXUI_GraphView>(VXUI_WidgetKind::GraphView, name, {30, 30, 35, 255}, {230, 230, 230, 255});
    VXUI_Push_Result res = vxui_pool_append_record(pool->graph_views, std::move(r));
    // Runs after the append because the hook needs the record's final address in the array, not
    // that of the moved-from local. It also comes after the common reset, so what it writes is not
    // reset by this push. The pointer is good until the next graph view push, so the hook should
    // not keep it.
    if (vxui_graph_view_init_hook) vxui_graph_view_init_hook(&pool->graph_views[res.index]);
    return res;
}

// The defaults are applied here and not by the kind's init slot: that slot
// runs again when the declaration closes, after the markup's zoom, extent and
// line width were set.
VXUI_Push_Result vxui_pool_push_map_view(VXUI_WidgetPool* pool, std::string_view name) {
    // The background repeats the float background below in bytes: 30 / 255 is about 0.12, 36 / 255
    // about 0.14 and 46 / 255 about 0.18. Change the two together.
    auto r = new_record<VXUI_MapView>(VXUI_WidgetKind::MapView, name, {30, 36, 46, 255}, {230, 230, 230, 255});
    r.zoom = 0.05f;
    r.extent = 4096;
    const float background[4] = {0.12f, 0.14f, 0.18f, 1}, stroke[4] = {0.7f, 0.7f, 0.7f, 1},
                polygon[4] = {0.3f, 0.35f, 0.4f, 1}, point[4] = {1.0f, 0.4f, 0.3f, 1};
    // C arrays cannot be assigned whole, so the four colours are copied component by component.
    for (int i = 0; i < 4; ++i) {
        r.background_color[i] = background[i];
        r.stroke_color[i] = stroke[i];
        r.polygon_color[i] = polygon[i];
        r.point_color[i] = point[i];
    }
    r.line_width = 0.5f;
    // Both flags start set, so neither the viewport nor the data counts as up to date before the
    // first build.
    r.viewport_dirty = r.data_dirty = true;
    return vxui_pool_append_record(pool->map_views, std::move(r));
}

// ---- Generic append ------------------------------------------------------------

namespace {

// Appends a value-initialised record and returns just its index. The dropped `ok` flag carries no
// news, since the append either returns true or stops the program.
template <class T>
VXUI_UIIndex append_zero(VXUI_Array<T>& array) {
    return vxui_pool_append_record(array, T{}).index;
}

}  // namespace

// Counterpart of the push procedures for callers that hold the kind as a value. The kind only
// picks the array and is not written into the record, so the caller must set it along with name,
// colours and sentinels: a grid added this way does not get the -1 selection or theme metrics of
// vxui_pool_push_grid.
VXUI_UIIndex widget_pool_append(VXUI_WidgetPool* pool, VXUI_WidgetKind kind) {
    // There is no default label, so compilers that check enum switches can warn when a new kind
    // has no case.
    switch (kind) {
    case VXUI_WidgetKind::Button: return append_zero(pool->buttons);
    case VXUI_WidgetKind::Label: return append_zero(pool->labels);
    case VXUI_WidgetKind::Window: return append_zero(pool->windows);
    case VXUI_WidgetKind::Bare: return append_zero(pool->bares);
    case VXUI_WidgetKind::HBox: return append_zero(pool->hboxes);
    case VXUI_WidgetKind::VBox: return append_zero(pool->vboxes);
    case VXUI_WidgetKind::ScrollView: return append_zero(pool->scrollviews);
    // Spacers live in the panel array, as in vxui_pool_push_panel, so the caller has to store
    // which of the two this record is.
    case VXUI_WidgetKind::Panel:
    case VXUI_WidgetKind::Spacer: return append_zero(pool->panels);
    case VXUI_WidgetKind::Card: return append_zero(pool->cards);
    case VXUI_WidgetKind::ComboBox: return append_zero(pool->comboboxes);
    case VXUI_WidgetKind::Checkbox: return append_zero(pool->checkboxes);
    case VXUI_WidgetKind::RadioButton: return append_zero(pool->radiobuttons);
    case VXUI_WidgetKind::ToggleSwitch: return append_zero(pool->toggleswitches);
    case VXUI_WidgetKind::ProgressBar: return append_zero(pool->progressbars);
    case VXUI_WidgetKind::TextInput: return append_zero(pool->textinputs);
    case VXUI_WidgetKind::TextArea: return append_zero(pool->textareas);
    case VXUI_WidgetKind::Slider: return append_zero(pool->sliders);
    case VXUI_WidgetKind::Grid: return append_zero(pool->grids);
    case VXUI_WidgetKind::Image: return append_zero(pool->images);
    case VXUI_WidgetKind::TabView: return append_zero(pool->tabviews);
    case VXUI_WidgetKind::Treemap: return append_zero(pool->treemaps);
    case VXUI_WidgetKind::JaggedTreeView: return append_zero(pool->jaggedtreeviews);
    case VXUI_WidgetKind::FlameGraph: return append_zero(pool->flamegraphs);
    case VXUI_WidgetKind::Menu: return append_zero(pool->menus);
    case VXUI_WidgetKind::MenuItem: return append_zero(pool->menuitems);
    case VXUI_WidgetKind::Diff: return append_zero(pool->diffs);
    case VXUI_WidgetKind::DiffSplit: return append_zero(pool->diffsplits);
    case VXUI_WidgetKind::Markdown: return append_zero(pool->markdowns);
    case VXUI_WidgetKind::GraphView: return append_zero(pool->graph_views);
    case VXUI_WidgetKind::Chart: return append_zero(pool->charts);
    case VXUI_WidgetKind::MapView: return append_zero(pool->map_views);
    case VXUI_WidgetKind::FuzzyFinder: return append_zero(pool->fuzzy_finders);
    case VXUI_WidgetKind::Terminal: return append_zero(pool->terminals);
    }
    // Reached when the value matches no case, for instance a number cast to the enum. It reports
    // that number against the kind count and must not return, as there is no index to give back.
    vxui_bounds_fail(static_cast<int64_t>(kind), VXUI_WIDGET_KIND_COUNT);
}

// ---- Typed getters -------------------------------------------------------------

VXUI_Button* vxui_pool_get_button_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->buttons, index, VXUI_WidgetKind::Button, true);
}
VXUI_Label* vxui_pool_get_label_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // Labels, like grids and images below, pass false: an index past the end panics without the
    // line on standard output.
    return checked_get(pool->labels, index, VXUI_WidgetKind::Label, false);
}
VXUI_Checkbox* vxui_pool_get_checkbox_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->checkboxes, index, VXUI_WidgetKind::Checkbox, true);
}
VXUI_RadioButton* vxui_pool_get_radiobutton_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->radiobuttons, index, VXUI_WidgetKind::RadioButton, true);
}
VXUI_ToggleSwitch* vxui_pool_get_toggleswitch_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->toggleswitches, index, VXUI_WidgetKind::ToggleSwitch, true);
}
VXUI_ComboBox* vxui_pool_get_combobox_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->comboboxes, index, VXUI_WidgetKind::ComboBox, true);
}
VXUI_ProgressBar* vxui_pool_get_progressbar_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->progressbars, index, VXUI_WidgetKind::ProgressBar, true);
}
VXUI_TextInput* vxui_pool_get_textinput_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->textinputs, index, VXUI_WidgetKind::TextInput, true);
}
VXUI_TextArea* vxui_pool_get_textarea_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->textareas, index, VXUI_WidgetKind::TextArea, true);
}
VXUI_JaggedTreeView* vxui_pool_get_jaggedtreeview_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->jaggedtreeviews, index, VXUI_WidgetKind::JaggedTreeView, true);
}
VXUI_Grid* vxui_pool_get_grid_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->grids, index, VXUI_WidgetKind::Grid, false);
}
VXUI_Image* vxui_pool_get_image_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return checked_get(pool->images, index, VXUI_WidgetKind::Image, false);
}
VXUI_Treemap* vxui_pool_get_treemap_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // A treemap index past the end is an ordinary result, not a fatal one, so callers must test
    // for null; on an empty array index 0 already gives nullptr. A negative index still stops the
    // program.
    if (index < 0) vxui_bounds_fail(index, pool->treemaps.size());
    return index < pool->treemaps.size() ? &pool->treemaps[index] : nullptr;
}
