// The viewer program's callbacks: start-up after the markup loaded, the
// per-pass update (window size, the start scroll, the held-back screenshot,
// auto-scroll), loading files, and the density buttons.
#include "markdown_viewer_program.h"
#include "markdown_viewer_preload.h"

#include "vx_dev_app.h"
#include "vxui_focus.h"
#include "vxui_handlers.h"
#include "vxui_label_text.h"
#include "vxui_markdown_source.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_theme_classes.h"
#include "vxui_widget_registry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

// One object for the whole run. The drop callback and the status setter are given no program
// pointer and reach their state through here.
Markdown_Viewer_Program& markdown_program() {
    static Markdown_Viewer_Program program;
    return program;
}

namespace {

// Asks the frame loop to draw the next pass.
void request_redraw() {
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

void mark_geometry_dirty(VXUI_WidgetBase* widget) { widget->dirty_flags |= vxui_bit(Dirty_Flag::Geometry); }

void mark_scene_dirty(VXUI_State* state) {
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

// Falls back to the document's own total height while the box has none, as after
// invalidate_all_layout has set it to 0.
float content_height_of(const VXUI_Markdown* w) {
    const float h = w->parent.box_model.content_height;
    if (!(h > 0) && w->document) return w->document->total_height;
    return h;
}

VXUI_Markdown* find_markdown_view(VXUI_State* ui) {
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, "markdown_view");
    if (index < 0) {
        std::fputs("ERROR: Could not find markdown_view widget!\n", stderr);
        return nullptr;
    }
    const VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, index);
    // The kind is checked before indexing, because concrete_object_index is used as a position in
    // the Markdown pool and would pick an unrelated entry for a widget of another kind.
    if (h->kind != VXUI_WidgetKind::Markdown) {
        const std::string_view kind = vxui_widget_type_name(h->kind);
        std::fprintf(stderr, "ERROR: Widget 'markdown_view' is not a Markdown widget, kind: %.*s\n",
                     static_cast<int>(kind.size()), kind.data());
        return nullptr;
    }
    return &ui->widgets.pool.markdowns[h->concrete_object_index];
}

// The user data is the UI state given at registration in markdown_post_init. A name other than the
// compact and comfortable buttons selects Regular.
void on_density_click(std::string_view button, void* user_data) {
    auto* state = static_cast<VXUI_State*>(user_data);
    if (button == "density_compact_btn") apply_theme_density(state, VXUI_Theme_Variant::Compact);
    else if (button == "density_comfortable_btn") apply_theme_density(state, VXUI_Theme_Variant::Comfortable);
    else apply_theme_density(state, VXUI_Theme_Variant::Regular);
}

// The capture the frame was asked for is held back until the document is
// laid out and in place.
void hold_back_screenshot(Markdown_Viewer_Program* program, VX_Dev_App* app) {
    if (app == nullptr || !app->screenshot_requested) return;
    // The request moves from the app to screenshot_pending; markdown_on_update gives it back once
    // no start scroll is pending. Clearing it here also makes a second call return early unless
    // the frame has asked again.
    app->screenshot_requested = false;
    app->screenshot_captured = false;
    program->screenshot_pending = true;
}

}  // namespace

// ---- Status, loading and buttons ------------------------------------------------

void markdown_set_status(std::string_view text) {
    Markdown_Viewer_Program& program = markdown_program();
    // Before markdown_post_init has stored the UI there is no status line to write to, and the
    // text is dropped.
    if (program.ui) status_line_set(&program.status, program.ui, text);
}

