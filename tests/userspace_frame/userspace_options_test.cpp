// The frame's common options over a program record's defaults, the shared
// test of which arguments are an option's value, and the window defaults.
#include "userspace_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what a program ends up with when command-line arguments are laid over the defaults in its
// record. The helper puts a program name in front of a list of arguments and passes them on as
// argc and argv. The option tests are tables, and each row starts from a fresh record, so no row
// sees what an earlier one set. The later tests ask separately whether an argument takes the next
// one as its value, and how a record's window fields become usable settings.
Userspace_Common_Options effective(const Userspace_App_Config& config, std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    // The pointers lead into this function's own copy of the arguments, so they hold only until it
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    return userspace_effective_options(config, static_cast<int>(argv.size()), argv.data());
}

// These values differ from the ones the options in the tables set, so a result shows whether it
// came from the record or from the command line.
Userspace_App_Config record_with_defaults() {
    Userspace_App_Config c;
    c.theme_name = "gruvbox-dark";
    c.theme_variant = VXUI_Theme_Variant::Comfortable;
    c.screenshot_suffix = "from-record";
    c.scheme_script = "boot.scm";
    c.font_scheme_mode = Font_Scheme_Mode::Light;
    c.trace_geometry_path = "t.jsonl";
    return c;
}

TEST(UserspaceOptions, EachOptionOverTheRecordDefaults) {
    struct Case {
        std::vector<std::string> args;
        std::string theme;
        VXUI_Theme_Variant variant;
        Font_Scheme_Mode font;
        std::string script;
    };
    // Short names for the record's own values, so that in the table only a changed column is
    // spelled out.
    const auto V = VXUI_Theme_Variant::Comfortable;
    const auto L = Font_Scheme_Mode::Light;
    // An option with no value, an empty value after "=" or an unknown word leaves the record's
    // value in place. Words are matched without regard to case, and "DENSE" selects Compact.
    const Case cases[] = {
        {{}, "gruvbox-dark", V, L, "boot.scm"},
        {{"-theme", "nord"}, "nord", V, L, "boot.scm"},
        {{"--theme=swiss"}, "swiss", V, L, "boot.scm"},
        {{"-theme="}, "gruvbox-dark", V, L, "boot.scm"},
        {{"-theme"}, "gruvbox-dark", V, L, "boot.scm"},
        {{"-theme-variant"}, "gruvbox-dark", V, L, "boot.scm"},
        {{"-theme-variant", "DENSE"}, "gruvbox-dark", VXUI_Theme_Variant::Compact, L, "boot.scm"},
        {{"--theme-variant=regular"}, "gruvbox-dark", VXUI_Theme_Variant::Regular, L, "boot.scm"},
        {{"-theme-variant", "wide"}, "gruvbox-dark", V, L, "boot.scm"},
        {{"-font-scheme", "Full"}, "gruvbox-dark", V, Font_Scheme_Mode::Full, "boot.scm"},
        {{"-font-scheme", "bold"}, "gruvbox-dark", V, L, "boot.scm"},
        {{"--scheme-script", "x.scm"}, "gruvbox-dark", V, L, "x.scm"},
        {{"-scheme-script="}, "gruvbox-dark", V, L, "boot.scm"},
        // Names are compared exactly: other spellings pass through.
        {{"-Theme", "nord", "---theme", "x"}, "gruvbox-dark", V, L, "boot.scm"},
        // The later option wins; a theme value is taken even when it looks
        // like an option.
        {{"-theme", "a", "-theme", "-b"}, "-b", V, L, "boot.scm"},
    };
    for (const Case& c : cases) {
        const Userspace_Common_Options o = effective(record_with_defaults(), c.args);
        std::string label;
        // The joined arguments name the failing row; the row without arguments has an empty label.
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(o.theme_name, c.theme) << label;
        EXPECT_EQ(o.theme_variant, c.variant) << label;
        EXPECT_EQ(o.font_scheme_mode, c.font) << label;
        EXPECT_EQ(o.scheme_script, c.script) << label;
    }
}

TEST(UserspaceOptions, CaptureRequests) {
    struct Case {
        std::vector<std::string> args;
        // Two separate results: -screenshot sets only the first, -screenshot-and-continue sets
        // both.
        bool requested, keep_running;
        std::string name;
    };
    // An empty value counts differently in the two spellings: "-screenshot=" is no request and
    // keeps the record's name, while a separate empty argument is a request with an empty name.
    const Case cases[] = {
        {{}, false, false, "from-record"},
        {{"-screenshot="}, false, false, "from-record"},
        {{"-screenshot", ""}, true, false, ""},
        {{"-screenshot"}, false, false, "from-record"},
        {{"--screenshot=a", "-screenshot", "b"}, true, false, "b"},
        {{"-screenshot-and-continue", "live"}, true, true, "live"},
        {{"--screenshot-and-continue=live"}, true, true, "live"},
    };
    for (const Case& c : cases) {
        const Userspace_Common_Options o = effective(record_with_defaults(), c.args);
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(o.screenshot_requested, c.requested) << label;
        EXPECT_EQ(o.screenshot_continue, c.keep_running) << label;
        EXPECT_EQ(o.screenshot_suffix, c.name) << label;
    }
}

