// The Terminal kind's procedures: registration, sizes, properties, the
// description, init and destroy, the geometry pair, the wheel, the cell size
// and the size handshake with the model.
//
// Sections: helpers, cell size and size handshake, wheel, kind procedures,
// registration.
#include "terminal_view.h"

#include "fast_row_cache.h"
#include "fast_terminal.h"
#include "font_registry.h"
#include "text_measure.h"
#include "vx_app.h"
#include "vxui_events.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

// ---- Helpers ------------------------------------------------------------------------

namespace {

// Gives nil for a nil pool, a negative index or one past the end, so the kind procedures can test
// one pointer instead of three conditions. The result points into the pool's own storage and
// belongs to the pool.
VXUI_Terminal* terminal_at(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (pool == nullptr || index < 0 || index >= pool->terminals.size()) return nullptr;
    return &pool->terminals[index];
}

// Wall-clock time in nanoseconds. The seconds are widened to 64 bits before the multiplication, so
// 2 s and 5 ns give 2000000005. This clock can step when the system time is set, so two readings
// need not be in order.
int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr uint8_t GEOMETRY_BIT = uint8_t(vxui_bit(Dirty_Flag::Geometry));

// The lower bound matters for a collapsed layout: a height of 0 gives 0 rows, which becomes 1, so
// the model is never asked for an empty grid.
void clamp_grid(int64_t* v) { *v = std::clamp<int64_t>(*v, 1, TERMINAL_MAX_GRID); }

}  // namespace

// ---- Cell size and size handshake ---------------------------------------------------------

Terminal_Cell_Metrics terminal_cell_metrics(const VXUI_Theme* theme) {
    // A nil theme stands for the current one, so the intrinsic size can be asked for without a
    // theme at hand.
    if (theme == nullptr) theme = theme_get_current();
    const VXUI_Theme_Metrics& m = theme->metrics;
    Terminal_Cell_Metrics c;
    // The code font's size wins, then the body size, then 14. A zero, negative or NaN entry fails
    // the comparison and falls through to the next choice; the line scale below follows the same
    // pattern.
    c.font_size = m.font_size_code > 0 ? m.font_size_code : m.font_size_body > 0 ? m.font_size_body : 14.0f;
    c.line_scale = m.code_line_height_scale > 0 ? m.code_line_height_scale
                   : m.body_line_height_scale > 0 ? m.body_line_height_scale
                                                  : 1.4f;
    c.min_height = m.default_spacing > 0 ? m.default_spacing : 24.0f;
    // Heights are rounded up in half steps of the minimum height: the default 24 gives a step of
    // 12.
    c.snap = c.min_height / 2;
    return c;
}

// With the minimum 24 and step 12, font size 14 at scale 1.4 gives 19.6, raised to 24. Size 20
// gives 28, rounded up to three steps, 36. A NaN product falls back to the minimum height.
static void measure_cell(Font_Asset font, VX_App* app, const Terminal_Cell_Metrics& m, float* w, float* h) {
    float height = m.font_size * m.line_scale;
    height = std::isnan(height) ? m.min_height : std::max(m.min_height, height);
    if (m.snap > 0) height = m.snap * std::ceil(height / m.snap);
    Font_Texture_Map* map = app ? app->font_textures : nullptr;
    // The width of one "M" serves for every column. When the measurement gives nothing positive,
    // the font size takes its place, which keeps the width usable as a divisor.
    const float width = measure_text_with_asset("M", font, map, m.font_size, 0).width;
    *w = width > 0 ? width : m.font_size;
    *h = height;
}

void terminal_compute_cell_size(VXUI_Terminal* t, Font_Asset font, VX_App* app, const Terminal_Cell_Metrics& m,
                                float* cell_w, float* cell_h) {
    // The negated test also catches NaN. Once both sizes are positive, a different font or
    // different metrics have no effect here until the stored size is cleared, as init does.
    if (!(t->cell_width > 0 && t->cell_height > 0)) measure_cell(font, app, m, &t->cell_width, &t->cell_height);
    *cell_w = t->cell_width;
    *cell_h = t->cell_height;
}