bool load_markdown_from_path(std::string_view path, std::string_view source) {
    Markdown_Viewer_Program& program = markdown_program();
    // Cleared before any return, so the note that callers add to their status cannot be the reason
    // of an earlier failure.
    program.read_problem.clear();
    if (program.markdown == nullptr) {
        std::fputs("ERROR: No markdown widget!\n", stderr);
        return false;
    }
    if (path.empty()) return false;
    // The start-up file may have been read and parsed while the window was
    // being made; that result stands for reading and parsing it here.
    Markdown_Preloaded preloaded;
    // The source is tested first, so a finder or drop load does not wait for the worker and reads
    // the file as it is now. A startup load without a matching preload reads it here as well.
    const bool was_preloaded = source == "startup" && markdown_preload_take(path, &preloaded);
    std::string text;
    bool read_ok = preloaded.read_ok;
    program.read_problem =
        was_preloaded ? std::move(preloaded.read_problem) : markdown_read_whole_file(path, &text, &read_ok);
    // The widget has not been touched yet, so a failed load leaves the previous document on show.
    // A failed preload carries no document, since run parses only what was read.
    if (!read_ok) {
        const std::string why = program.read_problem.empty() ? std::string() : " (" + program.read_problem + ")";
        std::fprintf(stderr, "ERROR: Failed to read markdown file: %.*s%s\n", static_cast<int>(path.size()),
                     path.data(), why.c_str());
        // The finder and drop callbacks replace this with their own wording after the false
        // return.
        markdown_set_status("Failed to read: " + std::string(path) + why);
        return false;
    }
    if (was_preloaded) {
        // Text and parsed document are handed over together, which spares a second parse; nothing
        // here frees the document afterwards.
        vxui_markdown_set_parsed_source(program.markdown, std::move(preloaded.text), preloaded.document);
    } else {
        vxui_markdown_set_source(program.markdown, text);
        // Swapping with a temporary gives the buffer back at once, where clear() would keep its
        // capacity until the function returns.
        std::string().swap(text);
    }
    // The document's pictures are named relative to its own folder.
    vxui_markdown_set_document_folder(program.markdown, std::filesystem::path(path).parent_path().string());
    const std::string message = "Loaded (" + std::string(source) + "): " + std::string(path);
    std::printf("%s\n", message.c_str());
    // Redirected output is usually block-buffered, so without the flush the line could appear much
    // later.
    std::fflush(stdout);
    markdown_set_status(message);
    // A newly opened document starts at its top (or at the start scroll),
    // not where the one before it was left.
    VXUI_WidgetBoxModel& box = program.markdown->parent.box_model;
    // The start scroll goes in unclamped here, since the new document's height may not be known
    // yet. markdown_on_update limits it and clears the pending flag.
    box.scroll_y = program.start_scroll_pending ? program.options.start_scroll : 0.0f;
    box.scroll_x = 0;
    // The keys that scroll (Home, End, the arrows and pages) go to the
    // document that was just opened. Left with a finder, they opened its
    // result list, which is drawn over the picker below it.
    if (program.ui) vxui_request_focus(program.ui, vxui_find_widget_by_name(program.ui, "markdown_view"), false);
    return true;
}

namespace {

// The reason a load was refused, for the status line: a picked name can be
// a link to a device or a FIFO, and the user should see why nothing opened.
std::string read_problem_note() {
    const std::string& problem = markdown_program().read_problem;
    return problem.empty() ? std::string() : " (" + problem + ")";
}

}  // namespace

void on_markdown_file_chosen(std::string_view path, void*) {
    if (!load_markdown_from_path(path, "finder"))
        markdown_set_status("Failed to load: " + std::string(path) + read_problem_note());
}

void on_markdown_file_dropped(VXUI_State*, std::string_view path) {
    if (!load_markdown_from_path(path, "drop"))
        markdown_set_status("Failed to load dropped file: " + std::string(path) + read_problem_note());
}

VXUI_Button* vxui_get_button(VXUI_State* state, std::string_view name) {
    if (state == nullptr) return nullptr;
    // The lookup asks for the Button kind, so the index taken from the handle fits the button
    // pool. Callers must expect null for a missing name.
    const VXUI_UIIndex index = vxui_find_widget_by_name(state, name, VXUI_WidgetKind::Button);
    if (index < 0) return nullptr;
    const VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, index);
    return vxui_pool_get_button_ptr(&state->widgets.pool, h->concrete_object_index);
}

void vxui_enable_button(VXUI_State* state, std::string_view name) {
    VXUI_Button* button = vxui_get_button(state, name);
    if (button == nullptr) return;
    // The cast narrows the inverted mask to eight bits, as ~ widens small integer types to int.
    button->parent.flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Disabled));
    state->any_dirty = true;
}

// ---- Density ----------------------------------------------------------------------

float markdown_density_scale(VXUI_Theme_Variant variant) {
    // These factors become the app's ui_scale in apply_theme_density. The default covers Regular
    // and any value added later.
    switch (variant) {
    case VXUI_Theme_Variant::Compact: return 1.0f;
    case VXUI_Theme_Variant::Comfortable: return 1.6f;
    default: return 1.3f;
    }
}

const char* markdown_density_name(VXUI_Theme_Variant variant) {
    switch (variant) {
    case VXUI_Theme_Variant::Compact: return "compact";
    case VXUI_Theme_Variant::Comfortable: return "comfortable";
    default: return "regular";
    }
}

