// The development program's command line: the flag table, its "=" forms,
// the size and trace-path rules, and the pre-scan's exits.
#include "vx_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list holds only the arguments, without a program name: the first element is already parsed
// as an option or file. The views point at string literals, so they stay valid after the vector is
// gone.
VX_App_Options parse(std::vector<std::string_view> args) { return vx_parse_options(args); }

TEST(VxOptions, DefaultsAndWindowedSize) {
    const VX_App_Options none = parse({});
    EXPECT_TRUE(none.fullscreen);
    EXPECT_EQ(none.width, 0);  // fullscreen: the device layer chooses
    EXPECT_EQ(none.height, 0);
    EXPECT_FLOAT_EQ(none.ui_scale, 1.0f);

    // Leaving fullscreen without a size fills in 1280x720, while the fullscreen default keeps 0x0.
    const VX_App_Options windowed = parse({"--windowed"});
    EXPECT_FALSE(windowed.fullscreen);
    EXPECT_EQ(windowed.width, 1280);
    EXPECT_EQ(windowed.height, 720);

    const VX_App_Options sized = parse({"--windowed", "-size", "900x600"});
    EXPECT_EQ(sized.width, 900);
    EXPECT_EQ(sized.height, 600);
}

TEST(VxOptions, SizeValuesThatAreIgnored) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Both sides must be whole numbers of at least 1, joined by "x". 16384 is accepted and 20000
    // is not, so the upper limit lies between them.
    const Case cases[] = {{"800x", false}, {"x600", false}, {"20000x100", false}, {"0x100", false},
                          {"-5x100", false}, {"8a0x100", false}, {"800y600", false}, {"16384x1", true},
                          {"1x2", true}};
    for (const Case& c : cases) {
        // The starting values are markers: 7 * 100 + 9 = 709, so a rejected text that had already
        // written its width, such as "800x", would show up as a different sum.
        int32_t w = 7, h = 9;
        EXPECT_EQ(vx_parse_size(c.text, &w, &h), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(w * 100 + h, 709) << c.text;
        }
        // The value is consumed in every case: "--windowed" after it is
        // still a flag.
        const VX_App_Options o = parse({"-size", c.text, "--windowed"});
        EXPECT_FALSE(o.fullscreen) << c.text;
    }
}

TEST(VxOptions, UiScaleIsClampedAndANonNumberIsNotConsumed) {
    // The scale is held between 0.05 and 8.0, so 0 is raised, 20 is lowered and 1.5 passes
    // unchanged.
    EXPECT_FLOAT_EQ(parse({"-ui-scale", "0"}).ui_scale, 0.05f);
    EXPECT_FLOAT_EQ(parse({"-ui-scale", "20"}).ui_scale, 8.0f);
    EXPECT_FLOAT_EQ(parse({"-ui-scale", "1.5"}).ui_scale, 1.5f);
    // "--windowed" is not a number, so the scale stays at its default and the word is then parsed
    // as a flag of its own.
    const VX_App_Options o = parse({"-ui-scale", "--windowed"});
    EXPECT_FLOAT_EQ(o.ui_scale, 1.0f);
    EXPECT_FALSE(o.fullscreen);
}

TEST(VxOptions, MarkupFileFromBareArgumentOrFlagLastWins) {
    EXPECT_EQ(parse({"a.vxui"}).ui_file, "a.vxui");
    // The flag accepts a name with any extension, while a bare argument needs the .vxui ending.
    // Whichever comes later replaces the earlier one.
    EXPECT_EQ(parse({"a.vxui", "-ui-file", "b.txt"}).ui_file, "b.txt");
    EXPECT_EQ(parse({"-ui-file", "b.txt", "c.vxui"}).ui_file, "c.vxui");
    // None of these counts as a markup file: the first has a different extension, the second only
    // contains ".vxui" without ending in it, and the third starts with a dash.
    EXPECT_EQ(parse({".vxu", "x.vxuix", "-z.vxui"}).ui_file, "");
    // A device-layer option's value is the layer's, never a markup file.
    EXPECT_EQ(parse({"-present", "mailbox.vxui"}).ui_file, "");
    // The 5 is consumed as the flag's value, and the argument after it is still seen as a bare
    // file.
    EXPECT_EQ(parse({"-run-for-frames", "5", "d.vxui"}).ui_file, "d.vxui");
    // "-run-for-frames" takes only a number, like the device layer.
    EXPECT_FALSE(parse({"-run-for-frames", "--windowed"}).fullscreen);
}

