// The viewer program's callbacks: start-up after the markup loaded, the
// per-pass update (page-area tracking, pending renders, the held-back
// screenshot), the buttons, the wheel and the file picker's choice.
#include "pdf_viewer_program.h"

#include "vx_dev_app.h"
#include "vxui_events.h"
#include "vxui_handlers.h"
#include "vxui_label_text.h"
#include "vxui_pool.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Pdf_Viewer_Program& pdf_program() {
    static Pdf_Viewer_Program program;
    return program;
}

bool pdf_screenshot_hold_pass(Pdf_Screenshot_Hold* hold, bool ready) {
    if (hold->delay <= 0) return false;
    if (hold->waits_for_document && !ready) {
        if (hold->wait_budget > 0) hold->wait_budget -= 1;
        if (hold->wait_budget >= 1) return false;
    }
    hold->waits_for_document = false;
    hold->delay -= 1;
    return hold->delay == 0;
}

bool pdf_wheel_turn_pages(Viewer_State* viewer, float* accumulator, float amount) {
    if (viewer == nullptr || viewer->page_count <= 0 || !std::isfinite(amount)) return false;
    *accumulator += amount;
    const int64_t before = viewer->current_page;
    auto step = [viewer](int d) {
        viewer->current_page = std::clamp<int64_t>(viewer->current_page + d, 0, viewer->page_count - 1);
    };
    while (*accumulator >= 3.0f) {
        *accumulator -= 3.0f;
        step(-1);
    }
    while (*accumulator <= -3.0f) {
        *accumulator += 3.0f;
        step(+1);
    }
    if (viewer->current_page == before) return false;
    viewer->needs_render = true;
    return true;
}

// ---- Handlers -------------------------------------------------------------------

void on_pdf_file_chosen(std::string_view path, void*) {
    if (action_open_file(path, true)) return;
    // The open closed the document shown before; its page leaves the screen
    // with it, or Prev and Next would seem to be broken on it.
    Pdf_Viewer_App& state = pdf_app();
    if (state.page_image && state.page_image->is_loaded) {
        image_unload_texture(state.page_image);
        state.page_image->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Geometry));
        if (state.ui) state.ui->any_dirty = true;
    }
    // Said at once, as the command line's open says it.
    pdf_set_status("Failed to load: " + std::string(path) + ": " + pdf_open_failure_reason(state.viewer));
}

bool pdf_open_start_document(std::string_view path) {
    if (action_open_file(path, false) && pdf_app().viewer->page_count > 0) return true;
    pdf_set_status("Failed to load: " + std::string(path));
    return false;
}

void on_prev_click(std::string_view, void*) { viewer_step_page(pdf_app().viewer, -1); }
void on_next_click(std::string_view, void*) { viewer_step_page(pdf_app().viewer, +1); }

bool on_viewer_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void*) {
    Viewer_State* viewer = pdf_app().viewer;
    if (event == nullptr || widget == nullptr || viewer == nullptr || viewer->document == nullptr ||
        viewer->page_count <= 0)
        return false;
    const auto* wheel = reinterpret_cast<const VXUI_MouseEvent*>(event);
    if (pdf_wheel_turn_pages(viewer, &pdf_program().wheel_accumulator, wheel->y)) document_render_page_fit_rgba();
    return true;
}

// ---- Start-up and update --------------------------------------------------------