// Resizes the model to rows x cols; the caller holds its mutex.
static void resize_model_locked(Fast_Terminal* term, int64_t rows, int64_t cols) {
    if (term->rows == rows && term->cols == cols) return;
    Fast_Parser& p = term->parser;
    // Taken before screen_resize overwrites them: the parser fit further down needs the size the
    // screen had before.
    const int64_t old_rows = term->screen.rows, old_cols = term->screen.cols;
    term->rows = rows;
    term->cols = cols;
    // The screen may already have the target size while the terminal's own fields lag behind, so
    // it is compared separately. The row cache is brought to the same size right after it.
    if (term->screen.rows != rows || term->screen.cols != cols) screen_resize(&term->screen, rows, cols, term->allocator);
    screen_cache_resize(&term->cache, rows, cols);
    p.winops_rows = p.winops_display_rows = rows;
    p.winops_cols = p.winops_display_cols = cols;
    // The pixel sizes are computed from the parser and the new grid. The size handshake has
    // already given the parser this view's cell size by the time it calls here.
    p.winops_window_px_h = p.winops_screen_px_h = parser_winops_px_h(&p, rows);
    p.winops_window_px_w = p.winops_screen_px_w = parser_winops_px_w(&p, cols);
    fast_terminal_fit_parser_locked(term, old_rows, old_cols);
    // The program and the listener hear of the new size last, when screen, cache and parser agree.
    // Both calls run with the model's mutex held, so the resize callback must not lock that mutex
    // again: std::mutex is not recursive.
    if (term->pty) pty_set_size(term->pty, rows, cols);
    if (term->callbacks.on_resize) term->callbacks.on_resize(rows, cols, term->callbacks.userdata);
}

// Turns the layout's pixels into a grid, compares it with the last layout grid and the last seen
// model size, and from these decides whether the layout or the model's own size wins. The mutex is
// taken in two short sections, not across the whole decision.
void terminal_size_handshake(VXUI_Terminal* t, VX_App* app, const VXUI_Theme* theme, float width, float height) {
    Fast_Terminal* term = t->terminal;
    if (term == nullptr) return;
    float cw = 0, ch = 0;
    terminal_compute_cell_size(t, font_asset_for_type(VXUI_Font_Type::Code), app, terminal_cell_metrics(theme), &cw,
                               &ch);
    if (!(cw > 0) || !(ch > 0)) return;
    // Only whole cells count: 805 pixels at 8 per cell give 100 columns. The limit is applied
    // while the value is still a float, because converting a float that is too large for int64_t
    // is undefined.
    int64_t cols = int64_t(std::clamp(width / cw, 0.0f, float(TERMINAL_MAX_GRID)));
    int64_t rows = int64_t(std::clamp(height / ch, 0.0f, float(TERMINAL_MAX_GRID)));
    clamp_grid(&cols);
    clamp_grid(&rows);
    // The comparison is in cells, so a layout change of a few pixels that leaves the grid the same
    // does not count as a change.
    const bool layout_changed = rows != t->layout_rows || cols != t->layout_cols;
    t->layout_rows = rows;
    t->layout_cols = cols;
    // Reads and clears the request in one atomic step, so each pending request is acted on once.
    const bool external = term->external_resize_pending.exchange(0) != 0;
    int64_t model_rows, model_cols;
    {
        std::lock_guard<std::mutex> lock(term->mutex);
        term->size_set_by_view = t->resize_on_layout;
        // Programs that place images ask for the cell and window size in
        // pixels: they are the ones this view draws with.
        parser_winops_set_cell_size(&term->parser, cw, ch);
        model_rows = term->rows;
        model_cols = term->cols;
    }
    bool model_changed = false;
    // On the first pass after init there is nothing to compare with, so the model's size is
    // adopted and not reported as a change.
    if (t->last_term_rows <= 0 || t->last_term_cols <= 0) {
        t->last_term_rows = model_rows;
        t->last_term_cols = model_cols;
    } else {
        model_changed = model_rows != t->last_term_rows || model_cols != t->last_term_cols;
        t->last_term_rows = model_rows;
        t->last_term_cols = model_cols;
    }
    // The decision is renewed only when something changed and otherwise stands. If the model goes
    // from 80 to 100 columns by itself while the layout keeps its grid, suppression turns on and
    // the model stays at 100. When the layout later moves to 90 columns, suppression turns off and
    // the model is resized to 90. A pending external request wins even if the layout changed in
    // the same pass.
    if (external || layout_changed || model_changed) t->layout_resize_suppressed = external || !layout_changed;
    const bool resize =
        t->resize_on_layout && !t->layout_resize_suppressed && (model_rows != rows || model_cols != cols);
    if (resize) {
        // The mutex was released since the size was read, so resize_model_locked compares again
        // under the lock, and the resulting size is read back before unlocking.
        std::lock_guard<std::mutex> lock(term->mutex);
        resize_model_locked(term, rows, cols);
        model_rows = term->rows;
        model_cols = term->cols;
    }
    if (resize || external || model_changed) {
        // Records the size this view has just set. Without it the next pass would take its own
        // resize for a change made by the model and suppress the layout.
        t->last_term_rows = model_rows;
        t->last_term_cols = model_cols;
        if (t->scroll_offset < 0) t->scroll_offset = 0;
        t->auto_scroll = t->scroll_offset == 0;
        // Rows kept for the old grid no longer fit, so both the row sync and the geometry build
        // start over from row 0.
        t->row_cache_sync_pending = true;
        t->row_geom_cache_valid = false;
        t->row_cache_sync_row = t->row_geom_build_row = 0;
    }
}

