// The grid demo of the development program: see the header.
#include "vx_grid_demo.h"

#include "grid_model_parquet.h"
#include "grid_temp_text.h"
#include "vx_dev_app.h"
#include "vxui_grid.h"
#include "vxui_label_text.h"
#include "vxui_pool.h"
#include "vxui_state.h"

#include "parquet_error.h"
#include "parquet_reader.h"
#include "vx_option_checks.h"

#include <cstdio>
#include <string_view>

namespace {

// Supplies the model behind the markup's data grid, either read from a Parquet file or generated,
// and looks after its lifetime. The generated model is a set of plain functions hung on a
// Grid_Core; they compute each cell from its row number, so no table is stored.
// vx_app_init_grid_interface finds the grid, chooses the model and stores it in both the grid and
// the application. The application holds a model in grid_file_model before that call and in
// active_grid_interface after it. Each of these pointers is set to null before its model is
// destroyed, so a repeated release finds nothing to do.
constexpr int64_t DEMO_ROWS = 1000;
constexpr int64_t DEMO_COLUMNS = 5;

// One block: the interface first, so the interface pointer is the block.
struct Grid_Demo_Interface {
    Grid_Interface interface;
    Grid_Core core;
};

int64_t demo_row_count(Grid_Region region, void*) { return region == Grid_Region::Body ? DEMO_ROWS : 0; }

// The header region has columns although demo_row_count gives it no rows; the other regions are
// empty both ways.
int64_t demo_column_count(Grid_Region region, void*) {
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? DEMO_COLUMNS : 0;
}

std::string_view demo_column_name(int64_t column, void*) {
    static constexpr std::string_view names[DEMO_COLUMNS] = {"ID", "Name", "Value", "Status", "Description"};
    return column >= 0 && column < DEMO_COLUMNS ? names[column] : std::string_view{};
}

// The order here has to match the names above and the switch in demo_cell_value: a column declared
// Int32 must deliver an I32 cell, Float64 an F64 and String a String.
Grid_Column_Type demo_column_type(int64_t column, void*) {
    static constexpr Grid_Column_Type types[DEMO_COLUMNS] = {Grid_Column_Type::Int32, Grid_Column_Type::String,
                                                             Grid_Column_Type::Float64, Grid_Column_Type::String,
                                                             Grid_Column_Type::String};
    return column >= 0 && column < DEMO_COLUMNS ? types[column] : Grid_Column_Type::Unknown;
}

// Row 0 gives 1, "Item 1", 0.0, "Active" and "Description for row 1"; row 4 gives 5, "Item 5",
// 4.92, "Pending" (4 % 3 is 1) and "Description for row 5". A row or column out of range yields
// the value-initialized cell.
Grid_Cell_Value demo_cell_value(int64_t row, int64_t column, void*) {
    Grid_Cell_Value v{};
    if (row < 0 || row >= DEMO_ROWS || column < 0 || column >= DEMO_COLUMNS) return v;
    const int n = int(row) + 1;
    switch (column) {
        case 0:
            v.kind = Grid_Cell_Kind::I32;
            v.i32 = n;
            break;
        case 1:
            v.kind = Grid_Cell_Kind::String;
            v.str = grid_temp_printf("Item %d", n);
            break;
        case 2:
            v.kind = Grid_Cell_Kind::F64;
            v.f64 = double(row) * 1.23;
            break;
        case 3: {
            static constexpr std::string_view status[3] = {"Active", "Pending", "Inactive"};
            v.kind = Grid_Cell_Kind::String;
            // The range check above has excluded negative rows, so the remainder is 0, 1 or 2 and
            // stays inside the array.
            v.str = status[row % 3];
            break;
        }
        // Only column 4 gets here, because the range check has refused everything beyond it.
        default:
            v.kind = Grid_Cell_Kind::String;
            v.str = grid_temp_printf("Description for row %d", n);
            break;
    }
    return v;
}

void demo_destroy(void* userdata) { delete static_cast<Grid_Demo_Interface*>(userdata); }

// Walks the handles in order and returns the first match. The kind is tested before the pool
// lookup because the index is only meaningful as a grid's index for a Grid handle.
VXUI_Grid* find_data_grid(VXUI_State* state) {
    if (!state) return nullptr;
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < int64_t(tree.handles.size()); ++i) {
        const VXUI_Handle& h = tree.handles[size_t(i)];
        if (h.kind != VXUI_WidgetKind::Grid) continue;
        VXUI_Grid* g = vxui_pool_get_grid_ptr(&tree.pool, h.concrete_object_index);
        if (g && g->parent.name == "data_grid") return g;
    }
    return nullptr;
}

}  // namespace