TEST(VxOptions, ValueFlagsAndTheirEqualsForms) {
    // Named values match without regard to case, and "cozy" is another word for the Comfortable
    // variant.
    VX_App_Options o = parse({"-screenshot", "shot", "-theme", "gruvbox", "-theme-variant", "COZY",
                              "-font-scheme", "Light", "-log-level", "Info", "-scheme-script", "s.scm"});
    EXPECT_TRUE(o.screenshot);
    EXPECT_EQ(o.screenshot_name, "shot");
    EXPECT_FALSE(o.screenshot_continue);
    EXPECT_EQ(o.theme, "gruvbox");
    EXPECT_EQ(o.theme_variant, VXUI_Theme_Variant::Comfortable);
    EXPECT_TRUE(o.font_scheme_light);
    EXPECT_EQ(o.log_level, 2);
    EXPECT_EQ(o.scheme_script, "s.scm");

    // One or two dashes work alike with "=". The parse starts again from defaults, so nothing from
    // the first call carries over: the unknown level "loud" leaves 0, not the earlier 2.
    o = parse({"--screenshot-and-continue=later", "--theme=swiss", "-theme-variant=dense", "-grid-model=",
               "--font-scheme=full", "-log-level", "loud"});
    EXPECT_TRUE(o.screenshot);
    // This flag sets screenshot as well as screenshot_continue, whereas plain -screenshot leaves
    // the latter false.
    EXPECT_TRUE(o.screenshot_continue);
    EXPECT_EQ(o.screenshot_name, "later");
    EXPECT_EQ(o.theme, "swiss");
    EXPECT_EQ(o.theme_variant, VXUI_Theme_Variant::Compact);
    EXPECT_FALSE(o.font_scheme_light);
    EXPECT_EQ(o.log_level, 0);  // an unknown level keeps the level

    // Empty values are ignored by these forms; a bad variant keeps the old.
    o = parse({"-screenshot=", "-theme=", "-theme-variant", "wide"});
    // An empty name does not even switch the screenshot on.
    EXPECT_FALSE(o.screenshot);
    EXPECT_EQ(o.theme, "");
    EXPECT_EQ(o.theme_variant, VXUI_Theme_Variant::Regular);
    // A value flag that is the last argument does nothing.
    EXPECT_EQ(parse({"-theme"}).theme, "");
}

TEST(VxOptions, TraceGeometryPaths) {
    struct Case {
        std::vector<std::string_view> args;
        const char* path;
    };
    // A value that ends in .json or .jsonl, or contains a backslash, is used as the path
    // unchanged. Any other name is wrapped, so "run1" becomes captures/geometry-run1.jsonl and
    // "a.jso" is wrapped too. With no value, or when another flag follows, the default name
    // "trace" is used.
    const Case cases[] = {
        {{"-trace-geometry"}, "captures/geometry-trace.jsonl"},
        {{"-trace-geometry", "-theme", "swiss"}, "captures/geometry-trace.jsonl"},
        {{"-trace-geometry", "run1"}, "captures/geometry-run1.jsonl"},
        {{"-trace-geometry=out/t.jsonl"}, "out/t.jsonl"},
        {{"--trace-geometry=a.json"}, "a.json"},
        {{"-trace-geometry", "a.jso"}, "captures/geometry-a.jso.jsonl"},
        {{"-trace-geometry", ".json"}, ".json"},
        {{"-trace-geometry", "x\\y"}, "x\\y"},
    };
    for (const Case& c : cases) {
        const VX_App_Options o = parse(c.args);
        EXPECT_TRUE(o.trace_geometry);
        EXPECT_EQ(o.trace_geometry_path, c.path) << c.args.size();
    }
    // "-theme" after the flag stays a flag.
    EXPECT_EQ(parse({"-trace-geometry", "-theme", "swiss"}).theme, "swiss");
}

TEST(VxOptions, AsciiEqualFold) {
    EXPECT_TRUE(ascii_equal_fold("DeBuG", "debug"));
    EXPECT_FALSE(ascii_equal_fold("debug", "debugx"));
    // The last bytes, 0x89 and 0xA9, differ only by 0x20, just as upper and lower case ASCII
    // letters do, so folding by that bit alone would wrongly call them equal.
    EXPECT_FALSE(ascii_equal_fold("d\xc3\x89", "d\xc3\xa9"));  // only ASCII letters fold
}

TEST(VxPrescan, ModesThatNeverOpenAWindow) {
    testing::internal::CaptureStdout();
    // The result is the exit code for a run that ends here. Ordinary flags are passed over and the
    // first mode found wins: the themes are listed and the later -h prints nothing.
    EXPECT_EQ(vx_prescan({"--windowed", "-list-themes", "-h"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "flexoki-light\ngruvbox-dark\ngruvbox-light\nswiss\n");

    testing::internal::CaptureStderr();
    // The subcommand is recognised even after another argument. It reports on stderr, while the
    // unknown fuzz component below reports on stdout; both give exit code 1.
    EXPECT_EQ(vx_prescan({"a.vxui", "pkg", "install"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Package manager subcommand has been removed.\nUse the updater for package management.\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(vx_prescan({"-fuzz", "nope"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown component: nope\nAvailable components: time_wheel, diff, chez\n");

    // -1 means that no early mode was found and the program should go on to start normally.
    EXPECT_EQ(vx_prescan({"--windowed", "-size", "10x10", "x.vxui"}), -1);
}

TEST(VxPrescan, HelpTextSaysTheZoomLimitOfTheKeys) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(vx_prescan({"--help"}), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this checks the prefix of the help
    // text.
    EXPECT_EQ(help.rfind("Halcyra - ", 0), 0u);
    // This 20.0 limit belongs to the zoom keys and is separate from the 8.0 cap on the -ui-scale
    // option.
    EXPECT_NE(help.find("Increase UI scale by 0.1 (max: 20.0)\n"), std::string::npos);
    // The newlines on both sides make the example match as a complete line, including its
    // two-space indent.
    EXPECT_NE(help.find("\n  vx -trace-sync -present mailbox -run-for-frames 60\n"), std::string::npos);
}

}  // namespace
