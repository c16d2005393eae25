// Geometry-trace events of the renderer: the widget group, the draw
// phase's command lists, draw items and instance statistics, the stroke
// vertex and texel statistics, and the frame summary, each read back from
// the trace file.
#include "trace_events.h"

#include "instance_records.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// A trace file open for one frame; `events()` ends the frame and reads it.
struct Traced : ::testing::Test {
    std::string path;
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() / ("vx_trace_ev_" + std::to_string(::getpid()) + ".jsonl"))
                   .string();
        ASSERT_TRUE(trace_geometry_open(path));
        trace_geometry_frame_begin(3);
    }
    void TearDown() override {
        trace_geometry_close();
        std::filesystem::remove(path);
    }
    std::vector<Json> events() {
        trace_geometry_frame_end();
        trace_geometry_close();
        std::vector<Json> out;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            out.push_back(Json::parse(line, nullptr, false));
            EXPECT_FALSE(out.back().is_discarded()) << line;
        }
        return out;
    }
};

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

namespace {

// Every command up to the limit is listed in order, each with its five
// fields; a longer list says how many there were and that it was cut.
TEST_F(Traced, IndirectCommandListsStopAtTheLimit) {
    const size_t sizes[] = {0, 4096, 4097};
    for (size_t n : sizes) {
        std::vector<Draw_Indexed_Indirect_Command> commands(n);
        for (size_t i = 0; i < n; ++i) commands[i] = {uint32_t(6 + i), 1, uint32_t(3 * i), -int32_t(i), uint32_t(i)};
        trace_geometry_emit_indirect_commands("fill", commands);
    }
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(sizes[k]);
        const Json& e = ev[k];
        EXPECT_EQ(e["count"], sizes[k]);
        EXPECT_EQ(e.contains("truncated"), sizes[k] > 4096);
        EXPECT_EQ(e.contains("limit"), sizes[k] > 4096);
        ASSERT_EQ(e["commands"].size(), std::min<size_t>(sizes[k], 4096));
        if (sizes[k] == 0) continue;
        const Json& last = e["commands"].back();
        EXPECT_EQ(last.dump(), Json::parse(R"({"index_count":4101,"instance_count":1,"first_index":12285,)"
                                           R"("vertex_offset":-4095,"first_instance":4095})")
                                   .dump());
    }
    EXPECT_EQ(ev[2]["limit"], 4096);
}

// The cap counts across the trace: the 4097th item builds nothing and the
// frame summary reports the drop; a summary without a UI state has no
// "store" but the rest of its groups.
TEST_F(Traced, DrawItemsPastTheCapAreDroppedAndTheSummarySaysSo) {
    for (int i = 0; i < 4097; ++i)
        trace_geometry_emit_draw_item("text", i % 3 == 0 ? -1 : 5, i % 2 ? "label" : "", "Label", 0, 6, -2, 1, 0, 0,
                                      4);
    auto app = std::make_unique<VX_App>();
    trace_geometry_emit_frame_summary(app.get(), nullptr);
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), 4097u);
    EXPECT_EQ(ev[0].dump(), Json::parse(R"({"trace":"geometry","type":"draw_item","frame":3,"event_index":0,)"
                                        R"("batch":"text","first_index":0,"index_count":6,"vertex_offset":-2,)"
                                        R"("instance_index":1,"curve_index":0,"band_index":0,"font_index":4,)"
                                        R"("widget_kind":"Label"})")
                                .dump());
    EXPECT_EQ(ev[1]["widget_index"], 5);
    EXPECT_EQ(ev[1]["widget_name"], "label");
    const Json& summary = ev.back();
    EXPECT_EQ(summary["type"], "frame_summary");
    EXPECT_EQ(summary["draw_counts"]["draw_items"], 4096);
    EXPECT_EQ(summary["draw_counts"]["draw_items_dropped"], true);
    EXPECT_FALSE(summary.contains("store"));
    for (const char* key : {"ui_scale", "viewport_w", "pool", "simple_batches", "flags", "atlas", "render_state"})
        EXPECT_TRUE(summary.contains(key)) << key;
    EXPECT_EQ(summary["atlas"]["stroke_band"].dump(), R"({"present":false})");
    EXPECT_EQ(summary["render_state"]["batch_managers"]["fill"]["active_set"], nullptr);
    EXPECT_EQ(summary["pool"]["index"], 0);
}

