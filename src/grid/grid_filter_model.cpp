// Column filter records: creating, copying and freeing them, the per-grid
// filter state, its synchronisation with the model's columns, and opening a
// column's dropdown from the filter icon.
#include "grid_filter.h"

#include "arrow_grid_model.h"
#include "vxui_state.h"

#include <new>

// Types without a case of their own are filtered as text, which also gives their column the text
// operators.
UI_Filter_Column_Type ui_filter_column_type_from_grid(Grid_Column_Type type) {
    switch (type) {
        case Grid_Column_Type::Int32: return UI_Filter_Column_Type::Int32;
        case Grid_Column_Type::Int64: return UI_Filter_Column_Type::Int64;
        case Grid_Column_Type::Float32: return UI_Filter_Column_Type::Float32;
        case Grid_Column_Type::Float64: return UI_Filter_Column_Type::Float64;
        case Grid_Column_Type::Bool: return UI_Filter_Column_Type::Bool;
        case Grid_Column_Type::Timestamp: return UI_Filter_Column_Type::Timestamp;
        case Grid_Column_Type::Date32: return UI_Filter_Column_Type::Date32;
        default: return UI_Filter_Column_Type::String;
    }
}

// ---- Conditions and column filters ------------------------------------------------------

UI_Filter_Condition ui_filter_condition_init() { return UI_Filter_Condition{}; }

// Empties the value list only; the operator, the negation and the two single values stay.
void ui_filter_condition_destroy(UI_Filter_Condition* c) {
    if (!c) return;
    c->values = {};
}

// Copies field by field, so a field added to the condition must be added here too or clones will
// silently carry its default.
UI_Filter_Condition ui_filter_condition_clone(const UI_Filter_Condition& c) {
    UI_Filter_Condition out;
    out.negated = c.negated;
    out.op = c.op;
    out.value1 = c.value1;
    out.value2 = c.value2;
    out.values.reserve(c.values.size());
    out.values.assign(c.values.begin(), c.values.end());
    return out;
}

// The name is copied into the filter, so the view passed in need only live for the call. The new
// filter has no conditions.
UI_Column_Filter ui_column_filter_init(std::string_view name, UI_Filter_Column_Type type, int64_t column) {
    UI_Column_Filter f;
    f.column_name.assign(name);
    f.column_type = type;
    f.column_idx = column;
    return f;
}

// Drops the conditions but leaves name, type and index, so the record still describes its column.
void ui_column_filter_destroy(UI_Column_Filter* f) {
    if (!f) return;
    for (UI_Filter_Condition& c : f->conditions) ui_filter_condition_destroy(&c);
    f->conditions = {};
}

// A null filter gives a default one. As with conditions, each field is carried over by hand: name,
// type and index through the init call, the rest below.
UI_Column_Filter ui_column_filter_clone(const UI_Column_Filter* f) {
    if (!f) return UI_Column_Filter{};
    UI_Column_Filter out = ui_column_filter_init(f->column_name, f->column_type, f->column_idx);
    out.combine_mode = f->combine_mode;
    out.conditions.reserve(f->conditions.size());
    for (const UI_Filter_Condition& c : f->conditions) out.conditions.push_back(ui_filter_condition_clone(c));
    return out;
}

UI_Column_Value_Cache ui_column_value_cache_init(int64_t column) {
    UI_Column_Value_Cache cache;
    cache.column_idx = column;
    return cache;
}

void ui_column_value_cache_destroy(UI_Column_Value_Cache* cache) {
    if (cache) cache->values = {};
}

// ---- Per-grid state ----------------------------------------------------------------------

VXUI_Grid_Filter_State* grid_filter_state_get_or_create(VXUI_Grid* grid) {
    if (!grid) return nullptr;
    // One state per grid, made on first use and then reused. The grid holds it by plain pointer
    // until grid_filter_state_destroy deletes it.
    if (grid->filter_state) return grid->filter_state;
    auto* fs = new (std::nothrow) VXUI_Grid_Filter_State();
    if (!fs) return nullptr;
    // -1 marks that no column is being edited yet; 0 would name the first column.
    fs->dropdown.column_idx = -1;
    fs->dropdown.preview_stale = true;
    grid->filter_state = fs;
    return fs;
}

