// The dropdown-list model (one column "Item" over copied options, sortable by
// header clicks) and the list grid's press listener.
//
// Sections: model procedures · sorting · create and destroy · listener
#include "grid_dropdown_list.h"

#include "vxui_events.h"
#include "vxui_grid_record.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Builds a self-contained grid model whose callbacks all recover the same context from the
// userdata pointer. Creation copies the options, sets up the sort keys, computes the first order
// and then wires the callback tables. A header click changes the keys and rebuilds the order, and
// cell reads go through that order to reach an option. The press listener works on display
// positions and asks the model only for its row count.
constexpr std::string_view ITEM_COLUMN = "Item";

Dropdown_List_Context* as_list(void* userdata) { return static_cast<Dropdown_List_Context*>(userdata); }

int64_t option_count(const Dropdown_List_Context* ctx) { return int64_t(ctx->options.size()); }

std::string_view column_name_of(int64_t column) { return column == 0 ? ITEM_COLUMN : std::string_view(); }

Grid_Cell_Value string_value(std::string_view text) {
    Grid_Cell_Value v{};
    v.kind = Grid_Cell_Kind::String;
    v.str = text;
    return v;
}

// ---- Model procedures ------------------------------------------------------------

int64_t list_row_count(Grid_Region region, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    return ctx && region == Grid_Region::Body ? option_count(ctx) : 0;
}

int64_t list_column_count(Grid_Region region, void*) {
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? 1 : 0;
}

// Translates a display row to an option through the order, falling back to the row itself where
// the order has no entry. With options "b", "a" and order 1, 0, row 0 reads option 1 and shows
// "a".
Grid_Cell_Value list_cell_value(int64_t row, int64_t column, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    if (!ctx || column != 0 || row < 0 || row >= option_count(ctx)) return Grid_Cell_Value{};
    int64_t option = row;
    if (int64_t(ctx->order.size()) > row) option = ctx->order[size_t(row)];
    // Checked again because the index now comes from the order and not from the bounds-checked
    // row.
    if (option < 0 || option >= option_count(ctx)) return Grid_Cell_Value{};
    return string_value(ctx->options[size_t(option)]);
}

std::string_view list_column_name(int64_t column, void*) { return column_name_of(column); }

Grid_Column_Type list_column_type(int64_t column, void*) {
    return column == 0 ? Grid_Column_Type::String : Grid_Column_Type::Unknown;
}

Grid_Sort_State list_sort_state(int64_t column, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    return ctx ? grid_sort_keys_state(ctx->sort_keys, column) : Grid_Sort_State{};
}

// Gives the option index behind a display row, which callers need once the list is sorted. Rows
// outside the order map to themselves, and the result is true in either case, so success does not
// mean that the row exists.
bool list_map_row(int64_t view_row, int64_t* physical_row, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    *physical_row = view_row;
    if (ctx && view_row >= 0 && view_row < int64_t(ctx->order.size())) *physical_row = ctx->order[size_t(view_row)];
    return true;
}

// The core, state and interaction tables live inside the context, so the interface's pointers to
// them dangle after this. The interface record itself is not freed here.
void list_destroy(void* userdata) { delete as_list(userdata); }

// ---- Sorting ---------------------------------------------------------------------

// The sort compares options by their own index: `order` is being rebuilt
// while it runs, so the display-row view of the cells cannot be used.
Grid_Cell_Value option_value(int64_t option, int64_t column, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    if (column != 0 || option < 0 || option >= option_count(ctx)) return Grid_Cell_Value{};
    return string_value(ctx->options[size_t(option)]);
}

// One static core serves every list: it holds just two callbacks and no data, and the list being
// sorted arrives through userdata. Its cell callback takes option indices, so a and b are
// positions in the options, not display rows.
bool option_less(int64_t a, int64_t b, void* userdata) {
    static const Grid_Core by_option = [] {
        Grid_Core core;
        core.get_cell_value = option_value;
        core.get_column_type = list_column_type;
        return core;
    }();
    return grid_sort_row_less(&as_list(userdata)->sort_keys, &by_option, userdata, a, b);
}

// The options and sort keys must be in place first, because the comparison reads both through the
// context.
void rebuild_order(Dropdown_List_Context* ctx) {
    grid_sort_indices_prepare(&ctx->order, option_count(ctx), &ctx->sort_keys, option_less, ctx);
}

}  // namespace

void dropdown_list_on_header_click(int64_t column, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    if (!ctx) return;
    // The keys change before the rebuild, since the comparison reads them; the reverse order would
    // sort by the previous state.
    grid_sort_keys_toggle(&ctx->sort_keys, column_name_of(column), column);
    rebuild_order(ctx);
}

void dropdown_list_on_header_shift_click(int64_t column, void* userdata) {
    Dropdown_List_Context* ctx = as_list(userdata);
    if (!ctx) return;
    grid_sort_keys_add(&ctx->sort_keys, column_name_of(column), column);
    rebuild_order(ctx);
}

