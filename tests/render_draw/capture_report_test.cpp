// The line a screenshot is reported with on standard error.
#include "capture_report.h"

#include "vx_app.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test hangs a UI state on a bare VX_App and compares the whole text capture_report_line
// makes from what capture_report_gather collected. The first gives both named widgets content; the
// second leaves them absent or of another kind, then tries an application with no UI state.
// Owned_State frees the state at the end of its scope, while the application only borrows the
// pointer.
struct Owned_State {
    VXUI_State* state = vxui_init();
    ~Owned_State() { vxui_destroy(state); }
};

TEST(Capture_Report, NamesTheStatusTextAndThePageImageOfTheDocumentViewers) {
    Owned_State ui;
    ASSERT_TRUE(vxui_parse_markup(R"(
widget root: VBox {
  widget status_label: Label { text: "Page 2 of \"guide\"\n" }
  widget page_image: Image { width: 200 height: 100 }
})",
                                  ui.state));
    // The name gives a handle, and the handle's concrete_object_index is the place in the image
    // pool, so the record takes three lookups.
    VXUI_Image* image = vxui_pool_get_image_ptr(
        &ui.state->widgets.pool,
        vxui_tree_get_handle_ptr(&ui.state->widgets, vxui_find_widget_by_name(ui.state, "page_image"))
            ->concrete_object_index);
    image->is_loaded = true;
    image->texture_id.gen = 3;
    image->image_width = 612;
    image->image_height = 792;
    // 40.25 is exact in binary, so one decimal is a tie, and the expected text has the even digit,
    // 40.2.
    image->parent.box_model.computed_rect = {10, 40.25f, 200, 100};
    ui.state->any_dirty = true;

    auto app = std::make_unique<VX_App>();
    app->vxui_state = ui.state;
    app->event_frame_count = 17;
    app->last_swapchain_image_index = 2;
    app->last_rendered_frame = 16;
    app->last_image_count = 1;
    app->image_draw_count = 1;
    // The label holds real quotes and a line break, which must come out escaped to keep the report
    // on one line. The error and cap_idx are the arguments given here, not fields of the
    // application.
    EXPECT_EQ(capture_report_line(capture_report_gather(app.get(), 0, 2)),
              "PDFDBG capture: frame=17 swap_idx=2 status=\"Page 2 of \\\"guide\\\"\\n\" scene_dirty=false "
              "any_dirty=true last_rendered=16 images=1 image_draws=1 page_image_loaded=true tex_valid=true "
              "image_size=612x792 rect=(10.0,40.2 200.0x100.0) err=0 cap_idx=2");
}

TEST(Capture_Report, WidgetsMissingOrOfAnotherKindReadAsEmpty) {
    const struct {
        const char* markup;
    } cases[] = {
        {R"(widget root: VBox { widget other: Label { text: "x" } })"},
        // The names are taken by kinds that hold neither text nor image.
        {R"(widget root: VBox { widget status_label: Button { text: "x" } widget page_image: Label { text: "y" } })"},
    };
    for (const auto& c : cases) {
        Owned_State ui;
        ASSERT_TRUE(vxui_parse_markup(c.markup, ui.state)) << c.markup;
        auto app = std::make_unique<VX_App>();
        app->vxui_state = ui.state;
        app->scene_dirty = true;
        const Capture_Report r = capture_report_gather(app.get(), -32603, 0);
        // any_dirty is read back from the state, so the case does not depend on what parsing
        // leaves there.
        EXPECT_EQ(capture_report_line(r),
                  "PDFDBG capture: frame=0 swap_idx=0 status=\"\" scene_dirty=true any_dirty=" +
                      std::string(ui.state->any_dirty ? "true" : "false") +
                      " last_rendered=0 images=0 image_draws=0 page_image_loaded=false tex_valid=false "
                      "image_size=0x0 rect=(0.0,0.0 0.0x0.0) err=-32603 cap_idx=0")
            << c.markup;
    }
    // Without a UI state nothing of one is read.
    auto app = std::make_unique<VX_App>();
    EXPECT_FALSE(capture_report_gather(app.get(), 0, 0).any_dirty);
}

}  // namespace
