// The diff views on screen: vxui_frames draws a Diff (folding on) and a
// DiffSplit over the output of a real `git diff`, and the screenshots are
// checked against the colours the theme's diff style gives the rows and
// against the glyph kit's reference rendering of the rows' text. Positions
// come from the same layout, metrics and row maps computed here.
#include "diff_view.h"
#include "font_registry.h"
#include "glyph_kit_reference.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vxui_layout.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

void put(const std::filesystem::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixel(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// `c` blended over `under` in linear light, as the sRGB swapchain does.
Rgb over(Rgb under, VXUI_Color c) {
    const float a = c.alpha / 255.0f;
    auto mix = [&](int u, int v) {
        return int(std::lround(255 * to_srgb(to_linear(u / 255.0f) * (1 - a) + to_linear(v / 255.0f) * a)));
    };
    return {mix(under.r, c.red), mix(under.g, c.green), mix(under.b, c.blue)};
}

void expect_rgb(Rgb got, Rgb want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 3) << what;
    EXPECT_NEAR(got.g, want.g, 3) << what;
    EXPECT_NEAR(got.b, want.b, 3) << what;
}

// Intersection over union, inside a box, of the screen's text ink (pixels at
// least halfway from the local background to the text colour, in linear
// light, on the channel where they differ most) and the reference coverage.
double text_iou(const Test_Png& png, Rgb background, VXUI_Color color, const std::string& text, float size,
                float x, float baseline, int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> coverage(size_t(png.width) * png.height, 0);
    Slug_Coverage_Image image{png.width, png.height, coverage.data()};
    const Font_Asset font = font_asset_for_type(VXUI_Font_Type::Code);
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (!setup.ok || bytes.empty()) return 0;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {x, baseline}, &image);
    font_release_data(font);
    const float bg[3] = {background.r / 255.0f, background.g / 255.0f, background.b / 255.0f};
    const float col[3] = {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f};
    int ch = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(to_linear(col[c]) - to_linear(bg[c])) > std::fabs(to_linear(col[ch]) - to_linear(bg[ch]))) ch = c;
    int64_t both = 0, either = 0;
    for (int y = std::max(0, y0); y < std::min(png.height, y1); ++y)
        for (int xx = std::max(0, x0); xx < std::min(png.width, x1); ++xx) {
            const float p = to_linear(png.pixels[(size_t(y) * png.width + xx) * 4 + ch] / 255.0f);
            const bool screen = (p - to_linear(bg[ch])) / (to_linear(col[ch]) - to_linear(bg[ch])) >= 0.5f;
            const bool reference = coverage[size_t(y) * png.width + xx] >= 128;
            both += screen && reference;
            either += screen || reference;
        }
    return either == 0 ? 0 : double(both) / double(either);
}

class Diff_View_Gpu_Test : public ::testing::Test {
protected:
    void SetUp() override {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        diff_view_register_widget_kinds();
        std::string pattern = (std::filesystem::temp_directory_path() / "diff_view_gpu.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // A file of 40 lines; one line changed near the top, one removed in
        // the middle, one changed and one appended at the end.
        const std::string git = "cd '" + dir.string() + "/repo' && HOME='" + dir.string() +
                                "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
        std::filesystem::create_directories(dir / "repo");
        run(git + "init -q .");
        std::string before;
        for (int i = 1; i <= 40; ++i) before += "line number " + std::to_string(i) + " of the file\n";
        put(dir / "repo/f.txt", before);
        run(git + "add f.txt && " + git + "commit -qm before");
        std::string after;
        for (int i = 1; i <= 40; ++i) {
            if (i == 5) after += "line five (changed) of the file\n";
            else if (i == 38) after += "edited 38 of the file\n";
            else if (i != 30) after += "line number " + std::to_string(i) + " of the file\n";
        }
        put(dir / "repo/f.txt", after + "appended\n");
        // Three lines of context (git's default) for the side-by-side view;
        // ten for the unified view, so that runs long enough to fold appear.
        diff_texts[0] = run(git + "diff");
        diff_texts[1] = run(git + "diff -U10");
        put(dir / "context3.diff", diff_texts[0]);
        put(dir / "context10.diff", diff_texts[1]);
    }
    void TearDown() override {
        if (doc_parsed) diff_document_destroy(&parsed.doc);
        if (state) vxui_destroy(state);
        std::filesystem::remove_all(dir);
        font_system_destroy(nullptr);
    }

    // Draws the markup with the diff in vxui_frames and loads the screenshot;
    // lays the same markup out here with the same document attached.
    // `events`, when given, is fed as the tool's -events file.
    Test_Png shoot(const std::string& markup, const std::string& name, int w, int h, int context,
                   const std::string& events = "") {
        const std::string file = context == 3 ? "context3.diff" : "context10.diff";
        put(dir / (name + ".vxui"), markup);
        std::string input;
        if (!events.empty()) {
            put(dir / (name + ".events"), events);
            input = " -events " + name + ".events";
        }
        // The tool runs without synchronization validation: the layer unloads with
        // the tool's instance, and what it keeps until then would be reported as
        // leaks from an unknown module that no suppression can name.
        const std::string cmd = "cd '" + dir.string() + "' && env -u VK_LAYER_ENABLES '" + VXUI_FRAMES_PATH + "' " + name +
                                ".vxui -test-diff " + file + " -screenshot " + name + " -size " + std::to_string(w) +
                                "x" + std::to_string(h) + " -run-for-frames 4" + input + " > frames.log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        state = vxui_init();
        EXPECT_TRUE(vxui_parse_markup(markup, state));
        vxui_compute_layout(&state->widgets, 0, w, h, &state->layout_cache);
        parsed = diff_parse_unified(diff_texts[context == 3 ? 0 : 1]);
        doc_parsed = true;
        EXPECT_TRUE(parsed.ok);
        diff_view_attach_document(state, 1, &parsed.doc, true);
        return test_png_load((dir / "captures" / ("frame-" + name + ".png")).string(), 4);
    }

    std::filesystem::path dir;
    std::string diff_texts[2];
    Diff_Parse_Result parsed;
    bool doc_parsed = false;
    VXUI_State* state = nullptr;
};

}  // namespace