void app_post_init(VXUI_State* ui, VX_Dev_App* app) {
    Pdf_Viewer_Program& program = pdf_program();
    Pdf_Viewer_App& state = pdf_app();
    state.ui = ui;
    state.viewer = viewer_state_create();
    const VXUI_UIIndex image = vxui_find_widget_by_name(ui, "page_image", VXUI_WidgetKind::Image);
    if (image >= 0) {
        const VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, image);
        state.page_image = vxui_pool_get_image_ptr(&ui->widgets.pool, h->concrete_object_index);
    }
    file_picker_init(&program.picker, ui, on_pdf_file_chosen, nullptr, R"(\.(pdf|PDF)$)", "PDF File Finder (.pdf)");
    vxui_register_button_handler(ui, "export_markdown_btn", on_export_markdown_click, nullptr);
    vxui_register_button_handler(ui, "prev_btn", on_prev_click, nullptr);
    vxui_register_button_handler(ui, "next_btn", on_next_click, nullptr);
    const VXUI_UIIndex area = vxui_find_widget_by_name(ui, "viewer_area");
    if (area >= 0) {
        VXUI_EventListener listener;
        listener.event_type = VXUI_EventType::MouseWheel;
        listener.handler = on_viewer_wheel;
        listener.userdata = ui;
        vxui_add_event_listener(vxui_tree_get_widget_base(ui, area), listener);
    }
    const std::string& path = program.options.initial_path;
    if (app && app->screenshot_requested) {
        program.hold = Pdf_Screenshot_Hold{3, !path.empty(), 300};
        app->screenshot_requested = false;
        app->screenshot_captured = false;
    }
    if (path.empty()) {
        update_status_line();
        return;
    }
    if (!pdf_open_start_document(path)) {
        program.hold.waits_for_document = false;
        // The status line is not seen by a run that ends by itself: the
        // terminal hears of it, and the run ends with status 1.
        const std::string why = pdf_open_failure_reason(state.viewer);
        std::fprintf(stderr, "quorin_pdf_viewer: cannot open %s: %s%s\n", path.c_str(), why.c_str(),
                     program.options.export_requested ? "; no Markdown is written" : "");
        if (app) app->run_failed = true;
        return;
    }
    if (program.options.export_requested) pdf_start_up_export();
}

bool pdf_start_up_export() {
    Pdf_Viewer_Program& program = pdf_program();
    Viewer_State* viewer = pdf_app().viewer;
    if (viewer == nullptr) return false;
    std::string said;
    if (export_markdown_and_report(viewer->document, viewer->current_path, program.options.export_output_path, &said))
        return true;
    // Asked for on the command line, the export's failure is told where the
    // command was typed too, and the program ends with status 1.
    std::fprintf(stderr, "quorin_pdf_viewer: %s\n", said.c_str());
    program.start_up_export_failed = true;
    program.start_up_export_failure = said;
    return false;
}

void pdf_on_update(VXUI_State* ui, VX_Dev_App* app) {
    Pdf_Viewer_App& state = pdf_app();
    Viewer_State* viewer = state.viewer;
    status_line_fit(&state.status, ui);
    if (viewer == nullptr || state.page_image == nullptr) return;
    const VXUI_Rect r = state.page_image->parent.box_model.computed_rect;
    const int64_t w = std::max<int64_t>(1, int64_t(r.w)), h = std::max<int64_t>(1, int64_t(r.h));
    if (w != viewer->viewport_width || h != viewer->viewport_height) {
        viewer->viewport_width = w;
        viewer->viewport_height = h;
        if (viewer->document) viewer->needs_render = true;
        document_render_page_fit_rgba();
        return;
    }
    if (viewer->needs_render) document_render_page_fit_rgba();
    // The first page's status line replaced the start-up export's failure:
    // it is shown again once that page is on screen.
    Pdf_Viewer_Program& program = pdf_program();
    if (!program.start_up_export_failure.empty() && state.page_ready && !viewer->needs_render) {
        pdf_set_status(program.start_up_export_failure);
        program.start_up_export_failure.clear();
    }
    if (ui == nullptr || ui->app_state_ptr == nullptr || app == nullptr) return;
    const bool ready = viewer->document && viewer->page_count > 0 && state.page_ready && !viewer->needs_render;
    if (pdf_screenshot_hold_pass(&program.hold, ready)) {
        app->screenshot_requested = true;
        app->screenshot_captured = false;
        // The loop draws only on request, and the capture is taken by a draw.
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

void pdf_viewer_cleanup() {
    if (pdf_app().viewer) viewer_state_destroy(pdf_app().viewer);
    pdf_app() = Pdf_Viewer_App{};
}
