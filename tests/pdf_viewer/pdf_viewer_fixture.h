// A UI state holding the viewer's status line, and a viewer state wired into
// the program-wide record, for tests of the document operations.
#pragma once

#include "pdf_fixture.h"
#include "pdf_viewer_state.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

// Gives each test a small parsed UI and a new viewer state, both reached through the program-wide
// pdf_app() record, so document operations can be run and their message read back with status().
// No app or device is set up here.
class Viewer_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ui = vxui_init();
        ASSERT_TRUE(vxui_parse_markup(
            "widget main: Window { widget status_label: Label { text: \"start\" } widget page_image: Image { } }", ui));
        pdf_app() = Pdf_Viewer_App{};
        pdf_app().ui = ui;
        pdf_app().viewer = viewer_state_create();
    }
    // The viewer is destroyed before the record is reset, since the record holds the fixture's
    // only pointer to it.
    void TearDown() override {
        viewer_state_destroy(pdf_app().viewer);
        pdf_app() = Pdf_Viewer_App{};
        vxui_destroy(ui);
    }
    std::string status() {
        const VXUI_UIIndex i = vxui_find_widget_by_name(ui, "status_label", VXUI_WidgetKind::Label);
        if (i < 0) return "<no label>";
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, i);
        return std::string(vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index)->text);
    }
    Viewer_State* viewer() { return pdf_app().viewer; }

    VXUI_State* ui = nullptr;
    Pdf_Fixture_Dir dir;
};