// ---- Wheel -----------------------------------------------------------------------------------

bool terminal_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    if (event == nullptr || widget == nullptr || widget->kind != VXUI_WidgetKind::Terminal) return false;
    // The cast relies on the widget base sitting at the start of the record, which the kind row
    // states as base offset 0. The kind test above must come first.
    auto* t = reinterpret_cast<VXUI_Terminal*>(widget);
    if (t->terminal == nullptr) return false;
    int64_t count;
    {
        // The lock covers only the read of the history length; the scroll fields changed below
        // belong to the widget.
        std::lock_guard<std::mutex> lock(t->terminal->mutex);
        count = t->terminal->scrollback.count;
    }
    if (count <= 0) return false;
    const float amount = reinterpret_cast<VXUI_MouseEvent*>(event)->y;
    // Rejects zero and NaN in one test, so the rounding below works on a real direction.
    if (!(amount > 0) && !(amount < 0)) return false;
    // One unit of wheel travel is three lines. A small step such as 0.1 rounds to 0 lines and is
    // raised to one line in its direction, so fine-grained devices still scroll.
    int64_t lines = int64_t(std::round(double(amount) * 3.0));
    if (lines == 0) lines = amount > 0 ? 1 : -1;
    // Positive travel goes back into history, up to its full length. Offset 0 is the live end, and
    // only there does the view follow new output.
    t->scroll_offset = std::clamp<int64_t>(t->scroll_offset + lines, 0, count);
    t->auto_scroll = t->scroll_offset == 0;
    widget->dirty_flags |= GEOMETRY_BIT;
    if (VX_App_View* app = vx_app_current()) app->scene_dirty = app->render_requested = true;
    auto* state = static_cast<VXUI_State*>(userdata);
    if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
    return true;
}

// ---- Kind procedures ----------------------------------------------------------------------------

namespace {

VXUI_Size_Policies get_size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

// Reports the model's current grid in pixels, or 400 by 300 while no model is attached.
VXUI_Intrinsic_Size get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr || t->terminal == nullptr) return {400, 300};
    float cw = t->cell_width, ch = t->cell_height;
    // The measurement goes into locals only. Storing it would fix the widget's cell size to one
    // taken without the app's font textures, since terminal_compute_cell_size keeps any positive
    // size.
    if (!(cw > 0 && ch > 0))
        measure_cell(font_asset_for_type(VXUI_Font_Type::Code), nullptr, terminal_cell_metrics(nullptr), &cw, &ch);
    int64_t rows, cols;
    {
        std::lock_guard<std::mutex> lock(t->terminal->mutex);
        rows = t->terminal->rows;
        cols = t->terminal->cols;
    }
    // The layout's sizes are 16 bits: a large grid is reported at the limit
    // rather than wrapped into a negative size.
    auto clamp16 = [](double v) { return int16_t(std::clamp(v, 0.0, 32767.0)); };
    // The products are formed as doubles and then limited: 4096 columns of 9 pixels make 36864,
    // reported as 32767.
    return {clamp16(double(cols) * cw), clamp16(double(rows) * ch)};
}