TEST_F(Diff_View_Gpu_Test, TheUnifiedViewShowsHunksMarkersAndAFoldPlaceholder) {
    const Test_Png png = shoot("widget main: Window {\n  widget view: Diff {\n  }\n}\n", "diff", 800, 760, 10);
    ASSERT_EQ(png.width, 800);
    VXUI_Diff& d = state->widgets.pool.diffs[0];
    vxui_diff_update_metrics(&d);
    const VXUI_Rect r = d.parent.box_model.computed_rect;
    const VXUI_Diff_Style& style = theme_get_current()->diff;
    const float lh = d.line_height, size = vxui_font_size_for(d.font);
    const float W = r.w - d.minimap_width;
    ASSERT_TRUE(vxui_diff_folding_active(&d));
    ASSERT_FALSE(d.fold_state.regions.empty());

    // The widget draws no background: a context row's far end shows what is
    // under it.
    auto row_y = [&](int64_t row) { return r.y + float(row) * lh; };
    auto probe = [&](int64_t row) { return pixel(png, int(r.x + W - 6), int(row_y(row) + lh / 2)); };
    Rgb under{};
    bool have_under = false;
    int placeholders = 0, deletions = 0, additions = 0;
    for (int64_t i = 0; i < vxui_diff_total_rows(d) && row_y(i + 1) <= r.y + r.h; ++i) {
        const int64_t actual = diff_fold_visual_to_actual(&d.fold_state, i);
        if (actual < 0) continue;
        const Diff_Line* line = nullptr;
        ASSERT_TRUE(diff_model_row_line(d.model, d.model.line_index.unified_map[size_t(actual)], &line));
        if (line->type == Diff_Line_Type::Context && !have_under) {
            under = probe(i);
            have_under = true;
        }
    }
    ASSERT_TRUE(have_under);
    for (int64_t i = 0; i < vxui_diff_total_rows(d) && row_y(i + 1) <= r.y + r.h; ++i) {
        SCOPED_TRACE(i);
        const int64_t actual = diff_fold_visual_to_actual(&d.fold_state, i);
        const float baseline = row_y(i) + (lh - size) * 0.5f + 0.75f * size;
        const int top = int(std::ceil(row_y(i))), bottom = int(row_y(i + 1));
        if (actual < 0) {
            const Fold_Region& region = d.fold_state.regions[size_t(-actual - 1)];
            const Rgb fill = over(under, {style.gutter_bg.red, style.gutter_bg.green, style.gutter_bg.blue, 100});
            expect_rgb(probe(i), fill, "placeholder row");
            const std::string text = "\u22EF " + std::to_string(region.end_line - region.start_line) +
                                     " hidden lines (click to expand) \u22EF";
            EXPECT_GE(text_iou(png, fill, style.line_number_fg, text, size, r.x + d.gutter_width + d.marker_width + 8,
                               baseline, int(r.x), top + 2, int(r.x + W - 4), bottom - 2),
                      0.85)
                << text;
            ++placeholders;
            continue;
        }
        const Diff_Line* line = nullptr;
        diff_model_row_line(d.model, d.model.line_index.unified_map[size_t(actual)], &line);
        const bool added = line->type == Diff_Line_Type::Addition, deleted = line->type == Diff_Line_Type::Deletion;
        const Rgb band = added ? over(under, style.addition_bg) : deleted ? over(under, style.deletion_bg) : under;
        expect_rgb(probe(i), band, "row background");
        if (!added && !deleted) continue;
        const VXUI_Color ink = added ? style.addition_fg : style.deletion_fg;
        const float text_x = r.x + d.gutter_width + d.marker_width;
        EXPECT_GE(text_iou(png, band, ink, std::string(line->content), size, text_x, baseline, int(text_x) - 2, top,
                           int(r.x + W), bottom),
                  0.9)
            << line->content;
        EXPECT_GE(text_iou(png, band, ink, added ? "+" : "-", size, r.x + d.gutter_width + 12, baseline,
                           int(r.x + d.gutter_width + 8), top, int(text_x) - 1, bottom),
                  0.8);
        added ? ++additions : ++deletions;
    }
    // Ten lines after the first change and ten before the middle deletion.
    EXPECT_EQ(placeholders, 2);
    EXPECT_EQ(additions, 3);
    EXPECT_EQ(deletions, 3);
}

