// A keystroke in the middle of a 1 MB text area, from the text-input event to
// the widget's frame geometry: the edit, the line cache brought up to date,
// the caret overlay, and the geometry declared and written with every
// visible line shaped by the glyph kit.
#include "editing_widgets.h"
#include "font_registry.h"
#include "sdl3.h"
#include "text_geometry.h"
#include "vxui_editing_hooks.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_overlay.h"
#include "vxui_state.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shapes every text run with the glyph kit, as the renderer's emitter does
// (count in the declaration, build in the write); other shapes cost nothing.
struct Shaping_Emitter {
    std::vector<Slug_Vertex4U> verts = std::vector<Slug_Vertex4U>(1 << 16);
    std::vector<uint16_t> indices = std::vector<uint16_t>(1 << 17);
    uint64_t runs = 0;
};
// Global because the emitter callback ignores its user pointer and reaches its scratch buffers
// here.
Shaping_Emitter g_shaping;

// Runs in both frame passes, and mode tells which: declare only counts the glyphs, write builds
// their vertices and indices. The results are thrown away, since only the time spent shaping
// matters.
float shape_text(void*, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t mode, const VXUI_Text_Run* run) {
    const Font_Asset font = font_asset_for_type(run->font);
    // The clip is made relative to the start of the run: with run->x at 100 and a clip from 40 to
    // 500, the kit gets -60 to 400.
    const Text_Clip clip{run->clip.x0 - run->x, run->clip.x1 - run->x, 0, 0, run->clip.enabled};
    if (mode & VXUI_MODE_DECLARE) {
        Text_Geometry_Counts counts{};
        slug_count_text(run->text, font, nullptr, clip, &counts, run->font_size, 0);
    }
    if (mode & VXUI_MODE_WRITE) {
        Text_Build_Setup setup = text_build_setup(run->text, font, run->color, nullptr, run->font_size, 0, clip);
        Text_Run_Target targets[16] = {};
        // All sixteen targets share the same two buffers, so each run overwrites the last one and
        // nothing accumulates over the iterations.
        for (Text_Run_Target& t : targets) {
            t = {g_shaping.verts.data(), static_cast<uint32_t>(g_shaping.verts.size()), g_shaping.indices.data(),
                 static_cast<uint32_t>(g_shaping.indices.size()), 0};
        }
        int32_t wv[16], wi[16];
        text_write_run(&setup, targets, run->x, run->baseline, wv, wi);
    }
    ++g_shaping.runs;
    return 0;
}

// Appends whole 81-byte lines until 2^20 bytes are reached, so the text overshoots slightly:
// 12,946 lines, 1,048,626 bytes.
std::string one_megabyte() {
    std::string text;
    const std::string line = "The quick brown fox jumps over the lazy dog while the editor keeps up 0123456789\n";
    while (text.size() < (1u << 20)) text += line;
    return text;
}

// The fonts of the build this benchmark belongs to: <build>/bench/bin/editing_bench.
void use_build_fonts() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink writes no terminator, so the length comes from its result; a failed call gives an
    // empty path.
    std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
    // Drops three components: /b/bench/bin/editing_bench becomes /b, and the program path below
    // /b/bin/vx.
    for (int i = 0; i < 3 && path.rfind('/') != std::string::npos; ++i) path.resize(path.rfind('/'));
    font_set_program_path((path + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
}

void BM_TextAreaKeystrokeIn1MB(benchmark::State& bs) {
    const bool wrap = bs.range(0) != 0;
    use_build_fonts();
    editing_register_widget_kinds();
    // The emitter lives on this stack frame, so the previous one must be put back before the
    // function returns.
    VXUI_Shape_Emitter emitter;
    emitter.text = shape_text;
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&emitter);
    VXUI_State* state = vxui_init();
    VXUI_HandleId h = vxui_tree_add_widget(state, VXUI_WidgetKind::TextArea, "area", -1);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, h);
    base->box_model.computed_rect = {0, 0, 800, 600};
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    const Widget_Type_Info* info = widget_type_info(VXUI_WidgetKind::TextArea);
    info->register_handlers(state, h, state);
    auto* area = reinterpret_cast<VXUI_TextArea*>(base);
    area->text = one_megabyte();
    area->word_wrap = wrap;
    // The key and text events below name no widget; focus is what directs them to the area.
    vxui_request_focus(state, h, false);
    // Scrolled to the middle, where the edits happen.
    const auto middle = static_cast<int64_t>(area->text.size() / 2);
    // Laid out once for the new text, then again after the cursor moves, because the scroll offset
    // below is computed from the cached caret line and line height.
    textarea_update_layout_cache(area, theme_get_current()->metrics, base->box_model.computed_rect);
    area->cursor_position = middle;
    textarea_update_layout_cache(area, theme_get_current()->metrics, base->box_model.computed_rect);
    area->scroll_offset_y = static_cast<float>(area->layout_caret_line) * area->line_height;
    Geometry_Slot slot{};
    slot.valid = true;
    // Inserting and deleting alternate, so the text stays within one byte of its starting size
    // however many iterations run, and the reported time averages both kinds of keystroke.
    bool insert = true;
    for (auto _ : bs) {
        if (insert) {
            vxui_handle_text_input(state, "x");
        } else {
            vxui_handle_key_down(state, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, false);
        }
        insert = !insert;
        vxui_submit_caret_overlays(state);
        // Pool index 0 is the only text area added to this state. The snapshot from declaring is
        // handed to the write that follows.
        Geometry_Snapshot snap = widget_protocol_declare(&state->widgets.pool, VXUI_WidgetKind::TextArea, 0, nullptr,
                                                         nullptr, {0, 0, 800, 600});
        widget_protocol_write(&state->widgets.pool, VXUI_WidgetKind::TextArea, 0, &snap, &slot, nullptr);
        vxui_overlay_end_frame(state);
        benchmark::DoNotOptimize(snap);
    }
    // Read before the state that owns the widget is destroyed; the count also includes rebuilds
    // made during setup.
    bs.counters["full_rebuilds"] = static_cast<double>(area->layout_rebuilds);
    bs.counters["text_bytes"] = static_cast<double>(area->text.size());
    vxui_destroy(state);
    vxui_shape_emitter_set(previous);
}
// Argument 0 runs without word wrap, 1 with it.
BENCHMARK(BM_TextAreaKeystrokeIn1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
