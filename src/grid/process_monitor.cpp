// The process monitor's start-up, refresh and shut-down on the data side.
#include "process_monitor.h"

#include "process_info_arrow.h"
#include "vx_app_view.h"
#include "vxui_grid.h"
#include "vxui_grid_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// nanosleep puts the unslept part into left when a signal breaks the wait, and the loop sleeps on
// for that remainder. A signal therefore cannot shorten the pause; an error other than EINTR ends
// it.
void sleep_200ms() {
    timespec want{0, 200000000}, left{};
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

// Copies the value's bytes as they lie in memory, so two results can be compared only within one
// run. It suits plain numbers, not types with pointers or padding.
template <typename T>
void append_bytes(std::string* out, const T& v) {
    out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Every body cell of the model as the grid reads it, with each row's depth
// and expansion; equal texts mean the grid would draw the same rows.
std::string model_cells(const Grid_Interface& g) {
    std::string out;
    // A model without these procedures gives an empty text. Two such texts are equal, so a rebuild
    // then reports no change for an attached grid.
    if (!g.core || !g.core->row_count || !g.core->column_count || !g.core->get_cell_value) return out;
    const int64_t rows = g.core->row_count(Grid_Region::Body, g.userdata);
    const int64_t columns = g.core->column_count(Grid_Region::Body, g.userdata);
    append_bytes(&out, rows);
    append_bytes(&out, columns);
    for (int64_t view_row = 0; view_row < rows; ++view_row) {
        int64_t row = view_row;
        // A view row that cannot be mapped is recorded as -1 and adds nothing more, yet a row that
        // becomes mapped or unmapped still changes the text. Without map_row the view row is the
        // model row.
        if (g.map_row && !g.map_row(view_row, &row, g.userdata)) row = -1;
        append_bytes(&out, row);
        if (row < 0) continue;
        if (g.tree && g.tree->get_info) {
            const Tree_Node_Info info = g.tree->get_info(row, g.userdata);
            append_bytes(&out, info.depth);
            // Bit 0 is expandable and bit 1 expanded: an open group gives 3, a closed one 1.
            // Opening a group thus changes the text even if no cell does.
            out.push_back(char(info.is_expandable) | char(info.is_expanded) << 1);
        }
        for (int64_t c = 0; c < columns; ++c) {
            const Grid_Cell_Value v = g.core->get_cell_value(row, c, g.userdata);
            // The kind goes in front of the payload, so an empty cell and a false Bool do not read
            // alike.
            out.push_back(char(v.kind));
            switch (v.kind) {
                case Grid_Cell_Kind::None: break;
                case Grid_Cell_Kind::Bool: out.push_back(char(v.b)); break;
                case Grid_Cell_Kind::I32: append_bytes(&out, v.i32); break;
                case Grid_Cell_Kind::F32: append_bytes(&out, v.f32); break;
                case Grid_Cell_Kind::I64: append_bytes(&out, v.i64); break;
                case Grid_Cell_Kind::U64: append_bytes(&out, v.u64); break;
                case Grid_Cell_Kind::F64: append_bytes(&out, v.f64); break;
                case Grid_Cell_Kind::String:
                    // The length goes first, so bytes inside a text cannot be mistaken for the
                    // start of the next cell.
                    append_bytes(&out, v.str.size());
                    out.append(v.str);
                    break;
                case Grid_Cell_Kind::F32_Slice:
                    append_bytes(&out, v.f32_slice.size());
                    out.append(reinterpret_cast<const char*>(v.f32_slice.data()), v.f32_slice.size_bytes());
                    break;
                case Grid_Cell_Kind::Dropdown:
                    append_bytes(&out, v.dropdown.selected);
                    out.push_back(char(v.dropdown.enabled));
                    break;
            }
        }
    }
    return out;
}

}  // namespace

// process_monitor_init installs this as the model's on_changed, with the state as user data. Until
// a grid is attached there is nothing to tell and the call returns.
void process_monitor_model_changed(PSP_Grid_Context*, void* userdata) {
    auto* state = static_cast<Process_Monitor_State*>(userdata);
    VXUI_Grid* grid = state ? state->grid_widget : nullptr;
    if (!grid) return;
    // A sort brings other rows into view: the columns are measured again on
    // the rows now visible, as on the first frame. A width set by hand has
    // switched autosizing off and stays.
    grid->autosize_columns_done = false;
    process_monitor_grid_changed(grid);
}

void process_monitor_grid_changed(VXUI_Grid* grid) {
    if (!grid) return;
    grid->all_cells_dirty = true;
    // The new version does two jobs: it outdates the width cached by name_column_width, and it
    // changes grid_geometry_signature, so geometry declared before this call is not written
    // afterwards.
    grid->data_version += 1;
    // New rows may hold a longer name: the columns are measured again on the
    // next frame, none narrower than it is.
    grid_autosize_remeasure(grid);
    grid->parent.dirty_flags |= uint8_t(1u << uint8_t(Dirty_Flag::Preferred_Size)) |
                                uint8_t(1u << uint8_t(Dirty_Flag::Geometry)) | uint8_t(1u << uint8_t(Dirty_Flag::Text));
    // Without a current app the flags stay set on the grid, but no frame is asked for here.
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

namespace {

// The Name column asks for the widest name of all rows, not only of the rows
// in view: a group further down is then not cut. The grid keeps the column
// within what the window leaves (first_column_fits_space).
bool name_column_width(Grid_Region, int64_t column, void* user_data, float* out) {
    auto* s = static_cast<Process_Monitor_State*>(user_data);
    VXUI_Grid* g = s ? s->grid_widget : nullptr;
    // False leaves *out untouched, which is the answer for the other columns and while no grid is
    // attached.
    if (column != 0 || !g) return false;
    // Measuring walks all rows, so it is done once per data version: a width measured at version 7
    // serves until process_monitor_grid_changed makes it 8. The separate valid flag is needed
    // because a fresh state's version of 0 could match a grid still at 0.
    if (!s->name_width_valid || s->name_width_version != g->data_version) {
        s->name_width = grid_measure_column(g, 0, 0, grid_model_row_count(g));
        s->name_width_version = g->data_version;
        s->name_width_valid = true;
    }
    *out = s->name_width;
    return true;
}

}  // namespace

void process_monitor_style_init(Process_Monitor_State* s) {
    s->style_layer = Grid_Style_Layer{};
    s->style_layer.get_cell_style = process_cell_style_override;
    s->style_layer.get_column_width = name_column_width;
    // The layer holds the state's own address, as the model's change callback does, so the state
    // must not be moved or copied elsewhere while they are in use.
    s->style_layer.user_data = s;
    s->style_interface = grid_style_layer_interface(&s->style_layer);
    s->name_width_valid = false;
}

// The order matters: CPU times are primed, the wait passes, the table is collected, and only then
// are the tree and the model built on it. A false return releases nothing already set up;
// process_monitor_shutdown does that and copes with a model that was never created.
bool process_monitor_init(Process_Monitor_State* s) {
    std::printf("PSP Process Monitor\n");
    std::printf("Row pivots: [user, process_name] with aggregated CPU%% and RSS\n");
    std::printf("Click arrows to expand/collapse, click headers to sort\n");
    std::printf("Auto-refreshes once per second with visual continuity\n");

    process_tree_init(&s->data);
    Process_Table* table = &s->data.table;
    std::printf("Total system memory: %s\n", process_format_memory_size(table->total_memory).c_str());
    std::printf("CPU cores: %d\n", table->cpu_count);

    std::vector<int32_t> pids = process_info_get_all_pids();
    if (pids.empty()) {
        std::fprintf(stderr, "Failed to enumerate processes\n");
        return false;
    }
    std::printf("Found %d processes\n", int(pids.size()));
    std::printf("Sampling CPU times (first pass)...\n");
    process_table_prime_cpu_times(table, pids);
    // The clock is read on both sides of the sleep, because the real wait may be longer than 200
    // ms and CPU use is worked out over the time that truly passed.
    const int64_t before = process_realtime_ns();
    std::printf("Waiting 200ms for CPU measurement...\n");
    // Standard output may be buffered; without the flush the message could appear only after the
    // wait it announces.
    std::fflush(stdout);
    sleep_200ms();
    const int64_t after = process_realtime_ns();
    const double elapsed = process_elapsed_seconds(before, after);
    std::printf("Elapsed: %.3f seconds\n", elapsed);
    collect_processes_to_arrow(table, elapsed);
    std::printf("Collected info for %d processes (in Arrow table)\n", int(table->table.row_count));

    if (!build_aggregated_tree(&s->data)) {
        std::fprintf(stderr, "Failed to build aggregated tree\n");
        return false;
    }
    std::printf("Built tree with %d nodes\n", int(s->data.ctx.tree.node_len));

    s->model = psp_grid_interface_create(&s->data.ctx, node_label_text, &s->data.labels, &s->grid_interface);
    if (!s->model) {
        std::fprintf(stderr, "Failed to create the process grid model\n");
        return false;
    }
    s->model->on_changed = process_monitor_model_changed;
    s->model->on_changed_userdata = s;

    process_monitor_style_init(s);

    // Both clocks start together, so the first refresh falls due one full interval from here.
    s->last_refresh_ns = s->last_sample_ns = process_realtime_ns();
    pivot_traversal_expand_all(&s->data.ctx.traversal);
    return true;
}

bool process_monitor_refresh(Process_Monitor_State* s, int64_t now_ns) {
    // With an interval of 1 s and a last refresh at 10.0 s, a call at 10.9 s returns false and one
    // at 11.0 s rebuilds. A rebuild that fails does not move last_refresh_ns, so the next call
    // tries again.
    if (s->refresh_interval_ns <= 0 || now_ns - s->last_refresh_ns < s->refresh_interval_ns) return false;
    return process_monitor_rebuild(s, now_ns);
}

double process_monitor_seconds_to_refresh(const Process_Monitor_State* s, int64_t now_ns) {
    if (s->refresh_interval_ns <= 0) return -1.0;
    // With a last refresh at 10 s and an interval of 1 s, 10.4 s gives 0.6, and 11.5 s gives 0
    // instead of -0.5, which a caller could confuse with the negative answer for no refresh.
    return std::max(0.0, double(s->last_refresh_ns + s->refresh_interval_ns - now_ns) / 1e9);
}

bool process_monitor_rebuild(Process_Monitor_State* s, int64_t now_ns) {
    Process_Tree* d = &s->data;
    // The model as the grid shows it now, the user's sorting and opening
    // included, before the old data goes.
    const std::string before = s->grid_widget ? model_cells(s->grid_interface) : std::string();
    // The open and closed groups must be saved before the context is destroyed and the labels
    // cleared just below. They are applied again once the new tree stands.
    s->expansion_paths = save_expansion_paths(&d->ctx, d->labels);
    s->collapsed_paths = save_collapsed_paths(&d->ctx, d->labels);
    psp_context_destroy(&d->ctx);
    d->labels.clear();
    process_string_arena_reset(&d->table.arena);
    arrow_table_clear(&d->table);

    double elapsed = process_elapsed_seconds(s->last_sample_ns, now_ns);
    // Written as a negation so that NaN is caught along with zero and negative spans, as when two
    // rebuilds get the same now_ns or the wall clock was set back.
    if (!(elapsed > 0)) elapsed = 0.1;
    collect_processes_to_arrow(&d->table, elapsed);
    // Moved as soon as the sample is taken, unlike last_refresh_ns: if the tree then fails to
    // build, the next sample still measures its time from this one.
    s->last_sample_ns = now_ns;
    if (!build_aggregated_tree(d)) return false;

    Pivot_Traversal* t = &d->ctx.traversal;
    if (s->model) {
        // The model outlives the rebuild, while the context was destroyed and built again. It is
        // attached before the sort, which reads the traversal and the aggregate cache through it.
        s->model->ctx = &d->ctx;
        psp_traversal_prune_collapsed_descendants(t);
        if (!s->model->sort_keys.criteria.empty()) psp_sort_by_aggregate(s->model);
    }
    pivot_traversal_expand_all(t);
    apply_expansion_paths(&d->ctx, d->labels, s->expansion_paths);
    // Groups the user closed stay closed; a group that is new opens as the
    // two levels do.
    apply_collapsed_paths(&d->ctx, d->labels, s->collapsed_paths);
    // The sort orders only rows present in the traversal, and the steps since the first sort may
    // have added some. It therefore runs again on the final set; without a sort criterion it
    // returns at once.
    if (s->model && s->model->ctx) psp_sort_by_aggregate(s->model);
    s->last_refresh_ns = now_ns;
    // Without a grid there is nothing to compare, so the rebuild counts as a change. Otherwise the
    // same texts mean no new data version and no frame.
    s->shown_changed = !s->grid_widget || model_cells(s->grid_interface) != before;
    if (s->grid_widget && s->shown_changed) process_monitor_grid_changed(s->grid_widget);
    return true;
}

void process_monitor_shutdown(Process_Monitor_State* s) {
    // The interface is destroyed first, while the data its model was created on still exists.
    // Blanking it afterwards keeps a second shutdown from calling destroy again.
    if (s->grid_interface.destroy) s->grid_interface.destroy(s->grid_interface.userdata);
    s->grid_interface = Grid_Interface{};
    s->model = nullptr;
    process_tree_destroy(&s->data);
    // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
    std::vector<Expansion_Path>().swap(s->expansion_paths);
    std::vector<Expansion_Path>().swap(s->collapsed_paths);
    process_info_cleanup();
    *s = Process_Monitor_State{};
}
