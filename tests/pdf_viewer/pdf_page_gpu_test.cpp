// The rendered page on screen, on the software device: the page image shows
// the page fitted into its area with the page's own colours, the status line
// tells the shown page, and a short pixel buffer is refused.
#include "font_registry.h"
#include "frame_renderer.h"
#include "ovk.h"
#include "pdf_viewer_fixture.h"
#include "render_frame.h"
#include "test_png.h"
#include "vx_app.h"

#include <cstdlib>
#include <memory>

namespace {

// Drives the viewer's open and page-step operations inside the test process, renders real frames
// through Vulkan and samples the captured PNGs. The fixture ties the app, a UI tree and a viewer
// state together through the program-wide pdf_app() record, so an operation on the viewer shows in
// the label and image the tests read. A frame must be rendered before a file is opened, because
// the page is fitted to the area the layout computes.
constexpr int W = 640, H = 480;

class Page_Gpu_Test : public ::testing::Test {
protected:
    void SetUp() override {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        vx_app_set_current(app.get());
        // The hook has to be in place before init_app brings Vulkan up, and it looks the app up
        // through the current-app pointer, so that is set first.
        app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
        ASSERT_EQ(ovk::init_app(&app->app, "pdf page", W, H, false), ovk::Error::Ok);
        app->initialized = true;
        ui = vxui_init();
        ASSERT_TRUE(vxui_parse_markup("widget main: Window { widget root: VBox {"
                                      " widget status_label: Label { text: \"start\" height: 40 }"
                                      " widget page_image: Image { flex: 1 scale_mode: \"fit\" } } }",
                                      ui));
        ui->app_state_ptr = app.get();
        app->vxui_state = ui;
        pdf_app() = Pdf_Viewer_App{};
        pdf_app().ui = ui;
        pdf_app().viewer = viewer_state_create();
        const VXUI_UIIndex i = vxui_find_widget_by_name(ui, "page_image", VXUI_WidgetKind::Image);
        ASSERT_GE(i, 0);
        image = vxui_pool_get_image_ptr(&ui->widgets.pool, vxui_tree_get_handle_ptr(&ui->widgets, i)->concrete_object_index);
        pdf_app().page_image = image;
    }
    // Runs even when an assertion stopped SetUp early, hence the checks on image and ui. The
    // texture is unloaded once the device is idle, while the device and the widget pool holding
    // the image still exist; the current-app pointer is cleared before the unique_ptr frees the
    // app.
    void TearDown() override {
        vkDeviceWaitIdle(app->app.ctx.device);
        if (image) image_unload_texture(image);
        viewer_state_destroy(pdf_app().viewer);
        pdf_app() = Pdf_Viewer_App{};
        if (ui) vxui_destroy(ui);
        app->vxui_state = nullptr;
        frame_renderer_destroy(app.get());
        render_frame_destroy(app.get());
        ovk::shutdown_app(&app->app);
        vx_app_set_current(nullptr);
        font_system_destroy(nullptr);
    }
    std::string status() {
        const VXUI_UIIndex i = vxui_find_widget_by_name(ui, "status_label", VXUI_WidgetKind::Label);
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, i);
        return std::string(vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index)->text);
    }
    Test_Png capture(const char* name) {
        app->screenshot_requested = true;
        app->screenshot_continue = true;
        app->screenshot_captured = false;
        app->screenshot_suffix = name;
        // Allows up to three frames for the capture and stops early once it is made or the app
        // ends; the flag was cleared above, so an earlier capture cannot count.
        for (int i = 0; i < 3 && app->app.running && !app->screenshot_captured; ++i) render_frame(app.get());
        EXPECT_TRUE(app->screenshot_captured);
        return test_png_load(std::string("captures/frame-") + name + ".png", 4);
    }

    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* ui = nullptr;
    VXUI_Image* image = nullptr;
    Pdf_Fixture_Dir dir;
};