namespace {

int64_t model_column_count(const Grid_Interface* m) {
    if (!m || !m->core || !m->core->column_count) return 0;
    int64_t n = m->core->column_count(Grid_Region::Body, m->userdata);
    // A model that reports no body columns is asked again for its header columns. The result can
    // still be zero or less, which grid_filter_state_sync treats as nothing to sync.
    if (n <= 0) n = m->core->column_count(Grid_Region::Column_Header, m->userdata);
    return n;
}

// Expects a model with a core, which a positive result of model_column_count guarantees. Without a
// name procedure the name is empty.
std::string_view model_column_name(const Grid_Interface* m, int64_t i) {
    return m->core->get_column_name ? m->core->get_column_name(i, m->userdata) : std::string_view{};
}

UI_Filter_Column_Type model_column_type(const Grid_Interface* m, int64_t i) {
    // A model that cannot tell its types gets String, the same fallback as for an unlisted type.
    return m->core->get_column_type ? ui_filter_column_type_from_grid(m->core->get_column_type(i, m->userdata))
                                    : UI_Filter_Column_Type::String;
}

// The model's userdata when its cells, names and types come from the Arrow
// grid model's own procedures.
Arrow_Grid_Interface_Context* arrow_context_of(const Grid_Interface* m) {
    if (!m || !m->core) return nullptr;
    const Grid_Core* c = m->core;
    // The userdata pointer is untyped, so these procedures are the only evidence of what it points
    // to. All three must match; casting the userdata of another model would read unrelated memory.
    if (c->get_cell_value == arrow_grid_get_cell_value && c->get_column_name == arrow_grid_get_column_name &&
        c->get_column_type == arrow_grid_get_column_type)
        return static_cast<Arrow_Grid_Interface_Context*>(m->userdata);
    return nullptr;
}

}  // namespace

// Keeps the rule that filter i describes column i of the current model. Returns false, leaving the
// existing filters alone, when there is no model or it reports no columns.
bool grid_filter_state_sync(VXUI_Grid_Filter_State* fs, VXUI_Grid* grid) {
    if (!fs || !grid) return false;
    const Grid_Interface* m = grid->interface;
    const int64_t count = model_column_count(m);
    if (count <= 0) return false;
    // With an equal count each column is checked on its own. If columns (id, price) become (id,
    // cost), the filter on id keeps its conditions and only the second is replaced. Two
    // differently named columns that swap places both lose theirs.
    if (count == int64_t(fs->column_filters.size())) {
        for (int64_t i = 0; i < count; ++i) {
            const std::string_view name = model_column_name(m, i);
            const UI_Filter_Column_Type type = model_column_type(m, i);
            UI_Column_Filter& f = fs->column_filters[size_t(i)];
            if (f.column_name == name && f.column_type == type) continue;
            ui_column_filter_destroy(&f);
            f = ui_column_filter_init(name, type, i);
        }
        return true;
    }
    // A different count says nothing about which column went where, so all filters are rebuilt
    // without conditions, even for columns whose name did not change.
    for (UI_Column_Filter& f : fs->column_filters) ui_column_filter_destroy(&f);
    fs->column_filters = {};
    fs->column_filters.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        fs->column_filters.push_back(ui_column_filter_init(model_column_name(m, i), model_column_type(m, i), i));
    return true;
}

void grid_filter_state_destroy(VXUI_Grid* grid) {
    if (!grid || !grid->filter_state) return;
    VXUI_Grid_Filter_State* fs = grid->filter_state;
    // The dropdown lives inside the state, so it is torn down before the state is deleted.
    ui_filter_dropdown_destroy(&fs->dropdown);
    for (UI_Column_Filter& f : fs->column_filters) ui_column_filter_destroy(&f);
    delete fs;
    // Cleared so that a second call does nothing and a later get_or_create starts afresh.
    grid->filter_state = nullptr;
}

// Applies the grid's filters again after its model changed. A grid that has never had a filter
// state has nothing to apply and is left without one.
void grid_filter_model_rebuilt(VXUI_Grid* grid) {
    VXUI_Grid_Filter_State* fs = grid ? grid->filter_state : nullptr;
    if (!fs) return;
    // The old context may belong to the replaced model, so it is looked up again before anything
    // uses it.
    fs->arrow_ctx = arrow_context_of(grid->interface);
    fs->dropdown.preview_stale = true;
    // The sync must come before the apply, so that conditions on columns that no longer match are
    // dropped first. A grid on another kind of model keeps its filters but is not filtered here.
    if (fs->arrow_ctx && grid_filter_state_sync(fs, grid) && !fs->column_filters.empty())
        grid_filter_apply(grid, fs, 0);
}

// Returns true only when the dropdown was opened. A false return can still leave a newly made
// filter state on the grid, which the next attempt reuses.
bool grid_filter_open_dropdown(VXUI_State* ui, VXUI_UIIndex grid_widget, VXUI_Grid* grid, int64_t column,
                               VXUI_Rect anchor) {
    if (!grid || !grid->interface) return false;
    VXUI_Grid_Filter_State* fs = grid_filter_state_get_or_create(grid);
    if (!fs) return false;
    // Checked on every open: the grid's model may have been replaced.
    fs->arrow_ctx = arrow_context_of(grid->interface);
    if (!grid_filter_state_sync(fs, grid)) return false;
    // Tested after the sync because a new state has no column filters until then, and a changed
    // model may have fewer columns than before.
    if (column < 0 || column >= int64_t(fs->column_filters.size())) return false;
    ui_filter_dropdown_open(&fs->dropdown, column, UI_Filter_Rect{anchor.x, anchor.y, anchor.w, anchor.h},
                            &fs->column_filters[size_t(column)]);
    // Without a UI state the dropdown still opens, but no widget is recorded as the active filter
    // grid and no redraw is requested.
    if (ui) {
        ui->active_filter_grid = grid_widget;
        ui_filter_mark_dirty(ui);
    }
    return true;
}
