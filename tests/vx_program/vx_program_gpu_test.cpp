// The development program end to end under the Xvfb harness: a screenshot
// of a markup file, the exit statuses of failed start-ups and captures, and
// keys sent through the X server (Tab, Ctrl+=, Escape, typed text) to a
// running vx.
#include "font_registry.h"
#include "test_png.h"
#include "text_measure.h"
#include "text_reference.h"
#include "vxui_text_measure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string data(const char* name) { return std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/vx_program/data/" + name; }

// The program runs without synchronization validation, as in the frames
// tool's tests: the layer's own allocations would be reported as leaks.
std::string run_program(const std::string& command, int* status);
std::string run(const std::string& arguments, int* status) {
    return run_program("env -u VK_LAYER_ENABLES " + std::string(VX_PATH) + " " + arguments + " 2>&1", status);
}

// Runs a command line through the shell; its standard output.
std::string run_program(const std::string& command, int* status) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    const int s = ::pclose(pipe);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

struct Rgb {
    int r, g, b;
};

struct Image {
    Test_Png png;
    Rgb at(int x, int y) const {
        const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Image load(const std::string& path) { return {test_png_load(path, 4)}; }

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The bounding box of the pixels of one colour within [y_from, y_to).
Box find(const Image& im, Rgb want, int tolerance, int y_from = 0, int y_to = 1 << 30) {
    Box b;
    for (int y = std::max(0, y_from); y < std::min(im.png.height, y_to); ++y)
        for (int x = 0; x < im.png.width; ++x)
            if (near(im.at(x, y), want, tolerance)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

const Rgb BACKGROUND{0x20, 0x30, 0x40};
const Rgb SWATCH{0xc8, 0x32, 0x14};
const Rgb WHITE{255, 255, 255};

TEST(VxProgram, ScreenshotOfAMarkupFileShowsItsWidgetsAndText) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out =
        run("--windowed -size 900x600 " + data("shell.vxui") + " -screenshot shot -log-level info", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Screenshot saved to captures/frame-shot.png"), std::string::npos) << out;
    // The shutdown releases every GPU object the program made.
    EXPECT_NE(out.find("Checking for leaked resources..."), std::string::npos) << out;
    EXPECT_EQ(out.find("Destroying leaked"), std::string::npos) << out;
    const Image im = load("captures/frame-shot.png");
    ASSERT_EQ(im.png.width, 900);
    ASSERT_EQ(im.png.height, 600);
    EXPECT_TRUE(near(im.at(899, 599), BACKGROUND, 1));
    // The swatch: 200 x 100 with rounded corners inside its outline.
    const Box swatch = find(im, SWATCH, 2);
    EXPECT_NEAR(swatch.width(), 198, 2);
    EXPECT_NEAR(swatch.height(), 98, 2);
    EXPECT_GT(swatch.count, 190 * 90);
    // The label in the rows between the swatch and the first button: white
    // ink of one line of text about as wide as its eleven glyphs, starting
    // at the swatch's left edge.
    const Box text = find(im, WHITE, 12, swatch.y1 + 4, swatch.y1 + 40);
    EXPECT_GT(text.count, 150);
    EXPECT_GT(text.width(), 100);
    EXPECT_LT(text.width(), 200);
    EXPECT_LT(text.height(), 30);
    EXPECT_NEAR(text.x0, swatch.x0, 4);
}

// -trace-geometry NAME: every line of the file is JSON to jq, and the
// traced frames hold the widgets' shapes and text runs, draw decisions and
// one summary per frame.
TEST(VxProgram, GeometryTraceIsJsonLinesWithTheFramesEvents) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out =
        run("--windowed -size 640x480 " + data("shell.vxui") + " -trace-geometry t1 -run-for-frames 3 -log-level info",
            &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Geometry trace enabled: captures/geometry-t1.jsonl"), std::string::npos) << out;
    ASSERT_EQ(std::system("jq -e -c . captures/geometry-t1.jsonl > captures/jq.out"), 0);
    ASSERT_EQ(std::system("jq -r '.type' captures/geometry-t1.jsonl | sort | uniq -c > captures/types.txt"), 0);
    std::ifstream in("captures/geometry-t1.jsonl");
    std::string line, all;
    int lines = 0, summaries = 0;
    while (std::getline(in, line)) {
        ++lines;
        all += line + "\n";
        if (line.find("\"type\":\"frame_summary\"") != std::string::npos) ++summaries;
    }
    EXPECT_GT(lines, 10);
    EXPECT_GE(summaries, 1);
    EXPECT_NE(all.find(R"("type":"text","frame":)"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("widget_name":"caption","widget_kind":"Label")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("text":"Quorin HHHH")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("widget_name":"swatch","widget_kind":"Panel")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("type":"draw_call")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("color":{"r":200,"g":50,"b":20,"a":255})"), std::string::npos) << all;

    // A trace file that cannot be created fails the run.
    std::ofstream("captures/geometry-blocker") << "x";  // a file where the folder would go
    std::string bad = run("--windowed -size 320x240 " + data("shell.vxui") +
                              " -trace-geometry captures/geometry-blocker/x.jsonl -run-for-frames 2",
                          &status);
    EXPECT_EQ(status, 1) << bad;
}

// A traced frame of a document with every kind of shape, a grid and a
// Markdown widget: each event kind appears with its fields and is
// attributed to the widget that drew it, and each frame's summary agrees
// with the frame's draw items, commands and stroke vertices.
TEST(VxProgram, GeometryTraceRecordsEveryEventKindAndItsSummaryAgrees) {
    using Json = nlohmann::ordered_json;
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("--windowed -size 700x900 " + data("trace_shapes.vxui") + " -scheme-script " +
                                    data("trace_redraw.scm") + " -trace-geometry t2 -run-for-frames 3",
                                &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(std::system("jq -e -c . captures/geometry-t2.jsonl > captures/jq.out"), 0);
    std::vector<Json> ev;
    std::ifstream in("captures/geometry-t2.jsonl");
    for (std::string line; std::getline(in, line);) ev.push_back(Json::parse(line));
    ASSERT_FALSE(ev.empty());

    struct Kind {
        const char* type;
        const char* widget_kind;  // who draws them here; nullptr: several or none
        std::vector<const char*> keys;
    };
    const std::vector<const char*> block = {"depth", "block_index", "block_kind", "parent_block_index",
                                            "x", "y", "w", "h", "indent"};
    const Kind kinds[] = {
        {"simple_rect", nullptr, {"x", "y", "w", "h", "radius", "color"}},
        {"rect_gradient", "Card", {"x", "y", "w", "h", "radius", "orientation", "color_a", "color_b"}},
        {"rect_stroke", nullptr, {"x", "y", "w", "h", "width", "radius", "color"}},
        {"stroke_texel_stats", nullptr,
         {"start_x", "start_y", "texel_count", "atlas_w", "atlas_h", "nonzero_texels", "min_val", "max_val"}},
        {"line", nullptr, {"x1", "y1", "x2", "y2", "width", "color"}},
        {"circle_fill", "RadioButton", {"x", "y", "radius", "color"}},
        {"circle_stroke", "RadioButton", {"x", "y", "radius", "width", "color"}},
        {"polyline_stroke", "Checkbox", {"curve_count", "width", "join", "cap", "color", "bbox"}},
        {"text", nullptr, {"text", "font", "font_size", "x", "y", "color"}},
        {"grid_cell", "Grid", {"row", "col", "x", "y", "w", "h", "content", "has_background"}},
        {"markdown_block_begin", "Markdown", block},
        {"markdown_block_end", "Markdown", block},
        {"markdown_rect", "Markdown", {"block_kind", "x", "y", "w", "h", "radius", "role", "color"}},
        {"markdown_line", "Markdown",
         {"block_kind", "text", "text_truncated", "font_size", "x", "y", "line_index", "line_no", "line_no_padded",
          "line_start", "line_end", "line_width", "max_width", "align"}},
        {"markdown_span", "Markdown",
         {"block_kind", "text", "text_truncated", "font", "font_size", "x_before", "x", "y", "w", "advance",
          "pad_left", "pad_right", "line_start", "line_end", "seg_start", "seg_end", "seg_len", "leading_spaces",
          "trailing_spaces", "space_count", "leading_space_w", "trailing_space_w", "tracking", "has_code",
          "has_bold", "has_italic", "has_link", "color"}},
        {"markdown_text", "Markdown",
         {"block_kind", "text", "text_truncated", "font", "font_size", "x", "y", "is_code", "color"}},
        {"buffer_upload", nullptr, {"buffer", "offset", "count", "bytes"}},
        {"atlas_upload", nullptr, {"atlas", "full_upload", "dirty_regions", "bytes"}},
        {"draw_item", nullptr,
         {"batch", "first_index", "index_count", "vertex_offset", "instance_index", "curve_index", "band_index",
          "font_index", "widget_index", "widget_kind"}},
        {"vertex_sample", nullptr, {"batch", "widget_index", "widget_kind", "pos", "tex", "banding", "color"}},
        {"vertex_stats", nullptr,
         {"batch", "widget_kind", "vertex_count", "glyph_nonzero", "banding_nonzero", "tex_z_min", "tex_z_max",
          "tex_w_min", "tex_w_max", "tex_z_bits", "tex_w_bits", "glyph_x", "glyph_y", "glyph_z", "glyph_w",
          "curve_count"}},
        {"indirect_commands", nullptr, {"batch", "count", "commands"}},
        {"instance_stats", nullptr,
         {"batch", "instance_count", "curve_min", "curve_max", "band_min", "band_max", "z_min", "z_max"}},
        {"draw_call", nullptr, {"batch", "draw_count", "pipeline_ready", "set0_ready", "set1_ready"}},
        {"frame_summary", nullptr,
         {"ui_scale", "viewport_w", "viewport_h", "store", "pool", "draw_counts", "simple_batches", "flags", "atlas",
          "render_state"}},
    };
    std::map<std::string, int> seen;
    for (size_t i = 0; i < ev.size(); ++i) {
        const Json& e = ev[i];
        auto it = e.items().begin();
        ASSERT_EQ(it.key(), "trace");
        ASSERT_EQ((++it).key(), "type");
        ASSERT_EQ((++it).key(), "frame");
        ASSERT_EQ((++it).key(), "event_index");
        ASSERT_EQ(e["event_index"], i) << "events are numbered in order across frames";
        const std::string type = e["type"];
        seen[type] += 1;
        for (const Kind& k : kinds) {
            if (type != k.type) continue;
            for (const char* key : k.keys) EXPECT_TRUE(e.contains(key)) << type << " lacks " << key << ": " << e.dump();
            if (k.widget_kind) {
                EXPECT_EQ(e["widget_kind"], k.widget_kind) << e.dump();
            }
        }
    }
    for (const Kind& k : kinds) EXPECT_GT(seen[k.type], 0) << "no " << k.type << " event";

    // Per frame: the summary comes last and its counts are the frame's.
    struct Frame_Counts {
        std::map<std::string, int64_t> items, commands, drawn;
        int64_t stroke_vertices = 0;
    };
    std::map<int64_t, Frame_Counts> frames;
    int64_t items_so_far = 0, summaries = 0, drawn_summaries = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        const Json& e = ev[i];
        Frame_Counts& f = frames[e["frame"].get<int64_t>()];
        const std::string type = e["type"];
        if (type == "draw_item") {
            f.items[e["batch"]] += 1;
            ++items_so_far;
        }
        if (type == "indirect_commands") f.commands[e["batch"]] = e["count"];
        if (type == "draw_call") f.drawn[e["batch"]] = e["draw_count"];
        if (type == "vertex_stats") f.stroke_vertices += e["vertex_count"].get<int64_t>();
        if (type != "frame_summary") continue;
        ++summaries;
        SCOPED_TRACE("frame " + e["frame"].dump());
        ASSERT_TRUE(i + 1 == ev.size() || ev[i + 1]["frame"] != e["frame"]) << "the summary ends its frame";
        const Json& counts = e["draw_counts"];
        EXPECT_EQ(counts["draw_items"], items_so_far);
        EXPECT_EQ(counts["draw_items_dropped"], false);
        // A frame built again but with nothing changed on screen (an
        // expose, a click that changes no pixel; which frames these are
        // depends on the X server's timing) records no pass at all: its
        // items are still counted, and there is nothing drawn to agree with.
        const bool drew = !f.commands.empty() || !f.drawn.empty();
        for (const char* batch : {"fill", "stroke", "text"}) {
            EXPECT_EQ(counts[batch], f.items[batch]) << batch;
            if (!drew) continue;
            EXPECT_EQ(counts[batch], f.commands[batch]) << batch;
            EXPECT_EQ(counts[batch], f.drawn[batch]) << batch;
        }
        EXPECT_GT(counts["simple_rect"].get<int64_t>(), 0);
        if (drew) {
            EXPECT_EQ(counts["simple_rect"], f.drawn["simple_rect"]);
            ++drawn_summaries;
        }
        EXPECT_EQ(e["store"]["total_stroke_v"], f.stroke_vertices);
        EXPECT_TRUE(e["store"].contains("text_by_font"));
        EXPECT_EQ(e["atlas"]["stroke_curve"]["present"], true);
        EXPECT_EQ(e["render_state"]["pipelines"]["fill_indirect"]["valid"], true);
    }
    // One summary per traced frame. Only frames that something asked for
    // are drawn, so the second comes from the script's click; the count is
    // not the frame limit.
    EXPECT_EQ(summaries, int64_t(frames.size()));
    EXPECT_GE(summaries, 2);
    EXPECT_GE(drawn_summaries, 1) << "no frame drew what it built";
}

TEST(VxProgram, ExitStatusesOfFailedStartUpsCapturesAndModes) {
    int status = -1;
    std::string out = run("--windowed -size 320x240 -ui-file /nonexistent/x.vxui", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Error: Failed to load VXUI file: /nonexistent/x.vxui\n"), std::string::npos) << out;

    out = run("--windowed -size 320x240 " + data("shell.vxui") + " -screenshot ../escape", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Screenshot capture failed"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("escape.png"));

    // Without a UI state the frame loop still runs to its frame limit.
    out = run("--windowed -size 320x240 -synthetic-grid -run-for-frames 3 -log-level info", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Exiting after 3 frames as requested"), std::string::npos) << out;

    // Modes without a window and the removed subcommand.
    out = run("pkg list", &status);
    EXPECT_EQ(status, 1) << out;
    out = run("-list-themes --windowed", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "flexoki-light\ngruvbox-dark\ngruvbox-light\nswiss\n");
}

// A running vx with its output on a pipe.
class Running_Vx {
public:
    explicit Running_Vx(const std::string& arguments) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::unsetenv("VK_LAYER_ENABLES");
            const std::string command = std::string(VX_PATH) + " " + arguments;
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Running_Vx() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Reads output until `text` appears; false after `seconds`.
    bool wait_for(const std::string& text, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output.find(text, scanned_) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<size_t>(n));
        }
        scanned_ = output.find(text, scanned_) + text.size();
        return true;
    }
    // The exit status, or -1 when the process is still running after
    // `seconds`.
    int wait_exit(int seconds = 30) {
        for (int i = 0; i < seconds * 20; ++i) {
            int s = 0;
            if (::waitpid(pid_, &s, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    size_t scanned_ = 0;
    bool exited_ = false;
};

// xdotool on the program's window: found by its title, focused, and the
// keys sent through the XTEST extension like a real keyboard's.
bool send_keys(const std::string& keys) {
    const std::string command =
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorin$' | head -n 1) && [ -n \"$w\" ] && "
        "xdotool mousemove --window \"$w\" 5 5 && xdotool windowfocus \"$w\" && sleep 0.2 && xdotool key --delay 50 " +
        keys;
    return std::system(command.c_str()) == 0;
}

// A left click at a point of the program's window.
bool click_at(int x, int y) {
    const std::string command =
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorin$' | head -n 1) && [ -n \"$w\" ] && "
        "xdotool mousemove --window \"$w\" " + std::to_string(x) + " " + std::to_string(y) +
        " && sleep 0.2 && xdotool click 1";
    return std::system(command.c_str()) == 0;
}

// Text typed through the X server, as from a keyboard.
bool type_text(const std::string& text) {
    const std::string command =
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorin$' | head -n 1) && [ -n \"$w\" ] && "
        "xdotool windowfocus \"$w\" && sleep 0.2 && xdotool type --delay 50 '" + text + "'";
    return std::system(command.c_str()) == 0;
}

// The width the program gives a text in the body font.
float body_width(std::string_view text) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    Font_Texture_Map map;
    const float w = measure_text_with_asset(text, font_asset_for_type(VXUI_Font_Type::Body), &map,
                                            vxui_font_size_for(VXUI_Font_Type::Body), 0)
                        .width;
    font_system_destroy(&map);
    return w;
}

// A click focuses the text field and typed keys land in it: the probe
// script reports the field's text as it changes and captures it once it
// reads "Hello"; the capture shows dark ink as wide as that text.
TEST(VxProgram, TypingFromTheXServerReachesTheFocusedTextInput) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 640x400 " + data("typing.vxui") + " -scheme-script " + data("typing_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    float x = 0, y = 0, w = 0, h = 0;
    const size_t at = vx.output.find("field-at:(");
    ASSERT_NE(at, std::string::npos) << vx.output;
    ASSERT_EQ(std::sscanf(vx.output.c_str() + at, "field-at:(%f %f %f %f)", &x, &y, &w, &h), 4) << vx.output;
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 10);

    ASSERT_TRUE(click_at(int(x + w / 2), int(y + h / 2)));
    ASSERT_TRUE(type_text("Hello"));
    ASSERT_TRUE(vx.wait_for("text:Hello\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-typed.png")) << vx.output;

    const Image im = load("captures/frame-typed.png");
    ASSERT_EQ(im.png.width, 640);
    Box ink;
    for (int py = int(y) + 2; py < int(y + h) - 2; ++py)
        for (int px = int(x) + 2; px < int(x + w) - 2; ++px) {
            const Rgb c = im.at(px, py);
            if (c.r + c.g + c.b < 3 * 110) {
                ink.x0 = std::min(ink.x0, px);
                ink.x1 = std::max(ink.x1, px);
                ++ink.count;
            }
        }
    ASSERT_GT(ink.count, 0);
    // Ink is a little narrower than the advance (side bearings).
    const float advance = body_width("Hello");
    EXPECT_LE(ink.width(), advance + 1);
    EXPECT_GE(ink.width(), advance - 8);

    // The field passes on the keys it has no use for: Escape still quits.
    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

// Ctrl+A reaches the focused text field through the window's key handler:
// "Hello", Ctrl+A, Delete and "Q" leave "Q" in a TextInput, and Ctrl+A,
// Delete empty a TextArea of two lines.
TEST(VxProgram, CtrlASelectsAllTextOfTheFocusedField) {
    Running_Vx vx("--windowed -size 640x400 " + data("select_all.vxui") + " -scheme-script " +
                  data("select_all_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    auto centre = [&](const char* tag, int* cx, int* cy) {
        float x = 0, y = 0, w = 0, h = 0;
        const size_t at = vx.output.find(tag);
        if (at == std::string::npos) return false;
        if (std::sscanf(vx.output.c_str() + at + std::strlen(tag), "(%f %f %f %f)", &x, &y, &w, &h) != 4) return false;
        *cx = int(x + w / 2);
        *cy = int(y + h / 2);
        return w > 100 && h > 10;
    };
    int fx = 0, fy = 0, nx = 0, ny = 0;
    ASSERT_TRUE(centre("field-at:", &fx, &fy)) << vx.output;
    ASSERT_TRUE(centre("notes-at:", &nx, &ny)) << vx.output;

    ASSERT_TRUE(click_at(fx, fy));
    ASSERT_TRUE(type_text("Hello"));
    ASSERT_TRUE(vx.wait_for("field:Hello|\n")) << vx.output;
    ASSERT_TRUE(send_keys("ctrl+a Delete"));
    ASSERT_TRUE(type_text("Q"));
    ASSERT_TRUE(vx.wait_for("field:Q|\n")) << vx.output;
    EXPECT_EQ(vx.output.find("field:Qello|"), std::string::npos) << vx.output;

    ASSERT_TRUE(click_at(nx, ny));
    ASSERT_TRUE(type_text("ab"));
    ASSERT_TRUE(send_keys("Return"));
    ASSERT_TRUE(type_text("cd"));
    ASSERT_TRUE(vx.wait_for("notes:ab\ncd|\n")) << vx.output;
    ASSERT_TRUE(send_keys("ctrl+a Delete"));
    ASSERT_TRUE(vx.wait_for("notes:|\n")) << vx.output;

    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

// A script run by the program: it clicks a button that opens a second
// window, awaits the text of that window's label, captures the screen and
// ends the program, which exits normally.
// Without a script, start-up scripts or events to play, the script run
// time starts once the first frame is on screen: a run of one frame ends
// before it, a longer run starts it. Runs that ask for a script start it
// first, as the script tests below show.
TEST(VxProgram, ScriptRunTimeStartsAfterTheFirstFrameWhenNothingNeedsItBefore) {
    int status = -1;
    const std::string one = run("--windowed -size 320x200 -log-level info -run-for-frames 1", &status);
    EXPECT_EQ(status, 0) << one;
    EXPECT_NE(one.find("Exiting after 1 frames as requested"), std::string::npos) << one;
    EXPECT_EQ(one.find("Script run time started"), std::string::npos) << one;

    const std::string three = run("--windowed -size 320x200 -log-level info -run-for-frames 3", &status);
    EXPECT_EQ(status, 0) << three;
    EXPECT_NE(three.find("Script run time started"), std::string::npos) << three;
}

TEST(VxProgram, SchemeScriptClicksAwaitsALabelCapturesAndExits) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out =
        run("--windowed -size 640x400 " + data("app.vxui") + " -scheme-script " + data("click_await.scm"), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("clicked\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("status never read Finished"), std::string::npos) << out;
    EXPECT_NE(out.find("Screenshot saved to captures/frame-s.png"), std::string::npos) << out;
    const Image im = load("captures/frame-s.png");
    ASSERT_EQ(im.png.width, 640);
    ASSERT_EQ(im.png.height, 400);
    // The second window, with its label in white ink as wide as the text.
    EXPECT_TRUE(near(im.at(639, 399), Rgb{0x20, 0x40, 0x30}, 1));
    const Box text = find(im, WHITE, 40);
    ASSERT_GT(text.count, 50);
    const float advance = body_width("Finished");
    EXPECT_LE(text.width(), advance + 1);
    EXPECT_GE(text.width(), advance - 8);
    EXPECT_LT(text.height(), 30);
}

// A file of two windows: the first one's button opens the second on the
// navigation stack; Escape goes back to the first, and only then quits.
TEST(VxProgram, EscapeGoesBackOneScreenBeforeItQuits) {
    Running_Vx vx("--windowed -size 640x400 " + data("two_windows.vxui") + " -scheme-script " + data("ready_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    ASSERT_TRUE(click_at(320, 200));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(2), -1) << "the first Escape quit instead of going back\n" << vx.output;
    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

// Input from the X server recorded with -event-log, then replayed with
// -event-playback and no input at all: the final screens are the same
// bytes, and the replayed Escape ends the run.
TEST(VxProgram, ARecordedSessionReplaysToTheSameFinalScreenshot) {
    std::filesystem::remove_all("captures");
    const std::string log = std::filesystem::absolute("replay_session.json").string();
    std::filesystem::remove(log);
    const std::string common = "--windowed -size 640x480 " + data("shell.vxui") + " -scheme-script " +
                               data("replay_probe.scm") + " -log-level info ";
    {
        Running_Vx vx(common + "-event-log " + log);
        ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
        // Hover the first button, press it, move over the second, wheel,
        // then Tab twice; focus reaching "second" starts the capture.
        const std::string input =
            "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorin$' | head -n 1) && [ -n \"$w\" ] && "
            "xdotool windowfocus \"$w\" && sleep 0.2 && "
            "xdotool mousemove --window \"$w\" 40 125 && sleep 0.1 && xdotool click 1 && sleep 0.1 && "
            "xdotool mousemove --window \"$w\" 50 170 && sleep 0.1 && xdotool click 4 && sleep 0.1 && "
            "xdotool key --delay 80 Tab Tab";
        ASSERT_EQ(std::system(input.c_str()), 0);
        ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-session.png")) << vx.output;
        ASSERT_TRUE(send_keys("Escape"));
        ASSERT_EQ(vx.wait_exit(), 0) << vx.output;
    }
    std::filesystem::rename("captures/frame-session.png", "captures/recorded.png");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* type : {"\"MOUSE_MOTION\"", "\"MOUSE_BUTTON_DOWN\"", "\"MOUSE_WHEEL\"", "\"KEY_DOWN\""})
        EXPECT_NE(text.find(type), std::string::npos) << type << "\n" << text;

    Running_Vx replay(common + "-event-playback " + log);
    ASSERT_TRUE(replay.wait_for("Screenshot saved to captures/frame-session.png")) << replay.output;
    EXPECT_EQ(replay.wait_exit(), 0) << "the replayed Escape did not end the run\n" << replay.output;
    const auto bytes = [](const char* path) {
        std::ifstream f(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string recorded = bytes("captures/recorded.png"), replayed = bytes("captures/frame-session.png");
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(recorded == replayed) << "the replay ended on a different screen";
}

// The window manager's close request, as a title bar's close button sends
// it, to the program's window found by its title.
bool send_close_request() {
    const std::string command =
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorin$' | head -n 1) && [ -n \"$w\" ] && " +
        std::string(X_CLOSE_REQUEST_PATH) + " \"$w\"";
    return std::system(command.c_str()) == 0;
}

// A close request ends the program whether it is idle or inside a script
// that never returns: the script is stopped with a message naming it, and
// the window closes as usual.
TEST(VxProgram, CloseRequestStopsAnEndlessScriptAndClosesTheWindow) {
    {
        Running_Vx idle("--windowed -size 320x200 " + data("shell.vxui"));
        ASSERT_TRUE(send_close_request());
        EXPECT_EQ(idle.wait_exit(), 0) << idle.output;
    }
    Running_Vx vx("--windowed -size 320x200 " + data("shell.vxui") + " -scheme-script " + data("spin.scm"));
    ASSERT_TRUE(vx.wait_for("spinning\n")) << vx.output;
    ASSERT_TRUE(send_close_request());
    ASSERT_TRUE(vx.wait_for("Scheme script " + data("spin.scm") + " stopped: the window was asked to close\n", 30))
        << vx.output;
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

// Scripts written for one test into a private folder, removed after it.
struct Script_Folder {
    std::string path;
    Script_Folder() {
        std::string templ = (std::filesystem::temp_directory_path() / "vx-scripts-XXXXXX").string();
        path = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~Script_Folder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    // A script that says "ready" on standard output, then runs `body`.
    std::string write(const std::string& name, const std::string& body) const {
        const std::string file = path + "/" + name + ".scm";
        std::ofstream(file) << "(display \"ready\\n\")\n(flush-output-port (current-output-port))\n" << body << "\n";
        return file;
    }
};

// Whatever a script does, a close request closes the window within a few
// seconds: one that waits is stopped like one that spins, and one that
// switched its stop off ends the program, naming the script.
TEST(VxProgram, ACloseRequestEndsAScriptThatWaitsOrSwitchesItsStopOff) {
    const char* const stopped = "stopped: the window was asked to close\n";
    const char* const ended =
        "stopped: the window was asked to close and the script would not stop; the program ends\n";
    const struct {
        const char* name;
        const char* body;
        const char* message;  // null: the window closes without one
        int status;
    } cases[] = {
        {"long-wait", "(sys-wait-frames 100000)", stopped, 0},
        {"wait-loop", "(let loop () (sys-wait-frames 1) (loop))", stopped, 0},
        {"no-interrupts", "(begin (disable-interrupts) (let loop () (loop)))", ended, 1},
        {"no-timer", "(begin (set-timer 0) (let loop () (loop)))", ended, 1},
        {"own-timer-handler", "(begin (timer-interrupt-handler (lambda () (set-timer 1000))) (let loop () (loop)))",
         ended, 1},
        // Each callback schedules two; the list is full before the close.
        {"doubling-callbacks",
         "(define (twice) (let* ([a (sys-schedule-callback 0 \"(twice)\")] [b (sys-schedule-callback 0 \"(twice)\")])"
         " (unless (and a b) (display \"full\\n\") (flush-output-port (current-output-port)))))\n(twice)",
         nullptr, 0},
    };
    Script_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const auto& c : cases) {
        const std::string script = folder.write(c.name, c.body);
        Running_Vx vx("--windowed -size 320x200 " + data("shell.vxui") + " -scheme-script " + script);
        ASSERT_TRUE(vx.wait_for("ready\n")) << c.name << "\n" << vx.output;
        if (c.message == nullptr) {
            ASSERT_TRUE(vx.wait_for("full\n")) << c.name << "\n" << vx.output;
        }
        ASSERT_TRUE(send_close_request()) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(vx.wait_for("Scheme script " + script + " " + c.message, 30)) << c.name << "\n" << vx.output;
        }
        EXPECT_EQ(vx.wait_exit(30), c.status) << c.name << "\n" << vx.output;
    }
}

// One allocation past the heap limit, or a heap that grows with the
// collector's handler replaced, stops the script with the limit's message;
// the program goes on (a callback scheduled before runs) until it is closed.
TEST(VxProgram, TheHeapLimitStopsAScriptAndTheProgramGoesOn) {
    const char* const bodies[] = {
        "(make-string 400000000)",
        "(define held (make-bytevector 3000000000))",
        "(make-bytevector 30000000000)",
        "(begin (collect-request-handler void) (let loop ([l '()]) (loop (cons l l))))",
    };
    Script_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    int n = 0;
    for (const char* body : bodies) {
        const std::string script = folder.write(
            "heap-" + std::to_string(n++),
            std::string("(sys-schedule-callback 5 \"(begin (display \\\"went on\\n\\\") "
                        "(flush-output-port (current-output-port)))\")\n") + body);
        Running_Vx vx("--windowed -size 320x200 " + data("shell.vxui") + " -scheme-script " + script);
        ASSERT_TRUE(vx.wait_for("Scheme script " + script + " stopped: the Scheme heap passed its limit of 1024 MiB\n"))
            << body << "\n" << vx.output;
        ASSERT_TRUE(vx.wait_for("went on\n")) << body << "\n" << vx.output;
        ASSERT_TRUE(send_close_request()) << body;
        EXPECT_EQ(vx.wait_exit(30), 0) << body << "\n" << vx.output;
    }
}

// (exit N) ends the program with status N, saying which script ended it.
TEST(VxProgram, ExitFromAScriptEndsTheProgramWithItsStatus) {
    Script_Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string script = folder.write("exit", "(exit 7)\n(display \"never\\n\")");
    int status = -1;
    const std::string out = run("--windowed -size 320x200 " + data("shell.vxui") + " -scheme-script " + script, &status);
    EXPECT_EQ(status, 7) << out;
    EXPECT_NE(out.find("Scheme script " + script + " ended the program with status 7\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("never"), std::string::npos) << out;
}

TEST(VxProgram, KeysFromTheXServerMoveFocusZoomAndQuit) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 640x480 " + data("shell.vxui") + " -scheme-script " + data("focus_probe.scm"));
    ASSERT_TRUE(vx.wait_for("focus:none")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-probe1.png")) << vx.output;

    // Tab moves focus through the buttons in tree order.
    ASSERT_TRUE(send_keys("Tab"));
    ASSERT_TRUE(vx.wait_for("focus:first")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-probe2.png")) << vx.output;
    ASSERT_TRUE(send_keys("Tab"));
    ASSERT_TRUE(vx.wait_for("focus:second")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-probe3.png")) << vx.output;

    // Five presses of Ctrl+= make the view 1.5 times as large; the next
    // focus change takes a screenshot of it.
    ASSERT_TRUE(send_keys("ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal Tab"));
    ASSERT_TRUE(vx.wait_for("focus:first")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-probe4.png")) << vx.output;
    const Box before = find(load("captures/frame-probe1.png"), SWATCH, 2);
    const Box after = find(load("captures/frame-probe4.png"), SWATCH, 2);
    EXPECT_NEAR(after.width(), before.width() * 1.5, 3);
    EXPECT_NEAR(after.height(), before.height() * 1.5, 3);

    // Escape with no modal and no navigation ends the program normally.
    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

}  // namespace

namespace {

// Grid geometry found in a screenshot: the horizontal grid lines (header
// rule first, then one under each row) seen down x, and the vertical column
// lines seen across y. A line is a one-pixel feature: its colour differs
// from the pixels two above and two below (left and right).
// A one-unit line on a pixel edge is drawn antialiased over the two pixels
// beside it: neighbouring hits are one line, found at its first pixel.
std::vector<int> lines_down(const Image& im, int x, int y_from, int y_to) {
    std::vector<int> ys;
    int last = -10;
    for (int y = y_from + 2; y < y_to - 2; ++y) {
        const Rgb c = im.at(x, y);
        if (!near(c, im.at(x, y - 2), 6) && !near(c, im.at(x, y + 2), 6) && near(im.at(x, y - 2), im.at(x, y + 2), 6)) {
            if (y != last + 1) ys.push_back(y);
            last = y;
        }
    }
    return ys;
}

std::vector<int> lines_across(const Image& im, int y, int x_from, int x_to) {
    std::vector<int> xs;
    int last = -10;
    for (int x = x_from + 2; x < x_to - 2; ++x) {
        const Rgb c = im.at(x, y);
        if (!near(c, im.at(x - 2, y), 6) && !near(c, im.at(x + 2, y), 6) && near(im.at(x - 2, y), im.at(x + 2, y), 6)) {
            if (x != last + 1) xs.push_back(x);
            last = x;
        }
    }
    return xs;
}

// Ink of a cell: pixels far from the cell's most common colour.
std::vector<bool> ink(const Image& im, int x0, int y0, int x1, int y1) {
    std::map<uint32_t, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = im.at(x, y);
            counts[uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16]++;
        }
    uint32_t bg = 0;
    int best = -1;
    for (const auto& [c, n] : counts)
        if (n > best) best = n, bg = c;
    const Rgb b{int(bg & 0xFF), int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF)};
    std::vector<bool> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.push_back(!near(im.at(x, y), b, 60));
    return out;
}

double overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 1.0 : double(both) / either;
}

// A header click sorts a Parquet file DuckDB wrote: after the click, every
// row of the window shows what the row of the expected data row showed
// before (the same ink in each column), and the order did change.
TEST(VxProgram, HeaderClickSortsTheParquetFileInTheDataGrid) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 700x400 -ui-file " + data("data_grid.vxui") + " -grid-model " + GRID_FIXTURES +
                  "/people.parquet -scheme-script " + data("click_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-ready.png")) << vx.output;
    const Image before = load("captures/frame-ready.png");

    // The grid sits at the window's padding: its first column's body.
    const std::vector<int> rows = lines_down(before, 24, 0, before.png.height);
    ASSERT_EQ(rows.size(), 7u) << "header rule and six row lines";
    // Below the last row only the column lines cross the body.
    const std::vector<int> cols = lines_across(before, rows.back() + 10, 0, before.png.width);
    ASSERT_GE(cols.size(), 2u) << "lines after the id and name columns";
    ASSERT_TRUE(click_at((cols[0] + cols[1]) / 2, rows[0] / 2 + 8));  // the "name" header
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-clicked.png")) << vx.output;
    const Image after = load("captures/frame-clicked.png");

    // File order: Mango, Apple, Kiwi, (null), Banana, Cherry. Ascending by
    // name puts the null first: data rows 3, 1, 4, 5, 2, 0.
    const int expected[6] = {3, 1, 4, 5, 2, 0};
    const int x_edges[3] = {16, cols[0], cols[1]};
    const int x_ends[3] = {cols[0], cols[1], cols.size() > 2 ? cols[2] : cols[1] + 80};
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("column " + std::to_string(c) + " row " + std::to_string(k));
            const auto now = ink(after, x_edges[c] + 2, rows[size_t(k)] + 2, x_ends[c] - 1, rows[size_t(k) + 1] - 1);
            const int was_row = expected[k];
            const auto was = ink(before, x_edges[c] + 2, rows[size_t(was_row)] + 2, x_ends[c] - 1,
                                 rows[size_t(was_row) + 1] - 1);
            EXPECT_GE(overlap(now, was), 0.9);
        }
    }
    // Row 0 changed (it held Mango, now the empty name).
    const auto first_now = ink(after, x_edges[1] + 2, rows[0] + 2, x_ends[1] - 1, rows[1] - 1);
    const auto first_was = ink(before, x_edges[1] + 2, rows[0] + 2, x_ends[1] - 1, rows[1] - 1);
    EXPECT_LT(overlap(first_now, first_was), 0.5);
    ASSERT_TRUE(send_keys("Escape"));
    EXPECT_EQ(vx.wait_exit(), 0) << vx.output;
}

// A Parquet file with a column the reader refuses: the column's cells say
// they are unreadable, and why is said where the user looks, in the status
// line under the grid, and on standard error, in parq_dump's words; the
// window still opens and the run ends well.
TEST(VxProgram, DataGridMarksARefusedColumnAndItsStatusLineSaysWhy) {
    std::filesystem::remove_all("captures");
    const std::string file = std::string(GRID_FIXTURES) + "/refused.parquet";
    int status = -1;
    const std::string dump =
        run_program(std::string(std::getenv("VX_BUILD_DIR")) + "/bin/parq_dump --cells " + file + " 2>&1 >/dev/null",
                    &status);
    ASSERT_EQ(status, 1) << dump;
    const std::string reason = dump.substr(0, dump.find('\n'));
    ASSERT_NE(reason.find("column price"), std::string::npos) << dump;

    const std::string out = run("--windowed -size 900x400 -ui-file " + data("data_grid.vxui") + " -grid-model " + file +
                                    " -trace-geometry refused -screenshot refused",
                                &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("vx: " + file + ": " + reason + "\n"), std::string::npos) << out;
    std::ifstream in("captures/geometry-refused.jsonl");
    std::stringstream trace;
    trace << in.rdbuf();
    const std::string all = trace.str();
    EXPECT_NE(all.find("\"text\":\"Not read: " + reason + "\""), std::string::npos) << reason;
    EXPECT_NE(all.find("\"text\":\"(unreadable)\""), std::string::npos);

    // The status line's ink: one line of text under the 300-high grid, as
    // wide as its words.
    const Image im = load("captures/frame-refused.png");
    ASSERT_EQ(im.png.width, 900);
    const Rgb bg = im.at(im.png.width - 1, im.png.height - 1);
    Box ink;
    for (int y = 320; y < 360; ++y)
        for (int x = 0; x < im.png.width; ++x)
            if (!near(im.at(x, y), bg, 60)) {
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
                ++ink.count;
            }
    EXPECT_GT(ink.width(), 400);
    EXPECT_LT(ink.height(), 30);
    EXPECT_GT(ink.count, 500);
}

// A click on a combo box opens its list, drawn below it: the three options
// appear where the window was plain background.
TEST(VxProgram, ComboBoxClickShowsItsOpenList) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 400x300 -ui-file " + data("combo.vxui") + " -scheme-script " +
                  data("click_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-ready.png")) << vx.output;
    const Image before = load("captures/frame-ready.png");
    ASSERT_TRUE(click_at(100, 32));
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-clicked.png")) << vx.output;
    const Image after = load("captures/frame-clicked.png");
    // Below the box: background before; a list with text after.
    const Box was = find(before, BACKGROUND, 3, 60, 160);
    int changed = 0;
    for (int y = 60; y < 160; ++y)
        for (int x = 16; x < 236; ++x) changed += !near(after.at(x, y), BACKGROUND, 3);
    EXPECT_GT(was.count, 20000);
    EXPECT_GT(changed, 5000) << "no list below the combo box";
}

}  // namespace

namespace {

// A widget's bounds as a probe script prints them: TAG(x y w h).
bool bounds_in(const std::string& output, const std::string& tag, float* x, float* y, float* w, float* h) {
    const size_t at = output.find(tag + "(");
    return at != std::string::npos &&
           std::sscanf(output.c_str() + at + tag.size(), "(%f %f %f %f)", x, y, w, h) == 4;
}

// The most pixels of one colour in a single column x0..x1 (rows y0..y1)
// or, with `across`, in a single row y0..y1 (columns x0..x1).
int best_line(const Image& im, Rgb want, int x0, int x1, int y0, int y1, bool across) {
    int best = 0;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, im.png.width - 1), y1 = std::min(y1, im.png.height - 1);
    for (int line = across ? y0 : x0; line <= (across ? y1 : x1); ++line) {
        int n = 0;
        for (int along = across ? x0 : y0; along <= (across ? x1 : y1); ++along)
            n += near(across ? im.at(along, line) : im.at(line, along), want, 12);
        best = std::max(best, n);
    }
    return best;
}

// The open list of a combo box from the keyboard, under gruvbox-dark: it is
// outlined in the theme's border colour on every side; Down, Down and
// Return pick the third item as a press on it would; Down and Escape close
// it with the value unchanged, and one click opens it again.
TEST(VxProgram, ComboBoxListIsOutlinedAndTakesUpDownEnterAndEscape) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 400x300 -theme gruvbox-dark " + data("combo_keys.vxui") + " -scheme-script " +
                  data("combo_keys.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(bounds_in(vx.output, "pick-at:", &x, &y, &w, &h)) << vx.output;
    ASSERT_TRUE(vx.wait_for("list:closed pick:alpha\n")) << vx.output;
    const int cx = int(x + w / 2), cy = int(y + h / 2);

    ASSERT_TRUE(click_at(cx, cy));
    ASSERT_TRUE(vx.wait_for("list:open pick:alpha\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-open.png")) << vx.output;
    // Four rows of 30 below the box, as wide as the box; gruvbox-dark's
    // border (#504945) around its background (#282828).
    const Image im = load("captures/frame-open.png");
    ASSERT_EQ(im.png.width, 400);
    const Rgb border{0x50, 0x49, 0x45};
    const int left = int(x), right = int(x + w), top = int(y + h), bottom = top + 4 * 30;
    EXPECT_TRUE(near(im.at(left + w / 2, top + 45), {0x28, 0x28, 0x28}, 24));
    const int rows = bottom - top - 10, columns = right - left - 10;
    EXPECT_GE(best_line(im, border, left - 2, left + 2, top + 5, bottom - 5, false), rows * 9 / 10) << "left edge";
    EXPECT_GE(best_line(im, border, right - 2, right + 2, top + 5, bottom - 5, false), rows * 9 / 10) << "right edge";
    EXPECT_GE(best_line(im, border, left + 5, right - 5, bottom - 2, bottom + 2, true), columns * 9 / 10)
        << "bottom edge";

    ASSERT_TRUE(send_keys("Down Down Return"));
    ASSERT_TRUE(vx.wait_for("list:closed pick:gamma\n")) << vx.output;

    ASSERT_TRUE(click_at(cx, cy));
    ASSERT_TRUE(vx.wait_for("list:open pick:gamma\n")) << vx.output;
    ASSERT_TRUE(send_keys("Down Escape"));
    ASSERT_TRUE(vx.wait_for("list:closed pick:gamma\n")) << vx.output;
    ASSERT_TRUE(click_at(cx, cy));
    ASSERT_TRUE(vx.wait_for("list:open pick:gamma\n")) << vx.output;
    EXPECT_EQ(vx.output.find("pick:delta"), std::string::npos) << vx.output;

    // Escape closes the list, the next one ends the program.
    ASSERT_TRUE(send_keys("Escape"));
    ASSERT_TRUE(vx.wait_for("list:closed pick:gamma\n")) << vx.output;
    ASSERT_TRUE(send_keys("Escape"));
    const int status = vx.wait_exit();
    vx.wait_for("never", 1);
    EXPECT_EQ(status, 0) << vx.output;
}

}  // namespace

namespace {

// Where a word shows in a capture, as the glyph kit's reference draws it
// in the body font, and how far the program advances past it.
struct Word_On_Screen {
    Text_Reference_Match match;
    float advance = 0;
};

Word_On_Screen find_word(const Image& im, const std::string& word, int x0, int x1, int baseline0, int baseline1) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    const float size = vxui_font_size_for(VXUI_Font_Type::Body);
    Word_On_Screen found;
    found.match = text_reference_best_match(im.png, text_reference(word, VXUI_Font_Type::Body, size), x0, x1,
                                            baseline0, baseline1);
    Font_Texture_Map map;
    found.advance = measure_text_with_asset(word, font_asset_for_type(VXUI_Font_Type::Body), &map, size, 0).width;
    font_system_destroy(&map);
    return found;
}

// Typed past the text area's width, then past its height with line feeds:
// the view follows the caret, so the word typed last is on screen where a
// line of the area lies, drawn as the reference draws it, and the caret
// (the swiss accent, #3b82f6) stands right after it, inside the area.
TEST(VxProgram, TypingPastATextAreasWidthAndHeightKeepsTheCaretAndTheLastWordInView) {
    std::filesystem::remove_all("captures");
    Running_Vx vx("--windowed -size 500x300 " + data("typing_area.vxui") + " -scheme-script " +
                  data("typing_area_probe.scm"));
    ASSERT_TRUE(vx.wait_for("vx-is-ready\n")) << vx.output;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(bounds_in(vx.output, "notes-at:", &x, &y, &w, &h)) << vx.output;
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 120);
    const std::string wide = "one two three four five six seven eight nine ten eleven twelve zebra";
    ASSERT_GT(body_width(wide), 2 * w);

    auto expect_in_view = [&](const char* capture, const std::string& word, float baseline) {
        const Image im = load(std::string("captures/frame-") + capture + ".png");
        ASSERT_EQ(im.png.width, 500) << capture;
        const int left = int(x), right = int(x + w);
        const Word_On_Screen found = find_word(im, word, left, right, int(baseline) - 4, int(baseline) + 4);
        // The caret beside the word is dark enough to count as ink.
        EXPECT_GT(found.match.overlap, 0.5) << capture << ": " << word;
        EXPECT_LE(found.match.x + found.advance, right) << capture;
        Box caret;
        for (int py = int(y); py < int(y + h); ++py)
            for (int px = found.match.x + int(found.advance) - 4; px < found.match.x + int(found.advance) + 8; ++px)
                if (px >= left && px < right && near(im.at(px, py), {0x3b, 0x82, 0xf6}, 40)) {
                    caret.x0 = std::min(caret.x0, px), caret.x1 = std::max(caret.x1, px);
                    caret.y0 = std::min(caret.y0, py), caret.y1 = std::max(caret.y1, py);
                    ++caret.count;
                }
        ASSERT_GT(caret.count, 0) << capture << ": no caret after " << word;
        EXPECT_GE(caret.height(), 14) << capture;
        EXPECT_NEAR(caret.y1, baseline, 8) << capture;
    };

    ASSERT_TRUE(click_at(int(x + w / 2), int(y + h / 2)));
    ASSERT_TRUE(type_text(wide));
    ASSERT_TRUE(vx.wait_for("notes:" + wide + "|\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-wide.png")) << vx.output;
    // The first line: its baseline is the padding (8) and 3/4 of the body
    // size (16) below the area's top.
    expect_in_view("wide", "zebra", y + 8 + 12);

    // Seven lines of 22.4 (1.4 times the size) where four fit: the last
    // one typed shows as the fourth.
    ASSERT_TRUE(send_keys("Return b Return c Return d Return e Return f Return"));
    ASSERT_TRUE(type_text("last"));
    ASSERT_TRUE(vx.wait_for("notes:" + wide + "\nb\nc\nd\ne\nf\nlast|\n")) << vx.output;
    ASSERT_TRUE(vx.wait_for("Screenshot saved to captures/frame-tall.png")) << vx.output;
    expect_in_view("tall", "last", y + 8 + 12 + 3 * 22.4f);
}

}  // namespace