// Each channel may be off by 8 and alpha is ignored. The offset relies on the four channels
// capture loads: in a 640-wide image pixel (2, 1) starts at byte (640 + 2) * 4 = 2568.
bool near_color(const Test_Png& png, int x, int y, int r, int g, int b) {
    const uint8_t* p = png.pixels.data() + (size_t(y) * png.width + x) * 4;
    return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
}

}  // namespace

TEST_F(Page_Gpu_Test, PageIsShownFittedWithItsColours) {
    // Left half red, a blue band along the bottom, the rest white.
    ASSERT_TRUE(make_pdf(dir, "two.pdf",
                         {std::string(kLetterBox) + "1 0 0 rg 0 100 306 692 re f\n0 0 1 rg 0 0 612 100 re f\n",
                          std::string(kLetterBox) + "0 1 0 rg 0 0 612 792 re f\n"}));
    render_frame(app.get());  // the first layout gives the page area its size
    const VXUI_Rect area = image->parent.box_model.computed_rect;
    ASSERT_GT(area.w, 100);
    ASSERT_GT(area.h, 100);
    Viewer_State* v = pdf_app().viewer;
    v->viewport_width = int64_t(area.w);
    v->viewport_height = int64_t(area.h);
    ASSERT_TRUE(action_open_file(dir.file("two.pdf"), true));
    int64_t pw = 0, ph = 0;
    pdf_fit_pixel_size(612, 792, v->viewport_width, v->viewport_height, 1.0f, &pw, &ph);
    EXPECT_EQ(status(), "Page 1/2 | Zoom 1.00x | Render " + std::to_string(pw) + "x" + std::to_string(ph));
    EXPECT_TRUE(pdf_app().page_ready);
    EXPECT_TRUE(image->is_loaded);
    EXPECT_EQ(image->image_width, pw);
    EXPECT_EQ(image->image_height, ph);

    const Test_Png png = capture("pdf_page1");
    ASSERT_EQ(png.width, W);
    // The page fills the area's height and is centred across its width.
    const float left = area.x + (area.w - float(pw)) / 2, top = area.y;
    // Takes fractions of the page from its top left, while PDF counts y up from the bottom: 0.4
    // down is about 317 of 792 points, so y 475, above the 100-point band, and 0.95 down is about
    // y 40, inside it.
    auto at = [&](float fx, float fy) { return std::pair<int, int>{int(left + fx * pw), int(top + fy * ph)}; };
    const auto [rx, ry] = at(0.25f, 0.4f);
    const auto [wx, wy] = at(0.75f, 0.4f);
    const auto [bx, by] = at(0.5f, 0.95f);
    EXPECT_TRUE(near_color(png, rx, ry, 255, 0, 0));
    EXPECT_TRUE(near_color(png, wx, wy, 255, 255, 255));
    EXPECT_TRUE(near_color(png, bx, by, 0, 0, 255));

    // The next page replaces the texture.
    viewer_step_page(v, +1);
    EXPECT_EQ(status(), "Page 2/2 | Zoom 1.00x | Render " + std::to_string(pw) + "x" + std::to_string(ph));
    const Test_Png second = capture("pdf_page2");
    ASSERT_EQ(second.width, W);
    // These points were red and white on page 1, so a texture left over from that page fails both
    // checks.
    EXPECT_TRUE(near_color(second, rx, ry, 0, 255, 0));
    EXPECT_TRUE(near_color(second, wx, wy, 0, 255, 0));
}

TEST_F(Page_Gpu_Test, ShortPixelBufferIsRefused) {
    const std::vector<uint8_t> pixels(10 * 10 * 4 - 1, 255);
    EXPECT_FALSE(image_load_from_data_impl(image, pixels.data(), pixels.size(), 10, 10));
    EXPECT_EQ(image->load_error, "Data size mismatch: expected 400 bytes, got 399");
    EXPECT_FALSE(image->is_loaded);
    // Only the image loader was called, so its failure has to reach the status line without a
    // viewer operation.
    EXPECT_EQ(status(), "Failed to upload rendered PDF page to image widget");
    EXPECT_FALSE(pdf_app().page_ready);
}
