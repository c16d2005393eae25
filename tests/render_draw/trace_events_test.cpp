// The widget group of geometry-trace events: which keys a widget index and
// scope name give.
#include "trace_events.h"

#include "vxui_state.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(TraceEvents, WidgetGroupByIndexAndScopeName) {
    VXUI_State* s = vxui_init();
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Window, "main", -1);
    vxui_tree_add_widget(s, VXUI_WidgetKind::Label, "", root);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx_trace_group_" + std::to_string(::getpid()) + ".jsonl")).string();
    ASSERT_TRUE(trace_geometry_open(path));
    trace_geometry_frame_begin(0);
    struct Case {
        int64_t index;
        const char* scope;
        const char* expected;  // the keys after the envelope
    } cases[] = {
        {0, "ignored", R"({"widget_index":0,"widget_name":"main","widget_kind":"Window","parent_index":-1})"},
        {1, "", R"({"widget_index":1,"widget_kind":"Label","parent_index":0})"},
        {-1, "", R"({})"},
        {-1, "menu_overlay", R"({"widget_index":-1,"widget_name":"menu_overlay","widget_kind":"Overlay"})"},
        {2, "tooltip", R"({"widget_index":-1,"widget_name":"tooltip","widget_kind":"Overlay"})"},
    };
    for (const Case& c : cases) {
        Trace_Event ev("rect");
        trace_geometry_add_widget_info(ev, s, c.index, c.scope);
        ev.finish();
    }
    trace_geometry_frame_end();
    trace_geometry_close();
    std::ifstream in(path);
    std::string line;
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(in, line));
        nlohmann::ordered_json got = nlohmann::ordered_json::parse(line);
        for (const char* k : {"trace", "type", "frame", "event_index"}) got.erase(k);
        EXPECT_EQ(got.dump(), c.expected) << c.index << " " << c.scope;
    }
    std::filesystem::remove(path);
    vxui_destroy(s);
}

TEST(TraceEvents, FontDisplayNames) {
    EXPECT_STREQ(trace_font_display_name(Font_Asset::Inter_Italic_Variable), "Inter Variable Italic");
    EXPECT_STREQ(trace_font_display_name(Font_Asset::RobotoMono_Regular), "Roboto Mono");
    EXPECT_STREQ(trace_font_display_name(static_cast<Font_Asset>(11)), "Unknown");
}

}  // namespace
