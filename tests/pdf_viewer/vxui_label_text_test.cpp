// Widget lookup by name and kind, and setting label texts.
#include "vx_app_view.h"
#include "vxui_label_text.h"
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