// ---- Create and destroy ----------------------------------------------------------

Grid_Interface* dropdown_list_interface_create(std::span<const std::string_view> options) {
    auto* ctx = new (std::nothrow) Dropdown_List_Context();
    if (!ctx) return nullptr;
    auto* iface = new (std::nothrow) Grid_Interface();
    // Nothing else refers to the context yet, so it has to be released here.
    if (!iface) {
        delete ctx;
        return nullptr;
    }
    // Copying strings and growing the order can throw, unlike the two allocations above. Both
    // records are still held by plain pointers, so the handler deletes each and reports the
    // failure as null.
    try {
        ctx->options.assign(options.begin(), options.end());
        grid_sort_keys_init(&ctx->sort_keys, 3);
        rebuild_order(ctx);
    } catch (const std::bad_alloc&) {
        delete ctx;
        delete iface;
        return nullptr;
    }
    ctx->grid_core.row_count = list_row_count;
    ctx->grid_core.column_count = list_column_count;
    ctx->grid_core.get_cell_value = list_cell_value;
    ctx->grid_core.get_column_name = list_column_name;
    ctx->grid_core.get_column_type = list_column_type;
    ctx->grid_state.get_sort_state = list_sort_state;
    ctx->grid_interaction.on_header_click = dropdown_list_on_header_click;
    ctx->grid_interaction.on_header_shift_click = dropdown_list_on_header_shift_click;
    // These pointers lead into the context, so it must stay at this address for as long as the
    // interface is used.
    iface->core = &ctx->grid_core;
    iface->state = &ctx->grid_state;
    iface->interaction = &ctx->grid_interaction;
    iface->map_row = list_map_row;
    iface->destroy = list_destroy;
    iface->userdata = ctx;
    return iface;
}

Grid_Interface* dropdown_list_interface_create(const std::vector<std::string>& options) {
    // The views borrow the caller's strings just for this call; the other overload copies the text
    // before it returns.
    std::vector<std::string_view> views(options.begin(), options.end());
    return dropdown_list_interface_create(std::span<const std::string_view>(views));
}

void dropdown_list_interface_destroy(Grid_Interface* iface) { vxui_release_dropdown_interface(iface); }

// ---- Listener --------------------------------------------------------------------

namespace {

// Turns a press into a row by arithmetic on the grid's heights and scroll offset. The casts rely
// on being installed on a grid widget and for mouse-down events. It returns true on every path,
// including presses that select nothing.
bool list_press(VXUI_Event* event, VXUI_WidgetBase* widget, void*) {
    auto* grid = reinterpret_cast<VXUI_Grid*>(widget);
    const auto* m = reinterpret_cast<const VXUI_MouseEvent*>(event);
    // A height of zero or less becomes 1, which keeps the division below defined.
    const float row_height = grid->hot.default_row_height > 0 ? grid->hot.default_row_height : 1.0f;
    const float top = widget->box_model.computed_rect.y + std::max(grid->hot.header_height, 0.0f);
    if (m->y < top) return true;
    // A list longer than the popup scrolls: the row under the pointer counts
    // from the first row of the list, not from the first one shown.
    const double row = std::floor(double(m->y - top + grid->hot.scroll_offset_y) / double(row_height));
    const Grid_Interface* model = grid->interface;
    // A grid without a model or row-count callback counts as empty, so no press can select a row.
    const int64_t rows =
        model && model->core && model->core->row_count ? model->core->row_count(Grid_Region::Body, model->userdata) : 0;
    // Compared as a double before narrowing to an integer, and written so that NaN is rejected
    // too. With rows 20 high starting at y 130 and scrolled by 40, a press at 175 gives (45 + 40)
    // / 20 = 4.25, so row 4, which needs at least five rows.
    if (!(row >= 0 && row < double(rows))) return true;
    // This is the display position, and the callback receives the same number; in a sorted list
    // the model's map_row turns it into the option index.
    grid->hot.selected_row = int32_t(row);
    grid->hot.selected_column = 0;
    // Last: the callback closes the list and frees its model.
    if (grid->on_selection_change)
        grid->on_selection_change(widget->name, int64_t(row), 0, grid->selection_callback_userdata);
    return true;
}

}  // namespace

void dropdown_list_add_listeners(VXUI_State* state, VXUI_UIIndex grid_handle) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, grid_handle);
    // A handle that resolves to no widget installs nothing.
    if (!base) return;
    VXUI_EventListener l;
    // Must stay a mouse event type, because the handler reads the event as a mouse event without
    // checking.
    l.event_type = VXUI_EventType::MouseDown;
    l.handler = list_press;
    l.userdata = state;
    l.capture = false;
    l.enabled = true;
    vxui_add_event_listener(base, l);
}
