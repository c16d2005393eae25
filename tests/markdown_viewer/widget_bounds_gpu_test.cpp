// No widget draws outside its rectangle: the Markdown viewer (a document
// of tables, code and lists scrolled so that the view's edges cut some of
// them), and a Diff over a DiffSplit showing a real diff whose last rows the
// widgets' edges cut, each run on the GPU at two window widths. Once the
// frames have settled, every widget that is shown is asked for its shapes
// again (the calls its geometry makes, as the recording emitter sees them);
// each shape's extent is compared with the widget's rectangle from the
// layout, and a widget that draws with its box's rectangle.
//
// What may reach out: an outline lies on its rectangle's edge, so half its
// line width falls outside; an outline whose own rectangle is inside the
// widget counts as inside. Nothing else may: none of these widgets draws a
// shadow or a focus ring.
#include "diff_document.h"
#include "diff_view.h"
#include "markdown_viewer_program.h"
#include "userspace_app.h"
#include "vxui_recording_emitter.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The window that holds the diff widgets, as the frame tool's diff tests
// show it: a Diff over a DiffSplit.
constexpr const char* diff_markup = R"(widget main: Window {
  widget column: VBox {
    widget unified: Diff { }
    widget split: DiffSplit { }
  }
}
)";

struct Extent {
    float x0, y0, x1, y1;
};

// The ink of a text run: its measured advance, from a little above the
// capitals to the descenders, cut by the run's clip.
Extent text_extent(const VXUI_Recorded_Shape& s) {
    Extent e{s.rect.x, s.rect.y - 0.8f * s.font_size, s.rect.x + s.rect.w, s.rect.y + 0.25f * s.font_size};
    if (s.clip.enabled && s.clip.x0 < s.clip.x1) e.x0 = std::max(e.x0, s.clip.x0), e.x1 = std::min(e.x1, s.clip.x1);
    if (s.clip.enabled && s.clip.y0 < s.clip.y1) e.y0 = std::max(e.y0, s.clip.y0), e.y1 = std::min(e.y1, s.clip.y1);
    return e;
}

// Where a shape's paint reaches, in the widget's coordinates; false for a
// shape that paints nothing (a text run clipped away).
bool shape_extent(const VXUI_Recorded_Shape& s, Extent* out) {
    const VXUI_Rect r = s.rect;
    switch (s.kind) {
        case VXUI_Shape_Kind::Text:
            *out = text_extent(s);
            return out->x1 > out->x0 && out->y1 > out->y0;
        case VXUI_Shape_Kind::Polyline: {
            // Round ends and joins: half the width around every point.
            const float h = s.line_width * 0.5f;
            *out = {r.x - h, r.y - h, r.x + r.w + h, r.y + r.h + h};
            return true;
        }
        default:
            // Fills, gradients, discs and images; outlines by their own
            // rectangle (the exception above).
            *out = {r.x, r.y, r.x + r.w, r.y + r.h};
            return true;
    }
}