// The store group: per-font text totals only for fonts that have some,
// the buffers' statistics, and the atlases' shelf reach and byte totals.
TEST_F(Traced, FrameSummaryStoreAndAtlasGroups) {
    auto app = std::make_unique<VX_App>();
    VXUI_State* state = vxui_init();
    Geometry_Store& store = state->geometry_store;
    geometry_buffer_init(&store.fill_vertices, 100);
    store.fill_vertices.used = 40;
    store.fill_vertices.dirty = {{0, 10}, {20, 5}};
    app->fill_curve_atlas = atlas_create(64, 32);
    app->fill_curve_atlas->shelves = {{0, 8, 0, nullptr}, {8, 4, 1, nullptr}};
    app->stroke_band_atlas = atlas_create(16, 16);
    trace_geometry_emit_frame_summary(app.get(), state);  // no text yet
    store.total_text_v[2] = 10;
    store.total_text_i[2] = 15;
    store.total_text_v[5] = 4;
    store.total_text_i[5] = 6;
    trace_geometry_emit_frame_summary(app.get(), state);
    app->fill_curve_atlas->shelves.clear();
    atlas_destroy(app->fill_curve_atlas);
    atlas_destroy(app->stroke_band_atlas);
    vxui_destroy(state);
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), 2u);
    const Json& none = ev[0]["store"];
    EXPECT_EQ(none["total_text_v"], 0);
    EXPECT_FALSE(none.contains("text_by_font"));
    EXPECT_EQ(none["buffers"]["fill_vertices"].dump(),
              R"({"used":40,"capacity":100,"peak_used":0,"grow_count":0,"dirty_ranges":2,"free_ranges":0,)"
              R"("fragmentation":0,"cap_reached":false,"bytes_per_elem":68,"bytes_total":6800})");
    EXPECT_EQ(none["buffers"]["text_indices"]["bytes_per_elem"], 2);
    const Json& fonts = ev[1]["store"];
    EXPECT_EQ(fonts["total_text_v"], 14);
    EXPECT_EQ(fonts["total_text_i"], 21);
    EXPECT_EQ(fonts["text_by_font"].dump(), R"([{"font_index":2,"verts":10,"indices":15},)"
                                            R"({"font_index":5,"verts":4,"indices":6}])");
    const Json& curve = ev[0]["atlas"]["fill_curve"];
    EXPECT_EQ(curve["shelves"], 2);
    EXPECT_DOUBLE_EQ(curve["fragmentation"].get<double>(), 12.0 / 32.0);
    EXPECT_EQ(curve["full_upload"], true);  // never uploaded
    EXPECT_EQ(curve["bytes_total"], 64 * 32 * 8);
    const Json& band = ev[0]["atlas"]["stroke_band"];
    EXPECT_EQ(band["present"], true);
    EXPECT_FALSE(band.contains("bytes_per_pixel"));
    EXPECT_FALSE(band.contains("bytes_total"));
}