void update_density_buttons(VXUI_State* state, VXUI_Theme_Variant variant) {
    if (state == nullptr) return;
    const VXUI_Color_Palette& palette = theme_get_current()->palette;
    const VXUI_Color active = palette.fg;
    VXUI_Color inactive = palette.fg_muted;
    // A muted colour with zero alpha would be invisible, so the normal text colour at 60 percent
    // of its alpha stands in: 255 becomes 153.
    if (inactive.alpha == 0) {
        inactive = palette.fg;
        inactive.alpha = static_cast<uint8_t>(static_cast<float>(palette.fg.alpha) * 0.6f);
    }
    struct Density_Button {
        const char* name;
        VXUI_Theme_Variant variant;
    };
    static const Density_Button buttons[] = {
        {"density_compact_btn", VXUI_Theme_Variant::Compact},
        {"density_regular_btn", VXUI_Theme_Variant::Regular},
        {"density_comfortable_btn", VXUI_Theme_Variant::Comfortable},
    };
    for (const Density_Button& b : buttons) vxui_enable_button(state, b.name);
    for (const Density_Button& b : buttons) {
        VXUI_Button* button = vxui_get_button(state, b.name);
        if (button == nullptr) continue;
        // The colours come from the current palette, so this has to run again after a theme or
        // variant change. The explicit bit marks the colour as set on the widget itself.
        button->parent.fg_color = b.variant == variant ? active : inactive;
        button->parent.box_model.explicit_flags |= vxui_bit(Explicit_Property::Fg_Color);
        mark_geometry_dirty(&button->parent);
        request_redraw();
    }
}

void invalidate_all_layout(VXUI_State* state) {
    if (state == nullptr) return;
    const uint8_t dirty = vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text);
    // A handle without a widget base is skipped. The Text bit is set along with Geometry, since a
    // density change alters text as well as boxes.
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i)
        if (VXUI_WidgetBase* w = vxui_tree_get_widget_base(state, i)) w->dirty_flags |= dirty;
    if (VXUI_Markdown* md = markdown_program().markdown) {
        // Clears everything the Markdown layout is recognised by, so that none of the old one is
        // reused. A range of 0 to -1 is empty, and the zero content height makes content_height_of
        // use the document's total until a new layout has run.
        md->layout_width = 0;
        md->parent.box_model.content_height = 0;
        md->visible_start = 0;
        md->visible_end = -1;
        md->layout_cache_key = 0;
        md->layout_content_revision = 0;
        md->layout_doc_ptr = nullptr;
        md->highlight_cap_warning_shown = false;
        mark_geometry_dirty(&md->parent);
        request_redraw();
    }
    state->any_dirty = true;
    mark_scene_dirty(state);
}

// The order matters: the scale and variant change first, the classes are then applied against the
// new theme, and the button colours are set after them. The label is fitted before the layout is
// invalidated, so the next pass works from the final values.
void apply_theme_density(VXUI_State* state, VXUI_Theme_Variant variant) {
    const float scale = markdown_density_scale(variant);
    if (VX_App_View* app = vx_app_current()) {
        app->ui_scale = scale;
        app->scene_dirty = true;
    }
    markdown_program().variant = variant;
    theme_set_variant(variant);
    // Classes resolve against the current theme, so they are applied again.
    if (state) theme_apply_classes(state);
    update_density_buttons(state, variant);
    if (state) file_picker_fit_label(state);
    invalidate_all_layout(state);
    char status[128];
    // Gives, for example, "Theme density (button): compact (scale 1.00x)".
    std::snprintf(status, sizeof status, "Theme density (%s): %s (scale %.2fx)", "button",
                  markdown_density_name(variant), static_cast<double>(scale));
    markdown_set_status(status);
}

// ---- Scrolling --------------------------------------------------------------------

float markdown_scroll_limit(const VXUI_Markdown* w) {
    const float content = content_height_of(w);
    const float viewport = w->parent.box_model.computed_rect.h;
    // Content of 2000 in a viewport of 700 can scroll by 1300; content of 500 gives 0. The result
    // is not negative, which std::clamp needs for its upper bound in markdown_auto_scroll_step.
    return viewport < content ? content - viewport : 0.0f;
}

bool markdown_auto_scroll_step(Markdown_Viewer_Program* program) {
    VXUI_Markdown* w = program->markdown;
    if (!program->options.auto_scroll || w == nullptr) return false;
    float& scroll = w->parent.box_model.scroll_y;
    const float before = scroll;
    const float speed = program->options.auto_scroll_speed > 0 ? program->options.auto_scroll_speed : 24.0f;
    const float limit = markdown_scroll_limit(w);
    // The clamp makes the last step land on the edge. With speed 24 and limit 100 the positions
    // are 0, 24, 48, 72, 96, 100; the direction then flips and the next is 76.
    scroll = std::clamp(scroll + speed * program->auto_scroll_direction, 0.0f, limit);
    // With nothing to scroll, hover and drag states left from a longer document are dropped.
    if (!(limit > 0)) {
        w->scrollbar_hovered = false;
        w->scrollbar_dragging = false;
    }
    // When the limit is 0 both edges coincide; testing the top first keeps the direction downward
    // for when content grows.
    if (scroll <= 0) program->auto_scroll_direction = 1.0f;
    else if (scroll >= limit) program->auto_scroll_direction = -1.0f;
    // False when the position stayed put, so the caller does not ask for a redraw on every pass.
    return scroll != before;
}

