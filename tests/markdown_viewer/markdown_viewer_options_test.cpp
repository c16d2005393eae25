// The viewer's command line: which argument names the document, what the
// scroll, auto-scroll and trace options take, and the error lines.
#include "markdown_viewer_options.h"

#include <gtest/gtest.h>

namespace {

// Cuts only at single spaces and drops empty pieces, so "" gives no arguments and no row of a
// table can hold an empty one. The views point into the line passed in, which must outlive them;
// the tables pass string literals, which do.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        // After the last word find returns npos, which min turns into the line's length. For
        // "--scroll 120" the second round has i = 8 and j = 12, and i = 13 then ends the loop.
        const size_t j = std::min(line.find(' ', i), line.size());
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Ends every message with a line break, so no messages gives "" and one expected string fixes the
// number, the text and the order of the lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

TEST(MarkdownViewerOptions, DocumentPath) {
    struct Case {
        const char* args;
        const char* path;
    };
    // Path options and bare arguments fill the same field, and the later one replaces the earlier:
    // "b.md -md a.md" gives a.md. The rows with other options place a value where it could be
    // mistaken for the document, so an option that stops taking its value shows up here. The last
    // two rows belong together: x is refused as a line number and becomes the document, until a
    // later doc.md replaces it.
    const Case cases[] = {
        {"", ""},
        {"a.md b.md", "b.md"},  // the last bare argument wins
        {"--file a.md b.md", "b.md"},
        {"b.md -md a.md", "a.md"},
        {"--markdown x.md", "x.md"},
        {"-file -odd.md", "-odd.md"},  // a path option takes whatever follows
        // Values of the frame's and the device layer's options are never the
        // document.
        {"-theme nord doc.md", "doc.md"},
        {"--theme-variant compact doc.md", "doc.md"},
        {"-screenshot shot", ""},
        {"doc.md -screenshot-and-continue shot", "doc.md"},
        {"-font-scheme light doc.md", "doc.md"},
        {"-scheme-script s.ss doc.md", "doc.md"},
        {"doc.md -run-for-frames 3", "doc.md"},
        {"-gpu software -present fifo doc.md", "doc.md"},
        {"-log-level 2 doc.md", "doc.md"},
        {"-theme=nord doc.md -theme-variant=compact", "doc.md"},
        {"-trace-geometry out doc.md", "doc.md"},
        {"--auto-scroll-speed 40 doc.md", "doc.md"},
        {"--auto-scroll-speed abc doc.md", "doc.md"},  // the value is taken even when it is no number
        {"--scroll abc", "abc"},                       // a bad scroll value is examined again
        {"--trace-layout-line x doc.md", "doc.md"},
        {"--trace-layout-line x", "x"},
    };
    for (const Case& c : cases) {
        const Markdown_Viewer_Options o = markdown_viewer_parse_options(split(c.args));
        // The arguments are printed on a failure, because the loop alone would not tell which row
        // it was.
        EXPECT_EQ(o.markdown_path, c.path) << c.args;
    }
}

TEST(MarkdownViewerOptions, ScrollSpeedAndTraceValues) {
    struct Case {
        const char* args;
        bool scroll_set;
        float scroll;
        bool auto_scroll;
        float speed;
        bool trace;
        int64_t trace_line;
    };
    const Case cases[] = {
        {"", false, 0, false, 24, false, -1},
        {"--scroll 120", true, 120, false, 24, false, -1},
        {"--scroll=12.5", true, 12.5f, false, 24, false, -1},
        {"--scroll -40", true, -40, false, 24, false, -1},
        {"--scroll abc", false, 0, false, 24, false, -1},
        {"--scroll inf", false, 0, false, 24, false, -1},
        {"--auto-scroll", false, 0, true, 24, false, -1},
        {"--auto-scroll --auto-scroll-speed 40", false, 0, true, 40, false, -1},
        {"--auto-scroll-speed=7.5", false, 0, false, 7.5f, false, -1},
        {"--auto-scroll-speed abc", false, 0, false, 24, false, -1},
        {"--auto-scroll-speed 0", false, 0, false, 24, false, -1},
        {"--auto-scroll-speed -3", false, 0, false, 24, false, -1},
        {"--auto-scroll-speed nan", false, 0, false, 24, false, -1},
        {"--trace-layout", false, 0, false, 24, true, -1},
        {"--trace-layout-line 7", false, 0, false, 24, true, 7},
        {"--trace-layout-line=0", false, 0, false, 24, true, 0},
        {"--trace-layout-line 7 --trace-layout", false, 0, false, 24, true, -1},
        {"--trace-layout-line 2.5", false, 0, false, 24, false, -1},
        {"--Scroll 5", false, 0, false, 24, false, -1},  // options are matched with their case
    };
    for (const Case& c : cases) {
        const Markdown_Viewer_Options o = markdown_viewer_parse_options(split(c.args));
        EXPECT_EQ(o.start_scroll_set, c.scroll_set) << c.args;
        // In rows without a start scroll the 0 is only a filler, so the value is compared only
        // when the option was accepted.
        if (c.scroll_set) {
            EXPECT_FLOAT_EQ(o.start_scroll, c.scroll) << c.args;
        }
        EXPECT_EQ(o.auto_scroll, c.auto_scroll) << c.args;
        EXPECT_FLOAT_EQ(o.auto_scroll_speed, c.speed) << c.args;
        EXPECT_EQ(o.trace_layout, c.trace) << c.args;
        if (c.trace) {
            EXPECT_EQ(o.trace_layout_line, c.trace_line) << c.args;
        }
    }
}

TEST(MarkdownViewerOptions, GeometryTraceNameAndPath) {
    struct Case {
        const char* args;
        bool requested;
        const char* path;
        const char* messages;
    };
    // A plain name is built into a path, run giving captures/geometry-run.jsonl, while out/t.jsonl
    // is kept as written. The value is optional: an argument with a leading dash is not taken as
    // the name but parsed as an option itself, hence the warning about -x. Without a name the path
    // stays empty and only the requested flag tells that a trace was asked for.
    const Case cases[] = {
        {"-trace-geometry", true, "", ""},
        {"--trace-geometry run", true, "captures/geometry-run.jsonl", ""},
        {"-trace-geometry out/t.jsonl", true, "out/t.jsonl", ""},
        {"-trace-geometry -x", true, "", "Warning: unknown flag '-x' ignored\n"},
        {"--trace-geometry=run", true, "captures/geometry-run.jsonl", ""},
        {"-trace-geometry=", true, "", ""},
    };
    for (const Case& c : cases) {
        const Markdown_Viewer_Options o = markdown_viewer_parse_options(split(c.args));
        EXPECT_EQ(o.trace_geometry_requested, c.requested) << c.args;
        EXPECT_EQ(o.trace_geometry_path, c.path) << c.args;
        EXPECT_EQ(joined(o.messages), c.messages) << c.args;
    }
    // An empty argument after the option is its (empty) name, not the document.
    const Markdown_Viewer_Options o = markdown_viewer_parse_options({"-trace-geometry", "", "doc.md"});
    // The argument list is written out by hand because split would drop the empty argument.
    EXPECT_TRUE(o.trace_geometry_requested);
    EXPECT_EQ(o.markdown_path, "doc.md");
}

TEST(MarkdownViewerOptions, ErrorAndWarningLines) {
    struct Case {
        const char* args;
        const char* messages;
    };
    // The error lines for --scroll and --trace-layout-line end with the argument as it was typed,
    // so "--scroll=1x" appears whole, but for "--scroll abc" the value is not shown. A bad
    // auto-scroll speed is passed over without a message. Parsing goes on after an error or a
    // warning, so the last row collects two lines in the order of the arguments.
    const Case cases[] = {
        {"doc.md --auto-scroll --trace-layout -theme x", ""},
        {"--file", "ERROR: markdown path missing after --file\n"},
        {"doc.md -md", "ERROR: markdown path missing after -md\n"},
        {"--scroll", "ERROR: --scroll expects a value --scroll\n"},
        {"--scroll abc", "ERROR: --scroll expects a numeric pixel value --scroll\n"},
        {"--scroll=", "ERROR: --scroll expects a numeric pixel value --scroll=\n"},
        {"--scroll=1x", "ERROR: --scroll expects a numeric pixel value --scroll=1x\n"},
        {"--auto-scroll-speed", "ERROR: auto-scroll speed missing after --auto-scroll-speed\n"},
        {"--auto-scroll-speed abc", ""},
        {"--trace-layout-line", "ERROR: --trace-layout-line expects a numeric line number --trace-layout-line\n"},
        {"--trace-layout-line=z", "ERROR: --trace-layout-line expects a numeric line number --trace-layout-line=z\n"},
        {"--bogus doc.md -q", "Warning: unknown flag '--bogus' ignored\nWarning: unknown flag '-q' ignored\n"},
        {"--md doc.md", "Warning: unknown flag '--md' ignored\n"},  // only the listed single-dash forms exist
        {"--scroll x --file", "ERROR: --scroll expects a numeric pixel value --scroll\n"
                              "ERROR: markdown path missing after --file\n"},
    };
    for (const Case& c : cases) {
        const Markdown_Viewer_Options o = markdown_viewer_parse_options(split(c.args));
        EXPECT_EQ(joined(o.messages), c.messages) << c.args;
    }
}