// The first vertex's texture coordinate carries the glyph location and
// the curve count in its bits; the statistics run over every vertex.
TEST_F(Traced, StrokeVertexStatisticsUnpackTheFirstVertex) {
    std::vector<Slug_Vertex4U> v(3);
    v[0].texcoord = {0, 0, std::bit_cast<float>(0x00050003u), std::bit_cast<float>(0x0E001234u)};
    v[0].position = {1, 2, 3, 4};
    v[0].color = {10, 20, 30, 40};
    v[1].texcoord = {0, 0, -2.5f, 0};
    v[1].banding = {0, 0, 0, 1};
    v[2].texcoord = {0, 0, 0, 0};
    trace_geometry_emit_vertex_sample(nullptr, -1, "outline", "Panel", v);
    trace_geometry_emit_vertex_stats(nullptr, -1, "outline", "Panel", v);
    trace_geometry_emit_vertex_stats(nullptr, -1, "", "", {});
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["pos"].dump(), R"({"x":1,"y":2,"z":3,"w":4})");
    EXPECT_EQ(ev[0]["color"].dump(), R"({"r":10,"g":20,"b":30,"a":40})");
    EXPECT_EQ(ev[0]["widget_name"], "outline");
    const Json& s = ev[1];
    EXPECT_EQ(s["vertex_count"], 3);
    EXPECT_EQ(s["glyph_nonzero"], 2);
    EXPECT_EQ(s["banding_nonzero"], 1);
    EXPECT_EQ(s["tex_z_min"], -2.5);
    EXPECT_EQ(s["tex_z_bits"], 0x00050003);
    EXPECT_EQ(s["glyph_x"], 3);
    EXPECT_EQ(s["glyph_y"], 5);
    EXPECT_EQ(s["glyph_z"], 0x1234);
    EXPECT_EQ(s["glyph_w"], 0x0E00);
    EXPECT_EQ(s["curve_count"], 7);
}

// Texels are scanned linearly from the start, as far as the declared count
// and the atlas's end allow.
TEST_F(Traced, StrokeTexelStatisticsScanWithinTheAtlas) {
    // 4 x 2 texels of four floats; texel t holds (t - 3, 0, 0, 0).
    std::vector<float> atlas(4 * 8, 0.0f);
    for (int t = 0; t < 8; ++t) atlas[size_t(4 * t)] = float(t - 3);
    struct Case {
        int32_t x, y, count_x, count_y;
        int64_t texel_count, nonzero;
        double lo, hi;
    } cases[] = {
        {1, 0, 2, 0, 2, 2, -2, 0},   // texels 1, 2: values -2, -1 (and zeros)
        {0, 1, 1, 1, 5, 4, 0, 4},    // from texel 4 on, cut at the end: 1..4
        {3, 0, 1, 0, 1, 0, 0, 0},    // texel 3 holds 0
        {0, 2, 3, 0, 3, 0, 0, 0},    // starts past the end: nothing scanned
        {-1, 0, 3, 0, 3, 0, 0, 0},   // before the start: nothing scanned
    };
    for (const Case& c : cases) trace_geometry_emit_stroke_texel_stats(nullptr, atlas.data(), c.x, c.y, c.count_x,
                                                                       c.count_y, 4, 2);
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i]["texel_count"], cases[i].texel_count);
        EXPECT_EQ(ev[i]["nonzero_texels"], cases[i].nonzero);
        EXPECT_EQ(ev[i]["min_val"], cases[i].lo);
        EXPECT_EQ(ev[i]["max_val"], cases[i].hi);
        EXPECT_EQ(ev[i]["atlas_w"], 4);
    }
}

// Slots are compared unsigned; a batch without instances has no event.
TEST_F(Traced, InstanceStatisticsOfFillAndTextBatches) {
    std::vector<Fill_Instance> fills(3, Fill_Instance{});
    fills[0].curve_slot = 5, fills[0].z_depth = 0.5f;
    fills[1].curve_slot = 0xFFFFFFFFu, fills[1].band_slot = 2, fills[1].z_depth = 0.25f;
    fills[2].curve_slot = 2, fills[2].z_depth = 0.75f;
    std::vector<Text_Instance> texts(1, Text_Instance{});
    texts[0].curve_index = texts[0].band_index = 3;
    trace_geometry_emit_fill_instance_stats("fill", fills);
    trace_geometry_emit_fill_instance_stats("stroke", {});
    trace_geometry_emit_text_instance_stats("modal_text", texts);
    const std::vector<Json> ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["curve_min"], 2);
    EXPECT_EQ(ev[0]["curve_max"], 4294967295u);
    EXPECT_EQ(ev[0]["band_max"], 2);
    EXPECT_EQ(ev[0]["z_min"], 0.25);
    EXPECT_EQ(ev[0]["z_max"], 0.75);
    EXPECT_EQ(ev[1]["batch"], "modal_text");
    EXPECT_EQ(ev[1]["instance_count"], 1);
    EXPECT_EQ(ev[1]["band_min"], 3);
}

}  // namespace
