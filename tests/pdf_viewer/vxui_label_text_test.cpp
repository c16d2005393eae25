// Widget lookup by name and kind, and setting label texts.
#include "vx_app_view.h"
#include "status_line.h"
#include "vxui_label_text.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"
#include "font_registry.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

namespace {

class Label_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ui = vxui_init();
        ASSERT_TRUE(vxui_parse_markup("widget main: Window { widget col: VBox {"
                                      "  widget status: Label { text: \"a\" }"
                                      "  widget go: Button { text: \"Go\" }"
                                      "  widget twin: Button { text: \"first\" } } }",
                                      ui));
        // The markup refuses a second widget of a name; one added in code
        // can still share it.
        const VXUI_UIIndex col = vxui_find_widget_by_name(ui, "col");
        const VXUI_HandleId twin = vxui_tree_add_widget(ui, VXUI_WidgetKind::Label, "twin", col);
        ASSERT_GE(twin, 0);
        ui->widget_names.push_back("twin");
        ASSERT_EQ(int64_t(ui->widget_names.size()), ui->widgets.handles.size());
        label_at(twin)->text = "second";
    }
    void TearDown() override {
        vx_app_set_current(nullptr);
        vxui_destroy(ui);
    }
    VXUI_Label* label_at(VXUI_UIIndex i) {
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, i);
        return vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index);
    }
    VXUI_State* ui = nullptr;
};

}  // namespace

TEST_F(Label_Test, LookupTakesTheFirstWidgetOfTheNameAndChecksItsKind) {
    EXPECT_GE(vxui_find_widget_by_name(ui, "status", VXUI_WidgetKind::Label), 0);
    EXPECT_EQ(vxui_find_widget_by_name(ui, "status", VXUI_WidgetKind::Button), -1);
    EXPECT_GE(vxui_find_widget_by_name(ui, "twin", VXUI_WidgetKind::Button), 0);
    EXPECT_EQ(vxui_find_widget_by_name(ui, "twin", VXUI_WidgetKind::Label), -1);  // the later Label is not seen
    EXPECT_EQ(vxui_find_widget_by_name(ui, "", VXUI_WidgetKind::Label), -1);
    EXPECT_EQ(vxui_find_widget_by_name(ui, "nobody", VXUI_WidgetKind::Label), -1);
    EXPECT_EQ(vxui_find_widget_by_name(nullptr, "status", VXUI_WidgetKind::Label), -1);
}

TEST_F(Label_Test, SettingTextMarksTheLabelAndRequestsARedraw) {
    VX_App_View app;
    vx_app_set_current(&app);
    const VXUI_UIIndex status = vxui_find_widget_by_name(ui, "status", VXUI_WidgetKind::Label);
    for (const char* text : {"Loaded", ""}) {
        label_at(status)->parent.dirty_flags = 0;
        ui->any_dirty = false;
        app.scene_dirty = app.render_requested = false;
        vxui_label_set_text(ui, "status", text);
        EXPECT_EQ(label_at(status)->text, text);
        EXPECT_TRUE(label_at(status)->parent.dirty_flags & vxui_bit(Dirty_Flag::Preferred_Size));
        EXPECT_TRUE(label_at(status)->parent.dirty_flags & vxui_bit(Dirty_Flag::Text));
        EXPECT_TRUE(ui->any_dirty);
        EXPECT_TRUE(app.scene_dirty && app.render_requested);
    }
}

TEST_F(Label_Test, NamesOfOtherKindsAreLeftAlone) {
    const VXUI_UIIndex twin_label = vxui_find_widget_by_name(ui, "twin", VXUI_WidgetKind::Button) + 1;
    ui->any_dirty = false;
    vxui_label_set_text(ui, "go", "changed");
    vxui_label_set_text(ui, "twin", "changed");
    EXPECT_EQ(label_at(twin_label)->text, "second");
    EXPECT_FALSE(ui->any_dirty);
}

// The status line of a top bar: a status wider than the room the buttons
// leave is cut with an ellipsis to that room, measured from the row as laid
// out (even while the long text pushes the buttons out); before any layout
// the text stays whole, and a wider row shows it whole again.
TEST(StatusLine, ALongStatusIsCutToTheRoomTheButtonsLeave) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup("widget main: Window { widget bar: HBox {"
                                  "  widget status_label: Label { text: \"start\" }"
                                  "  widget gap: Spacer { flex: 1 }"
                                  "  widget next: Button { text: \"Next\" } } }",
                                  ui));
    auto rect = [&](const char* name) -> VXUI_Rect& {
        return vxui_tree_get_widget_base(ui, vxui_find_widget_by_name(ui, name))->box_model.computed_rect;
    };
    auto shown = [&] {
        const VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, vxui_find_widget_by_name(ui, "status_label"));
        return std::string(vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index)->text);
    };
    Status_Line line{"status_label", {}, {}, false};
    std::string text = "Loaded:";
    while (text.size() < 300) text += " /a/rather/deep/folder";
    status_line_set(&line, ui, text);
    EXPECT_EQ(shown(), text) << "not laid out yet";
    // Laid out with the whole text: the label pushes the button out.
    const float label_w = vxui_text_width(text, VXUI_Font_Type::Body);
    rect("bar") = {0, 0, 640, 40};
    rect("status_label") = {0, 0, label_w, 40};
    rect("gap") = {label_w, 0, 0, 40};
    rect("next") = {label_w, 0, 72, 40};
    status_line_fit(&line, ui);
    const std::string cut = shown();
    EXPECT_LT(cut.size(), text.size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(text.substr(0, cut.size() - 3), cut.substr(0, cut.size() - 3)) << "a start of the status";
    const float room = status_line_room(ui, "status_label");
    EXPECT_NEAR(room, 640 - 72 - theme_get_current()->metrics.label_padding_h, 0.5f);
    EXPECT_LE(vxui_text_width(cut, VXUI_Font_Type::Body), room);
    // The next layout: the label as wide as its cut text, the gap taking
    // the rest; the room, and so the cut, stay.
    const float cut_w = vxui_text_width(cut, VXUI_Font_Type::Body) + theme_get_current()->metrics.label_padding_h;
    rect("status_label") = {0, 0, cut_w, 40};
    rect("gap") = {cut_w, 0, 640 - 72 - cut_w, 40};
    rect("next") = {640 - 72, 0, 72, 40};
    status_line_fit(&line, ui);
    EXPECT_EQ(shown(), cut);
    // A row wide enough for the whole status.
    rect("bar") = {0, 0, 30000, 40};
    rect("gap") = {cut_w, 0, 30000 - 72 - cut_w, 40};
    rect("next") = {30000 - 72, 0, 72, 40};
    status_line_fit(&line, ui);
    EXPECT_EQ(shown(), text);
    vxui_destroy(ui);
    font_system_destroy(nullptr);
}