// ---- Start-up and update ----------------------------------------------------------

void markdown_post_init(VXUI_State* ui, VX_Dev_App* app) {
    Markdown_Viewer_Program& program = markdown_program();
    // Stored before anything else, because status messages, loading and the picker's callback work
    // through these two pointers. The Markdown pointer may be null, and loading checks for that.
    program.ui = ui;
    program.markdown = find_markdown_view(ui);
    // The picker's directory finder starts below HOME.
    file_picker_init(&program.picker, ui, on_markdown_file_chosen, nullptr, R"(\.(md|MD)$)",
                     "Markdown File Finder (.md/.MD)");
    for (const char* name : {"density_compact_btn", "density_regular_btn", "density_comfortable_btn"})
        vxui_register_button_handler(ui, name, on_density_click, ui);
    update_density_buttons(ui, program.variant);
    if (app) {
        app->on_drop_file_callback = on_markdown_file_dropped;
        // Recording the size now keeps the first update from taking the initial window for a
        // resize and laying everything out again.
        program.last_window_width = app->app.width;
        program.last_window_height = app->app.height;
        hold_back_screenshot(&program, app);
    }
    // A document named on the command line that cannot be read has been
    // said on standard error; the run ends with status 1.
    if (!program.options.markdown_path.empty()) {
        // Success ends the start-up here. A failure marks the run as failed and goes on to the
        // sample document, so the window still has content.
        if (load_markdown_from_path(program.options.markdown_path, "startup")) return;
        if (app) app->run_failed = true;
    }
    if (program.markdown == nullptr) {
        std::fputs("ERROR: No markdown widget!\n", stderr);
        return;
    }
    vxui_markdown_set_source(program.markdown, markdown_sample_document);
    markdown_set_status("Ready drop a file or use fuzzy finder.");
    // The sample honours the start scroll too; a loaded document gets it in
    // load_markdown_from_path.
    if (program.start_scroll_pending) program.markdown->parent.box_model.scroll_y = program.options.start_scroll;
}

void markdown_on_update(VXUI_State* ui, VX_Dev_App* app) {
    Markdown_Viewer_Program& program = markdown_program();
    status_line_fit(&program.status, ui);
    // A size of zero is ignored and not recorded, so a window that returns to its former size
    // causes no new layout.
    if (app && app->app.width > 0 && app->app.height > 0 &&
        (app->app.width != program.last_window_width || app->app.height != program.last_window_height)) {
        program.last_window_width = app->app.width;
        program.last_window_height = app->app.height;
        invalidate_all_layout(ui);
    }
    VXUI_Markdown* w = program.markdown;
    if (program.start_scroll_pending) {
        // Repeated on each pass while the scroll is pending, so a capture requested since start-up
        // is held back as well.
        hold_back_screenshot(&program, app);
        if (w) {
            const float limit = markdown_scroll_limit(w);
            // Worked out afresh from the option each time. Before the height is known the limit is
            // 0 and so is the position, but the wanted value is not lost. A start of 5000 with a
            // limit of 1300 ends at 1300, and a negative one at 0.
            w->parent.box_model.scroll_y = std::min(limit, std::max(program.options.start_scroll, 0.0f));
            // Stays pending until there is a height to limit against; clearing it sooner would
            // leave the document at the top.
            if (content_height_of(w) > 0) program.start_scroll_pending = false;
            mark_geometry_dirty(&w->parent);
            request_redraw();
            if (ui) mark_scene_dirty(ui);
        }
    }
    // Comes after the scroll block, so the capture is released in the same pass that settles the
    // position.
    if (program.screenshot_pending && app && !program.start_scroll_pending) {
        app->screenshot_requested = true;
        app->screenshot_captured = false;
        program.screenshot_pending = false;
        // The capture is taken by a draw, and the loop draws only on request.
        request_redraw();
    }
    // A moved document has to be drawn again, or it would only jump when
    // something else redraws.
    if (markdown_auto_scroll_step(&program) && w) {
        mark_geometry_dirty(&w->parent);
        request_redraw();
    }
}