TEST(UserspaceOptions, GeometryTraceNameIsTakenOnlyWhenItIsNotAnOption) {
    struct Case {
        std::vector<std::string> args;
        bool on;
        std::string path;
        // If "-trace-geometry" took "-theme" as its name, the theme would stay "gruvbox-dark"
        // instead of becoming "swiss".
        std::string theme;  // shows whether the next argument was left alone
    };
    // A plain word is built into a path, so "run1" gives captures/geometry-run1.jsonl, while
    // "out/t.json" and "x.jsonl" are used as written. A request without a name uses
    // captures/geometry-trace.jsonl, not the record's "t.jsonl", which shows only while tracing is
    // off.
    const Case cases[] = {
        {{}, false, "t.jsonl", "gruvbox-dark"},
        {{"-trace-geometry"}, true, "captures/geometry-trace.jsonl", "gruvbox-dark"},
        {{"-trace-geometry", "-theme", "swiss"}, true, "captures/geometry-trace.jsonl", "swiss"},
        {{"--trace-geometry", "run1"}, true, "captures/geometry-run1.jsonl", "gruvbox-dark"},
        {{"-trace-geometry", "out/t.json"}, true, "out/t.json", "gruvbox-dark"},
        {{"-trace-geometry="}, true, "captures/geometry-trace.jsonl", "gruvbox-dark"},
        {{"-trace-geometry=x.jsonl"}, true, "x.jsonl", "gruvbox-dark"},
    };
    for (const Case& c : cases) {
        const Userspace_Common_Options o = effective(record_with_defaults(), c.args);
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(o.trace_geometry_requested, c.on) << label;
        EXPECT_EQ(o.trace_geometry_path, c.path) << label;
        EXPECT_EQ(o.theme_name, c.theme) << label;
    }
}

TEST(UserspaceOptions, FontSchemeNames) {
    Font_Scheme_Mode m = Font_Scheme_Mode::Light;
    EXPECT_TRUE(parse_font_scheme_mode("LIGHT", &m));
    EXPECT_EQ(m, Font_Scheme_Mode::Light);
    EXPECT_TRUE(parse_font_scheme_mode("full", &m));
    EXPECT_EQ(m, Font_Scheme_Mode::Full);
    // Set back to Light so the next check can see a write: an unknown name returns false and still
    // stores Full. A caller that wants to keep its earlier value must look at the result first, as
    // the "-font-scheme bold" row above expects.
    m = Font_Scheme_Mode::Light;
    EXPECT_FALSE(parse_font_scheme_mode("lite", &m));
    EXPECT_EQ(m, Font_Scheme_Mode::Full);
}

// A program looking for its document skips exactly the arguments the frame
// or the device layer takes as values, so a value is never opened as the
// document and a document is never swallowed as a value.
TEST(UserspaceOptions, WhichArgumentsAreAnOptionsValue) {
    struct Case {
        const char* arg;
        // Null means that the option is the last argument.
        const char* next;
        bool consumes;
    };
    // The answer can depend on the next argument: -theme takes even an empty one, -trace-geometry
    // refuses one that looks like an option, and -run-for-frames takes "5" but not "doc.pdf". A
    // value joined with "=" leaves the next argument alone.
    const Case cases[] = {
        {"-theme", "nord", true},
        {"--theme", "doc.pdf", true},
        {"-theme", nullptr, false},
        {"-theme=nord", "doc.pdf", false},
        {"-screenshot", "", true},
        {"-font-scheme", "light", true},
        {"--scheme-script", "a.scm", true},
        {"-theme-variant", "dense", true},
        {"-trace-geometry", "run1", true},
        {"-trace-geometry", "-quiet", false},
        {"-trace-geometry", nullptr, false},
        {"-run-for-frames", "5", true},
        {"--run-for-frames", "doc.pdf", false},
        {"-gpu", "software", true},
        {"-present", "fifo", true},
        {"-log-level", "error", true},
        {"-quiet", "doc.pdf", false},
        {"-offscreen", "doc.pdf", false},
        {"doc.pdf", "-theme", false},
    };
    // The label replaces a null next argument, because a null character pointer must not be
    // streamed.
    for (const Case& c : cases)
        EXPECT_EQ(userspace_option_consumes_value(c.arg, c.next), c.consumes)
            << c.arg << " " << (c.next ? c.next : "(end)");
}

TEST(UserspaceWindow, RecordDefaults) {
    struct Case {
        bool windowed;
        // The record holds 64-bit sizes and the settings are compared as 32-bit ones, so large
        // values have to be limited before they are narrowed.
        int64_t width, height;
        std::string title;
        float scale;
        int32_t want_width, want_height;
        std::string want_title;
        float want_scale;
    };
    // Width and height are repaired one by one: a windowed -5 by 300 becomes 1200 by 300. Without
    // windowed, a zero size stays zero. A scale of zero or below becomes 1. Plain narrowing would
    // turn a width of 1 << 33 into 0, so the row expects the cap of 16384.
    const Case cases[] = {
        {true, 0, 0, "", 0.0f, 1200, 800, "Quorin", 1.0f},
        {true, -5, 300, "Term", 1.5f, 1200, 300, "Term", 1.5f},
        {false, 0, 0, "", -2.0f, 0, 0, "Quorin", 1.0f},
        {false, 640, 480, "x", 2.0f, 640, 480, "x", 2.0f},
        // A size past any window is brought down rather than wrapped.
        {true, int64_t{1} << 33, 100, "x", 1.0f, 16384, 100, "x", 1.0f},
    };
    for (const Case& c : cases) {
        Userspace_App_Config config;
        config.windowed = c.windowed;
        config.width = c.width;
        config.height = c.height;
        config.title = c.title;
        config.ui_scale = c.scale;
        const Userspace_Window_Settings s = userspace_window_settings(config);
        EXPECT_EQ(s.width, c.want_width);
        EXPECT_EQ(s.height, c.want_height);
        EXPECT_EQ(s.title, c.want_title);
        EXPECT_FLOAT_EQ(s.ui_scale, c.want_scale);
    }
}

}  // namespace