// Walks the shown widgets of the current window and writes one line per
// shape that reaches past its widget's rectangle, then "checked N".
void write_report(VXUI_State* state, VX_Dev_App* app, const std::string& path) {
    std::ofstream out(path);
    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&rec.table);
    int checked = 0, shapes = 0;
    std::vector<VXUI_HandleId> stack;
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i)
        if (state->widgets.handles[i].parent_index < 0) stack.push_back(VXUI_HandleId(i));
    const float eps = 0.01f;
    while (!stack.empty()) {
        const VXUI_HandleId h = stack.back();
        stack.pop_back();
        VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, h);
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, h);
        if ((base->flags & vxui_bit(Widget_Flag::Hidden)) || base->box_model.hidden) continue;
        for (VXUI_HandleId child : handle->child_indices) stack.push_back(child);
        const VXUI_Rect r = base->box_model.computed_rect;
        if (!(r.w > 0 && r.h > 0)) continue;
        vxui_recording_emitter_clear(&rec);
        Widget_Geometry_Context ctx;
        ctx.state = app;
        ctx.trace_widget_index = h;
        Geometry_Slot slot;
        slot.valid = true;
        Geometry_Snapshot snap = widget_protocol_declare(&state->widgets.pool, handle->kind,
                                                         handle->concrete_object_index, nullptr, &ctx, r);
        widget_protocol_write(&state->widgets.pool, handle->kind, handle->concrete_object_index, &snap, &slot, &ctx);
        ++checked;
        // What a box holds is drawn inside the box's rectangle too: a widget
        // that draws lies inside its box.
        if (!rec.written.empty() && handle->parent_index >= 0 && handle->parent_index != h) {
            const VXUI_Rect p = vxui_tree_get_widget_base(state, handle->parent_index)->box_model.computed_rect;
            if (r.x < p.x - eps || r.y < p.y - eps || r.x + r.w > p.x + p.w + eps || r.y + r.h > p.y + p.h + eps) {
                char where[200];
                std::snprintf(where, sizeof where, "%s '%.*s' at %g,%g %gx%g lies outside its box at %g,%g %gx%g",
                              vxui_widget_kind_name(handle->kind), int(base->name.size()), base->name.data(), r.x, r.y,
                              r.w, r.h, p.x, p.y, p.w, p.h);
                out << where << "\n";
            }
        }
        shapes += int(rec.written.size());
        for (const VXUI_Recorded_Shape& s : rec.written) {
            Extent e;
            if (!shape_extent(s, &e)) continue;
            if (e.x0 >= -eps && e.y0 >= -eps && e.x1 <= r.w + eps && e.y1 <= r.h + eps) continue;
            char where[160];
            std::snprintf(where, sizeof where, "%s '%.*s' %gx%g: reaches %g,%g to %g,%g: ",
                          vxui_widget_kind_name(handle->kind), int(base->name.size()), base->name.data(), r.w, r.h,
                          e.x0, e.y0, e.x1, e.y1);
            out << where << vxui_recorded_shape_format(s) << "\n";
        }
    }
    vxui_shape_emitter_set(previous);
    out << "checked " << checked << " " << shapes << "\n";
}

// The run inside the child process.
struct Bounds_Run {
    bool diff = false;
    const Diff_Document* doc = nullptr;  // the diff window's
    std::string report;
    int passes = 0;
};
Bounds_Run the_run;

void bounds_post_init(VXUI_State* state, VX_Dev_App* app) {
    if (the_run.diff) diff_view_attach_everywhere(state, the_run.doc);
    else markdown_post_init(state, app);
}

// Once a few frames have been drawn at the window's size, the report, and
// the window closes.
void bounds_update(VXUI_State* state, VX_Dev_App* app) {
    if (!the_run.diff) markdown_on_update(state, app);
    // Frames are drawn only when asked for: a few are asked for here.
    if (++the_run.passes < 60 || app->app.ctx.total_frames < 6) {
        app->scene_dirty = true;
        app->app.render_requested = true;
        return;
    }
    write_report(state, app, the_run.report);
    app->app.running = false;
}