Grid_Interface* grid_demo_interface_create() {
    auto* d = new Grid_Demo_Interface;
    d->core.row_count = demo_row_count;
    d->core.column_count = demo_column_count;
    d->core.get_cell_value = demo_cell_value;
    d->core.get_column_name = demo_column_name;
    d->core.get_column_type = demo_column_type;
    // The core lies in the same block as the interface, so one delete frees both, and the block
    // must not be copied or moved once this pointer is set.
    d->interface.core = &d->core;
    d->interface.destroy = demo_destroy;
    // The block is its own userdata: demo_destroy casts it back to the type that new allocated.
    d->interface.userdata = d;
    return &d->interface;
}

// Goes straight to demo_destroy and not through interface->destroy, so it accepts only models made
// by grid_demo_interface_create.
void grid_demo_interface_destroy(Grid_Interface* interface) {
    if (interface) demo_destroy(interface->userdata);
}

bool vx_grid_model_file_open(const std::string& path, Grid_Interface** out, std::string* reason) {
    *out = nullptr;
    if (!file_can_be_read(path, reason)) return false;
    *out = create_parquet_grid_interface(path).interface;
    if (*out) return true;
    // The model says nothing of why; open the file once more to find out.
    Error_Code error = Error_Code::OK;
    Parquet_Reader* reader = parquet_reader_open(path.c_str(), arrow_heap_allocator(), &error);
    *reason = parquet_reader_failure_text(reader, error);
    // With a reader open, the reason set above is replaced: either the metadata does not parse, or
    // it does and the fault lies with the columns. The text is stored in the caller's string
    // before the reader is closed.
    if (reader) {
        const File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
        *reason = meta && error == Error_Code::OK ? "none of its columns can be read"
                                                  : parquet_reader_failure_text(reader, error);
        parquet_reader_close(reader);
    }
    return false;
}

void vx_app_init_grid_interface(VX_Dev_App* app) {
    VXUI_Grid* grid = find_data_grid(app->vxui_state);
    Grid_Interface* file_model = app->grid_file_model;
    // Ownership passes to the local variable, so a later vx_app_release_grid_file_model finds null
    // and cannot free the model a second time.
    app->grid_file_model = nullptr;
    if (!grid) {
        if (!app->grid_data_file.empty())
            std::fprintf(stderr, "vx: the markup has no Grid named \"data_grid\"; %s is not shown\n",
                         app->grid_data_file.c_str());
        if (file_model && file_model->destroy) file_model->destroy(file_model->userdata);
        return;
    }
    if (app->grid_data_file.empty() && (grid->interface || !grid->model_name.empty())) return;
    vx_app_destroy_grid_interface(app);
    Grid_Interface* model = file_model;
    if (!app->grid_data_file.empty() && !model) {
        std::string reason;
        if (!vx_grid_model_file_open(app->grid_data_file, &model, &reason)) {
            std::fprintf(stderr, "vx: cannot read the grid model file %s: %s\n", app->grid_data_file.c_str(),
                         reason.c_str());
            app->run_failed = true;
            return;
        }
    }
    if (!model) model = grid_demo_interface_create();
    // Columns the reader refused show as unreadable cells; why, is said on
    // standard error, as the print mode says it, and in the markup's status
    // line beside the grid when it has one.
    for (const std::string& refused : parquet_grid_refusals(model))
        std::fprintf(stderr, "vx: %s: %s\n", app->grid_data_file.c_str(), refused.c_str());
    const std::string status = parquet_grid_status(model);
    if (!status.empty()) vxui_label_set_text(app->vxui_state, VX_DATA_GRID_STATUS, status);
    app->active_grid_interface = model;
    grid->interface = model;
    grid->autosize_columns_done = false;
    grid->show_filter_icons = false;
    // The grid may have been drawn already with no model: draw it again.
    grid->data_version++;
    grid_request_redraw(grid, app->vxui_state);
}

// Does nothing once vx_app_init_grid_interface has run, since that call empties the field.
void vx_app_release_grid_file_model(VX_Dev_App* app) {
    Grid_Interface* model = app->grid_file_model;
    app->grid_file_model = nullptr;
    if (model && model->destroy) model->destroy(model->userdata);
}

void vx_app_destroy_grid_interface(VX_Dev_App* app) {
    Grid_Interface* model = app->active_grid_interface;
    app->active_grid_interface = nullptr;
    if (model && model->destroy) model->destroy(model->userdata);
}