// Leaves events unhandled; wheel input arrives through the listener that register_handlers adds.
bool handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (base == nullptr) return;
    base->flags |= uint8_t(vxui_bit(Widget_Flag::Accepts_Focus));
    base->box_model.tab_index = 0;
    VXUI_EventListener l;
    l.event_type = VXUI_EventType::MouseWheel;
    l.handler = terminal_on_mouse_wheel;
    // terminal_on_mouse_wheel casts this pointer to VXUI_State, so it must be the widget state or
    // nil.
    l.userdata = userdata;
    vxui_add_event_listener(base, l);
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr) return false;
    const VXUI_Rect r = t->parent.box_model.computed_rect;
    // The right and bottom edges are outside, so two widgets that share an edge do not both claim
    // a point on it.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr || v == nullptr || v->variant != VXUI_Property_Variant::Bool) return false;
    // Maps the name to the field it sets, so the type check and the store exist once. An unknown
    // name gives nil and is refused. A new resize_on_layout value reaches the model at the next
    // size handshake.
    bool* field = name == "auto_scroll"           ? &t->auto_scroll
                  : name == "show_scrollbar"      ? &t->show_scrollbar
                  : name == "scroll_on_input"     ? &t->scroll_on_input
                  : name == "resize_on_layout"    ? &t->resize_on_layout
                  : name == "show_layout_overlay" ? &t->show_layout_overlay
                                                  : nullptr;
    if (field == nullptr) return false;
    *field = v->boolean;
    return true;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    char line[128];
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr) {
        std::snprintf(line, sizeof(line), "Terminal[%d]: nil", int(index));
    } else if (t->terminal == nullptr) {
        std::snprintf(line, sizeof(line), "Terminal[%d]: no terminal attached", int(index));
    } else {
        // Held while formatting, so columns, rows and history length describe the same moment.
        // Columns come first, as in 80x24.
        std::lock_guard<std::mutex> lock(t->terminal->mutex);
        std::snprintf(line, sizeof(line), "Terminal[%d]: %dx%d, scrollback=%d", int(index), int(t->terminal->cols),
                      int(t->terminal->rows), int(t->terminal->scrollback.count));
    }
    return line;
}

void free_rows(VXUI_Terminal* t) {
    // The rows release their own contents before the vector that holds them goes. Swapping with an
    // empty temporary also gives back the capacity, which clear() would keep.
    for (Terminal_Row_Geometry& r : t->row_geom) terminal_row_geom_destroy(&r);
    std::vector<Terminal_Row_Geometry>().swap(t->row_geom);
    std::vector<uint8_t>().swap(t->row_geom_dirty);
    std::vector<Terminal_Row_Geometry_Offsets>().swap(t->row_geom_offsets);
    std::vector<uint8_t>().swap(t->row_geom_upload_dirty);
    std::vector<uint64_t>().swap(t->row_geom_decl_hash);
    std::vector<Terminal_Row_Geometry>().swap(t->row_geom_scroll_scratch);
    std::vector<Terminal_Text_Draw>().swap(t->terminal_text_draws);
    std::vector<Terminal_Text_Instance>().swap(t->terminal_text_instances);
    for (Terminal_Glyph_Font_Cache* f : {&t->glyph_cache.regular, &t->glyph_cache.bold, &t->glyph_cache.italic,
                                         &t->glyph_cache.light})
        terminal_glyph_cache_clear_font(f);
    terminal_view_free_history(t);
}

bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr) return false;
    // Lets go of whatever the record still holds before the counters that describe it are reset.
    free_rows(t);
    // A zero cell size makes the next terminal_compute_cell_size measure again.
    t->cell_width = t->cell_height = 0;
    t->scroll_offset = t->last_scroll_offset = t->last_scrollback_count = 0;
    t->layout_rows = t->layout_cols = 0;
    t->layout_resize_suppressed = false;
    // Zero marks the model's size as not yet seen, which the handshake reads as its first pass.
    t->last_term_rows = t->last_term_cols = 0;
    t->cached_theme_valid = false;
    t->cached_theme_palette_hash = 0;
    t->row_geom_rows = 0;
    t->row_geom_cache_valid = false;
    t->row_geom_simple_rect = false;
    t->row_geom_cell_w = t->row_geom_cell_h = t->row_geom_font_size = 0;
    t->row_geom_base_offsets = {};
    t->row_geom_decl = {};
    t->row_geom_decl_hash_total = 0;
    t->row_cache_sync_pending = false;
    t->row_cache_sync_row = t->row_geom_build_row = 0;
    t->scroll_on_input = true;
    t->force_scroll_on_output = false;
    t->row_geom_full_copy = true;
    t->row_geom_font = Font_Asset::JetBrainsMono_Regular;
    t->row_geom_font_bold = Font_Asset::JetBrainsMono_Bold;
    t->row_geom_font_italic = Font_Asset::JetBrainsMono_Italic;
    t->row_geom_font_light = Font_Asset::JetBrainsMono_Light;
    // Both output times start at the present, so a span measured from them starts near zero and
    // not at the clock's epoch.
    t->output_last_time_ns = t->output_last_render_ns = realtime_ns();
    t->output_pending_render = false;
    t->output_burst_start_ns = 0;
    t->output_snapshot_enabled = t->output_snapshot_active = false;
    t->output_snapshot_start_ns = 0;
    t->output_sync_active = t->output_sync_pending = false;
    t->output_sync_start_ns = 0;
    t->parent.flags |= uint8_t(vxui_bit(Widget_Flag::Accepts_Focus));
    return true;
}