// Runs one window in a child process: the device, the SDL state and the
// program's globals are made once per process.
// The viewer opens `document` scrolled by `scroll`; the diff window shows
// `diff_text`.
int run_window(bool diff, const std::string& document, float scroll, const std::string& diff_text, int width,
               const std::string& report) {
    std::fflush(nullptr);  // what is buffered is written once, by this process
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        Diff_Parse_Result parsed{diff_document_create(), true};
        if (diff) parsed = diff_parse_unified(diff_text);
        the_run = {diff, &parsed.doc, report, 0};
        Markdown_Viewer_Program& viewer = markdown_program();
        viewer.options.markdown_path = document;
        viewer.options.start_scroll_set = true;
        viewer.options.start_scroll = scroll;
        viewer.start_scroll_pending = true;
        const std::string markup = diff ? std::string(diff_markup) : markdown_viewer_markup();
        Userspace_App_Config config;
        config.vxui_content = markup;
        config.windowed = true;
        config.width = width;
        config.height = 760;
        config.title = "bounds";
        config.ui_scale = 1.0f;
        config.post_init_callback = bounds_post_init;
        config.on_update_callback = bounds_update;
        // The fonts are found beside the program file.
        std::string argv0 = std::string(std::getenv("VX_BUILD_DIR")) + "/bin/quorin_markdown";
        char* argv[] = {argv0.data(), nullptr};
        const int status = userspace_app_run(config, 1, argv);
        std::fflush(nullptr);
        ::_exit(parsed.ok ? status : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WidgetBounds : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("widget_bounds_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "repo");
        previous = fs::current_path();
        fs::current_path(dir);  // the programs' captures and caches go below it
        // A file of 400 lines with changes spread through it, and git's own
        // diff of it: more rows than either widget, or the Diff's minimap, shows.
        const std::string git = "cd '" + (dir / "repo").string() + "' && HOME='" + dir.string() +
                                "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
        run(git + "init -q .");
        std::string before, after;
        for (int i = 1; i <= 400; ++i) {
            const std::string line = "line " + std::to_string(i) + " of a file long enough to be cut by the view\n";
            before += line;
            if (i % 7 == 0) after += "changed " + line;
            else if (i % 11 != 0) after += line;
        }
        std::ofstream(dir / "repo/f.txt") << before;
        run(git + "add f.txt && " + git + "commit -qm before");
        std::ofstream(dir / "repo/f.txt") << after;
        diff_text = run(git + "diff -U5");
        // Tables, code and lists all the way down: scrolled, the view's top
        // and bottom edges cut some of them.
        std::string doc = "# Bounds\n\n";
        for (int i = 1; i <= 6; ++i) {
            doc += "A paragraph before table " + std::to_string(i) + ", long enough to wrap over two lines in the "
                   "reading column of a narrow window.\n\n";
            doc += "| Name | Amount | Notes |\n|:-----|:-----:|------:|\n| apples | 3 | a note |\n"
                   "| pears | 12 | a note that is long enough to wrap in its cell |\n\n";
            doc += "```python\ndef area(width, height):\n    return width * height\n```\n\n";
            doc += "- a point\n- another point\n  - a nested point\n\n> A quoted line.\n\n";
        }
        document = (dir / "bounds.md").string();
        std::ofstream(document) << doc;
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
    std::string diff_text, document;
};

}  // namespace

TEST_F(WidgetBounds, NoWidgetDrawsOutsideItsRectangle) {
    ASSERT_NE(diff_text.find("@@"), std::string::npos) << "git wrote no diff";
    struct Case {
        const char* name;
        bool diff;
        int width;
    };
    for (const Case c : {Case{"Markdown viewer", false, 1000}, Case{"Markdown viewer", false, 1280},
                         Case{"diff markup", true, 1000}, Case{"diff markup", true, 1280}}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
        const std::string report = (dir / "report.txt").string();
        fs::remove(report);
        ASSERT_EQ(run_window(c.diff, document, 130, diff_text, c.width, report), 0);
        std::ifstream in(report);
        std::string line;
        int checked = 0, shapes = 0;
        while (std::getline(in, line)) {
            if (std::sscanf(line.c_str(), "checked %d %d", &checked, &shapes) == 2) continue;
            ADD_FAILURE() << line;
        }
        std::printf("%s at %d: %d widgets checked, %d shapes\n", c.name, c.width, checked, shapes);
        // The viewer's top bar, picker and document; the diff window's box
        // and its two views, each with its rows.
        EXPECT_GE(checked, c.diff ? 3 : 15);
        EXPECT_GE(shapes, c.diff ? 100 : 40);
    }
}