// The row under the pointer is tinted, and its text stays readable however
// many times the pointer moved over it before the frame was drawn.
TEST_F(Diff_View_Gpu_Test, AHoveredRowKeepsItsText) {
    struct Case {
        const char* name;
        const char* markup;
        int context;
        int width;  // room for the line's text and a blank part of its row
    };
    const Case cases[] = {
        {"unified", "widget main: Window {\n  widget view: Diff {\n  }\n}\n", 10, 800},
        {"split", "widget main: Window {\n  widget view: DiffSplit {\n  }\n}\n", 3, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool unified = c.context == 10;
        // Where the first added line is, from the same layout.
        VXUI_State* layout = vxui_init();
        ASSERT_TRUE(vxui_parse_markup(c.markup, layout));
        vxui_compute_layout(&layout->widgets, 0, c.width, 600, &layout->layout_cache);
        Diff_Parse_Result doc = diff_parse_unified(diff_texts[unified ? 1 : 0]);
        diff_view_attach_document(layout, 1, &doc.doc, true);
        float lh = 0, text_x = 0, size = 0, top_y = 0;
        std::string content;
        VXUI_Font_Type font{};
        int64_t row = -1;
        if (unified) {
            VXUI_Diff& d = layout->widgets.pool.diffs[0];
            vxui_diff_update_metrics(&d);
            lh = d.line_height, size = vxui_font_size_for(d.font), font = d.font;
            top_y = d.parent.box_model.computed_rect.y;
            text_x = d.parent.box_model.computed_rect.x + d.gutter_width + d.marker_width;
            for (int64_t i = 0; i < vxui_diff_total_rows(d) && row < 0; ++i) {
                const int64_t actual = diff_fold_visual_to_actual(&d.fold_state, i);
                const Diff_Line* line = nullptr;
                if (actual >= 0 && diff_model_row_line(d.model, d.model.line_index.unified_map[size_t(actual)], &line) &&
                    line->type == Diff_Line_Type::Addition)
                    row = i, content = std::string(line->content);
            }
        } else {
            VXUI_DiffSplit& d = layout->widgets.pool.diffsplits[0];
            vxui_diff_split_update_metrics(&d);
            lh = d.line_height, size = vxui_font_size_for(d.font), font = d.font;
            const VXUI_Rect r = d.parent.box_model.computed_rect;
            top_y = r.y;
            text_x = r.x + vxui_diff_split_column_width(r.w) + 2 + d.gutter_width + 4;
            const Diff_Line_Index& li = d.model.line_index;
            for (int64_t i = 0; i < li.right_count && row < 0; ++i) {
                const Diff_Line* line = nullptr;
                if (diff_model_row_line(d.model, li.right_map[size_t(i)], &line) &&
                    line->type == Diff_Line_Type::Addition)
                    row = i, content = std::string(line->content);
            }
        }
        diff_document_destroy(&doc.doc);
        vxui_destroy(layout);
        ASSERT_GE(row, 0);
        const float y = top_y + float(row) * lh;
        // A pointer that moves along the row, several times in one frame,
        // as the last input before the capture.
        std::string events;
        for (int k = 0; k < 8; ++k)
            events += "3 move " + std::to_string(int(text_x) + 40 + k) + " " + std::to_string(int(y + lh / 2)) + "\n";
        const Test_Png png = shoot(c.markup, std::string("hover_") + c.name, c.width, 600, c.context, events);
        ASSERT_EQ(png.width, c.width);
        const VXUI_Diff_Style& style = theme_get_current()->diff;
        // Past the line's text the row shows its band under one tint.
        const Rgb under = pixel(png, c.width - 10 - (unified ? int(state->widgets.pool.diffs[0].minimap_width) : 0),
                                int(top_y + lh / 2));
        const Rgb band = over(over(under, style.addition_bg), style.hover_bg);
        const int probe_x = int(text_x) + 40 + int(vxui_measure_text(content, font, size, 0).width) + 30;
        ASSERT_LT(probe_x, c.width - 10);
        expect_rgb(pixel(png, probe_x, int(y + lh / 2)), band, "hovered row");
        const float baseline = y + (lh - size) * 0.5f + 0.75f * size;
        EXPECT_GE(text_iou(png, band, style.addition_fg, content, size, text_x, baseline, int(text_x) - 2,
                           int(std::ceil(y)), int(text_x + 400), int(y + lh)),
                  0.85)
            << content;
        if (doc_parsed) diff_document_destroy(&parsed.doc), doc_parsed = false;
        vxui_destroy(state), state = nullptr;
    }
}

TEST_F(Diff_View_Gpu_Test, TheSplitViewShowsOldAndNewSideBySide) {
    const Test_Png png = shoot("widget main: Window {\n  widget view: DiffSplit {\n  }\n}\n", "split", 900, 500, 3);
    ASSERT_EQ(png.width, 900);
    VXUI_DiffSplit& d = state->widgets.pool.diffsplits[0];
    vxui_diff_split_update_metrics(&d);
    const VXUI_Rect r = d.parent.box_model.computed_rect;
    const VXUI_Diff_Style& style = theme_get_current()->diff;
    const float lh = d.line_height, size = vxui_font_size_for(d.font);
    const float cw = vxui_diff_split_column_width(r.w);
    const Diff_Line_Index& li = d.model.line_index;

    // The divider, in the gutter colour, between the columns.
    expect_rgb(pixel(png, int(r.x + cw + 1), int(r.y + 5)),
               {style.gutter_bg.red, style.gutter_bg.green, style.gutter_bg.blue}, "divider");
    const Rgb under = pixel(png, int(r.x + cw - 6), int(r.y + lh / 2));  // row 0 is context on both sides
    int changed_rows = 0;
    for (int64_t i = 0; i < li.left_count && r.y + float(i + 1) * lh <= r.y + r.h; ++i) {
        SCOPED_TRACE(i);
        const float y = r.y + float(i) * lh, baseline = y + (lh - size) * 0.5f + 0.75f * size;
        const Diff_Line *old_line = nullptr, *new_line = nullptr;
        const bool has_old = diff_model_row_line(d.model, li.left_map[size_t(i)], &old_line);
        const bool has_new = diff_model_row_line(d.model, li.right_map[size_t(i)], &new_line);
        if (has_old && old_line->type == Diff_Line_Type::Deletion) {
            const Rgb band = over(under, style.deletion_bg);
            expect_rgb(pixel(png, int(r.x + cw - 6), int(y + lh / 2)), band, "old side");
            EXPECT_GE(text_iou(png, band, style.deletion_fg, std::string(old_line->content), size,
                               r.x + d.gutter_width + 4, baseline, int(r.x + d.gutter_width), int(std::ceil(y)),
                               int(r.x + cw), int(y + lh)),
                      0.9);
            ++changed_rows;
        }
        if (has_new && new_line->type == Diff_Line_Type::Addition) {
            const Rgb band = over(under, style.addition_bg);
            const float o = r.x + cw + 2;
            expect_rgb(pixel(png, int(o + cw - 6), int(y + lh / 2)), band, "new side");
            EXPECT_GE(text_iou(png, band, style.addition_fg, std::string(new_line->content), size,
                               o + d.gutter_width + 4, baseline, int(o + d.gutter_width), int(std::ceil(y)),
                               int(o + cw), int(y + lh)),
                      0.9);
            ++changed_rows;
        }
        if (has_old && !has_new) {  // a lone deletion: the new side stays empty
            expect_rgb(pixel(png, int(r.x + cw + 2 + cw - 6), int(y + lh / 2)), under, "blank new side");
        }
    }
    EXPECT_EQ(changed_rows, 6);
}

// A diff named on the command line that is not a regular file is refused
// before anything is read: a FIFO would block the tool for ever, a link to
// a device would fill memory.
TEST(Diff_View_Tool, ADiffThatIsNotARegularFileIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("diff_named_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    put(dir / "view.vxui", "widget main: Window { widget d: Diff { } }\n");
    ASSERT_EQ(::mkfifo((dir / "fifo.diff").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.diff");
    for (const char* name : {"fifo.diff", "zero.diff"}) {
        SCOPED_TRACE(name);
        const std::string out = run("cd '" + dir.string() + "' && env -u VK_LAYER_ENABLES timeout 60 '" +
                                    VXUI_FRAMES_PATH + "' view.vxui -test-diff " + name +
                                    " -run-for-frames 1 2>&1; echo \"exit $?\"");
        EXPECT_NE(out.find("\nexit 1\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("vxui_frames: ") + name + ": not a regular file"), std::string::npos) << out;
    }
    fs::remove_all(dir);
}