void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_Terminal* t = terminal_at(pool, index);
    if (t == nullptr) return;
    // The model is not owned by the widget: the pointer is dropped and nothing is freed through
    // it.
    t->terminal = nullptr;
    free_rows(t);
    t->row_geom_rows = 0;
    t->row_geom_cache_valid = false;
    t->row_geom_base_offsets = {};
    t->row_geom_decl = {};
    t->row_geom_decl_hash_total = 0;
    t->row_geom_full_copy = true;
    t->row_cache_sync_row = 0;
}

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    Geometry_Snapshot snap{};
    snap.bounds = bounds;
    if (theme == nullptr) theme = theme_get_current();
    VXUI_Terminal* t = terminal_at(pool, index);
    // Runs before the build, so the geometry is declared for the grid the layout has just settled
    // on and not for the previous one.
    if (t && t->terminal) terminal_size_handshake(t, ctx ? ctx->state : nullptr, theme, bounds.w, bounds.h);
    terminal_row_geom_build(&snap.decl, t, theme, nullptr, ctx, bounds, TERMINAL_MODE_DECLARE);
    return snap;
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    if (slot == nullptr || !slot->valid || snapshot == nullptr) return;
    // The build needs somewhere to put its declaration; the write step has no use for the result.
    // It draws with the bounds kept in the snapshot, the same ones the declare step counted for.
    Geometry_Decl unused{};
    terminal_row_geom_build(&unused, terminal_at(pool, index), theme_get_current(), slot, ctx, snapshot->bounds,
                            TERMINAL_MODE_WRITE);
}

Widget_Type_Entry make_row() {
    Widget_Type_Entry e{};
    e.kind = VXUI_WidgetKind::Terminal;
    Widget_Type_Info& i = e.info;
    i.pool_offset = int(offsetof(VXUI_WidgetPool, terminals));
    i.element_size = int(sizeof(VXUI_Terminal));
    i.element_align = int(alignof(VXUI_Terminal));
    // Must match the record's layout: the wheel handler casts from the base to the record without
    // adding an offset.
    i.base_offset = 0;
    i.get_size_policy = get_size_policy;
    i.get_intrinsic_size = get_intrinsic_size;
    i.handle_event = handle_event;
    i.register_handlers = register_handlers;
    i.hit_test = hit_test;
    i.set_property = set_property;
    i.describe = describe;
    i.enumerate_actions = nullptr;
    i.init = init;
    i.destroy = destroy;
    i.type_name = "Terminal";
    i.is_container = false;
    e.protocol = {declare, write};
    return e;
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

const Widget_Type_Entry& terminal_view_kind_row() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const Widget_Type_Entry row = make_row();
    return row;
}

void terminal_view_register_widget_kinds() { widget_registry_set_kind(terminal_view_kind_row()); }

void terminal_view_attach(VXUI_Terminal* widget, Fast_Terminal* model) {
    if (widget == nullptr) return;
    widget->terminal = model;
    // From now on the layout decides the size, also before the first frame.
    if (model) {
        std::lock_guard<std::mutex> lock(model->mutex);
        model->size_set_by_view = widget->resize_on_layout;
    }
    // Rows cached so far show the former model, so they are synced and built again. The dirty flag
    // marks the widget's geometry as changed.
    widget->row_cache_sync_pending = true;
    widget->row_geom_cache_valid = false;
    widget->parent.dirty_flags |= GEOMETRY_BIT;
}
