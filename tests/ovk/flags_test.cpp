/*
 * Checks how renderer settings are put together from defaults, a vx.env file, environment
 * variables and command-line arguments, and what is logged on the way. Most rules sit in one
 * table: run_case turns a row into Flag_Sources and parses them, then the row's check looks at the
 * flags and its messages are compared with the captured log. Separate tests cover the exit on a
 * bad GPU type, refused files, integer literals and the usage text. Tests that change the global
 * renderer_flags save it first and put it back.
 */
#include "flags.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ovk;

namespace {

// A private folder for the configuration file of one case.
class Temp_Dir {
public:
    Temp_Dir() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/ovk-flags-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Temp_Dir() {
        // rmdir removes only an empty folder, so the file goes first; when the case wrote none,
        // this fails without consequence.
        std::remove((path_ + "/vx.env").c_str());
        rmdir(path_.c_str());
    }
    std::string write_config(const std::string& text) {
        std::string file = path_ + "/vx.env";
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return file;
    }
    // Creates nothing, so the path names a missing file only while write_config has not been
    // called on this object.
    std::string missing_config() const { return path_ + "/vx.env"; }

private:
    std::string path_;
};

struct Flags_Case {
    const char* name;
    const char* file;  // null: no vx.env
    // A name left out reads as unset, while a name mapped to "" reads as set but empty; the parser
    // is given different inputs.
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::function<void(const Renderer_Flags&)> check;
    std::vector<std::string> messages;  // every Info-or-above line, in order
};

Renderer_Flags run_case(const Flags_Case& c, Log_Capture& log) {
    Temp_Dir dir;
    Flag_Sources sources;
    sources.config_path = c.file ? dir.write_config(c.file) : dir.missing_config();
    // Variables come from the row, not from the process. The pointer handed out points into the
    // row's own map, which outlives the parse.
    sources.get_env = [&c](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
    };
    sources.args = c.args;
    log.clear();
    return parse_flags_from(sources);
}

const std::vector<Flags_Case>& cases() {
    static const std::vector<Flags_Case> table = {
        {"nothing set gives the small profile",
         nullptr,
         {},
         {},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.profile, "small");
             EXPECT_EQ(f.present_mode, VK_PRESENT_MODE_FIFO_KHR);
             EXPECT_FALSE(f.present_mode_set);
             // With no profile named, the result is the small one, and these sizes are its fill;
             // vma_block_mb is left at 0.
             EXPECT_EQ(f.staging_ring_mb, 8);
             EXPECT_EQ(f.persistent_staging_mb, 8);
             EXPECT_EQ(f.persistent_frames, 2);
             EXPECT_EQ(f.vma_block_mb, 0);
             EXPECT_EQ(f.gpu_preference, GPU_Preference::Discrete);
             EXPECT_FALSE(f.gpu_preference_set);
             EXPECT_EQ(f.run_for_frames, -1);
             EXPECT_EQ(f.log_level, "");
             EXPECT_TRUE(is_small_profile(f.profile));
         },
         {}},
        {"file keys ignore case and spaces; the profile keeps the user's spelling",
         "  PROFILE = Dev\npresent=MAILBOX\n",
         {},
         {},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.profile, "Dev");
             EXPECT_EQ(f.present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
             EXPECT_TRUE(f.present_mode_set);
             // No source set a level, so this comes from the dev profile; an explicit level wins,
             // as a later row shows.
             EXPECT_EQ(f.log_level, "debug");
             EXPECT_EQ(f.staging_ring_mb, 0);  // only small and large fill sizes
         },
         {}},
        {"malformed file lines are skipped silently",
         "profile=perf=x\n   # comment=1\nlog_level=info\r\n#profile=large\nbogus=3\npresent=sometimes\n",
         {},
         {},
         [](const Renderer_Flags& f) {
             // The first line holds a second "=", so it is dropped whole instead of giving "perf";
             // the later profile line starts with "#" and is a comment.
             EXPECT_EQ(f.profile, "small");
             EXPECT_EQ(f.log_level, "info");
             // An unknown mode in the file is passed over without a message, whereas the same
             // mistake after -present logs an error.
             EXPECT_FALSE(f.present_mode_set);
         },
         {}},
        {"strict_memory needs the word true; the flag sets it",
         "strict_memory=1\n",
         {},
         {"--strict-memory"},
         [](const Renderer_Flags& f) { EXPECT_FALSE(f.strict_memory); },
         {}},
        {"strict_memory TRUE and the single-dash flag",
         "strict_memory=TRUE\n",
         {},
         {"-strict-memory"},
         [](const Renderer_Flags& f) { EXPECT_TRUE(f.strict_memory); },
         {}},
        {"size keys: hexadecimal accepted, bad values warned and ignored",
         "staging_ring_mb=0x10\nvx_persistent_frames=0\nvma_block_mb=12abc\npersistent_staging_mb=-3\n"
         "VX_VMA_BLOCK_MB=1_024\n",
         {},
         {},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.staging_ring_mb, 16);
             EXPECT_EQ(f.persistent_frames, 2);
             EXPECT_EQ(f.persistent_staging_mb, 8);
             // 12abc is refused, then the later line sets 1_024, read as 1024. In the file the VX_
             // prefix is optional, but the warnings use the prefixed name and follow the order of
             // the lines.
             EXPECT_EQ(f.vma_block_mb, 1024);
         },
         {"WARN Invalid VX_PERSISTENT_FRAMES value: 0 (expected positive integer)",
          "WARN Invalid VX_VMA_BLOCK_MB value: 12abc (expected positive integer)",
          "WARN Invalid VX_PERSISTENT_STAGING_MB value: -3 (expected positive integer)"}},
        {"the environment overrides the file; an empty variable changes nothing",
         "staging_ring_mb=16\npersistent_staging_mb=5\n",
         {{"VX_STAGING_RING_MB", "24"}, {"VX_PERSISTENT_STAGING_MB", ""}},
         {},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.staging_ring_mb, 24);
             EXPECT_EQ(f.persistent_staging_mb, 5);
         },
         {}},
        {"an invalid variable warns",
         nullptr,
         {{"VX_PERSISTENT_FRAMES", "abc"}},
         {},
         [](const Renderer_Flags& f) { EXPECT_EQ(f.persistent_frames, 2); },
         {"WARN Invalid VX_PERSISTENT_FRAMES value: abc (expected positive integer)"}},
        {"-quiet silences environment warnings and flag notices, not file warnings",
         "persistent_frames=x\n",
         {{"VX_PERSISTENT_FRAMES", "abc"}},
         {"-gpu", "discrete", "-offscreen", "--quiet"},
         [](const Renderer_Flags& f) {
             // --quiet is the last argument, yet it also silences the offscreen notice and the
             // environment's warning for abc. It therefore has to be found before those sources
             // are handled; the file's warning for x still appears.
             EXPECT_TRUE(f.quiet);
             EXPECT_TRUE(f.offscreen);
         },
         {"WARN Invalid VX_PERSISTENT_FRAMES value: x (expected positive integer)"}},
        {"sizes that would overflow or pass the ceiling are refused; large valid ones kept whole",
         "staging_ring_mb=4\nstaging_ring_mb=9223372036854775807\nvma_block_mb=4096\n",
         {{"VX_PERSISTENT_STAGING_MB", "99999999999999999999"}, {"VX_PERSISTENT_FRAMES", "65"}},
         {"-profile", "large"},
         [](const Renderer_Flags& f) {
             // The second value fits in 64 bits but exceeds the ceiling of 4096, so the earlier 4
             // stays. The large profile's 32 does not replace it either.
             EXPECT_EQ(f.staging_ring_mb, 4);
             EXPECT_EQ(f.vma_block_mb, 4096);
             // This value does not fit in 64 bits, so its warning names no ceiling, unlike the one
             // for 65. A refused value counts as unset, which lets the large profile fill in 32
             // here and 3 frames below.
             EXPECT_EQ(f.persistent_staging_mb, 32);
             EXPECT_EQ(f.persistent_frames, 3);
         },
         {"WARN Invalid VX_STAGING_RING_MB value: 9223372036854775807 (expected positive integer up to 4096)",
          "WARN Invalid VX_PERSISTENT_STAGING_MB value: 99999999999999999999 (expected positive integer)",
          "WARN Invalid VX_PERSISTENT_FRAMES value: 65 (expected positive integer up to 64)"}},
        {"the ceilings themselves are accepted",
         nullptr,
         {{"VX_PERSISTENT_FRAMES", "64"}, {"VX_STAGING_RING_MB", "4096"}},
         {},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.persistent_frames, 64);
             EXPECT_EQ(f.staging_ring_mb, 4096);
         },
         {}},
        {"large profile: the user's present mode wins",
         nullptr,
         {},
         {"-profile", "large", "-present", "immediate"},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.present_mode, VK_PRESENT_MODE_IMMEDIATE_KHR);
             EXPECT_TRUE(f.present_mode_set);
             EXPECT_EQ(f.staging_ring_mb, 32);
             EXPECT_EQ(f.persistent_staging_mb, 32);
             EXPECT_EQ(f.persistent_frames, 3);
         },
         {}},
        {"minimal profile keeps the file's log level; a repeated flag overrides",
         "log_level=warn\n",
         {},
         {"-profile", "perf", "--profile", "minimal"},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.profile, "minimal");
             EXPECT_EQ(f.log_level, "warn");
             EXPECT_EQ(f.present_mode, VK_PRESENT_MODE_FIFO_KHR);
             // Neither the file nor the arguments chose a mode, so the profile set this mark; it
             // does not prove a user's choice.
             EXPECT_TRUE(f.present_mode_set);
             EXPECT_EQ(f.staging_ring_mb, 0);
         },
         {}},
        {"flags override the file",
         "profile=large\nlog_level=info\npresent=fifo\n",
         {},
         {"-profile", "dev", "-log-level", "error", "-present", "MAILBOX"},
         [](const Renderer_Flags& f) {
             EXPECT_EQ(f.profile, "dev");
             EXPECT_EQ(f.log_level, "error");
             EXPECT_EQ(f.present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
         },
         {}},
        {"-run-for-frames with a word: error, and the word is a flag of its own",
         nullptr,
         {},
         {"-run-for-frames", "-trace-sync"},
         [](const Renderer_Flags& f) {
             // "-trace-sync" is not an integer, so the limit keeps its default. The rejected word
             // is not consumed: the parser meets it again as the next flag.
             EXPECT_EQ(f.run_for_frames, -1);
             EXPECT_TRUE(f.trace_sync);
         },
         {"ERROR Invalid value for -run-for-frames: -trace-sync"}},
        {"-run-for-frames accepts zero, negatives and base prefixes",
         nullptr,
         {},
         {"--run-for-frames", "0", "-run-for-frames", "-0x10"},
         [](const Renderer_Flags& f) { EXPECT_EQ(f.run_for_frames, -16); },
         {"INFO Will run for 0 frames", "INFO Will run for -16 frames"}},
        {"flags missing their value",
         nullptr,
         {},
         {"-gpu"},
         [](const Renderer_Flags& f) { EXPECT_FALSE(f.gpu_preference_set); },
         {"ERROR -gpu requires a value (software, integrated, discrete)"}},
        {"-present and -run-for-frames last, -profile last",
         nullptr,
         {},
         {"-present", "bogus", "-profile", "large", "-run-for-frames", "-present"},
         [](const Renderer_Flags& f) {
             // The final -present is first tried as a frame count, which gives the second error,
             // and then handled as a flag without a value, which gives the third.
             EXPECT_FALSE(f.present_mode_set);
             EXPECT_EQ(f.profile, "large");
         },
         {"ERROR Invalid present mode: bogus", "ERROR Invalid value for -run-for-frames: -present",
          "ERROR -present requires a value (immediate|mailbox|fifo)"}},
        {"gpu value in capitals counts; the flag name in capitals does not",
         nullptr,
         {},
         {"-GPU", "integrated", "--gpu", "SOFTWARE"},
         [](const Renderer_Flags& f) {
             // -GPU matches no flag, so "integrated" after it has no effect and leaves no notice;
             // only the --gpu pair counts.
             EXPECT_EQ(f.gpu_preference, GPU_Preference::Software);
             EXPECT_TRUE(f.gpu_preference_set);
         },
         {"INFO GPU preference set to software (lavapipe)"}},
        {"-log-mod items trimmed and case-blind; the other switches",
         nullptr,
         {},
         {"-log-mod", " Render , VXUI ,other, parquet", "-check-reflect-runtime", "--exclusive-fullscreen", "--sdl-poll",
          "-offscreen", "--check-reflect-runtime", "-gpu", "integrated"},
         [](const Renderer_Flags& f) {
             EXPECT_TRUE(f.log_vxui);
             EXPECT_TRUE(f.log_render);
             EXPECT_TRUE(f.log_parquet);
             // The modules were given with render first, but the text has a fixed order. "other"
             // matches none and is skipped without a message.
             EXPECT_EQ(log_module_list(f), "vxui,render,parquet");
             EXPECT_TRUE(f.check_reflect_runtime);
             EXPECT_TRUE(f.exclusive_fullscreen);
             EXPECT_TRUE(f.sdl_poll);
             EXPECT_TRUE(f.offscreen);
             EXPECT_EQ(f.gpu_preference, GPU_Preference::Integrated);
         },
         {"INFO Offscreen mode enabled (SDL video driver=offscreen)", "INFO GPU preference set to integrated"}},
    };
    return table;
}

TEST(RendererFlags, PrecedenceTable) {
    for (const Flags_Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Log_Capture log;
        Renderer_Flags f = run_case(c, log);
        c.check(f);
        EXPECT_EQ(log.lines, c.messages);
    }
}

TEST(RendererFlags, InvalidGpuValueEndsTheProcess) {
    // This style starts the child by running the test binary again instead of continuing straight
    // from a fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Flag_Sources sources;
    sources.config_path = "/nonexistent/vx.env";
    sources.args = {"-gpu", "quantum"};
    // The exit happens in a child process, so this one survives to run the second check. The text
    // is matched against the child's stderr.
    EXPECT_EXIT(parse_flags_from(sources), testing::ExitedWithCode(1), "Invalid GPU type: quantum");
    EXPECT_EXIT(parse_flags_from(sources), testing::ExitedWithCode(1),
                "Valid options: software, integrated, discrete");
}

// vx.env is read from the working folder, which may be anyone's: what lies
// under the name is checked before it is read, logged once when refused,
// and start-up goes on with the other sources.
TEST(RendererFlags, AConfigFileThatIsNotASmallRegularFileIsIgnored) {
    char pattern[] = "/tmp/ovk-hostile-env-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string fifo = dir + "/fifo.env", zero = dir + "/zero.env", large = dir + "/large.env";
    const std::string real = dir + "/real.env", link = dir + "/link.env";
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a parser
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end. The expected message speaks of the link, so the name
    // itself is examined before its target.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    {
        FILE* f = std::fopen(large.c_str(), "wb");
        const std::string line = "profile=large\n";
        // A line is 14 bytes and 65536 / 14 is 4681, so the loop writes 4682 lines, 65548 bytes:
        // just over the limit, and able to change the profile if read.
        for (size_t n = 0; n <= (64u << 10) / line.size(); ++n) std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
        f = std::fopen(real.c_str(), "wb");
        std::fputs("profile=large\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "WARN Ignoring " + fifo + ": not a regular file"},
        {zero, "WARN Ignoring " + zero + ": a symbolic link"},
        {link, "WARN Ignoring " + link + ": a symbolic link"},
        {large, "WARN Ignoring " + large + ": larger than 65536 bytes"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        Log_Capture log;
        Flag_Sources sources;
        sources.config_path = path;
        const Renderer_Flags f = parse_flags_from(sources);
        EXPECT_NE(f.profile, "large");
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.front(), message);
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), message), 1);
    }
    // Removing a link leaves its target, so real.env is listed on its own; the folder must be
    // empty before rmdir.
    for (const std::string& p : {fifo, zero, large, real, link}) std::remove(p.c_str());
    rmdir(dir.c_str());
}

TEST(RendererFlags, IntegerLiterals) {
    struct Literal {
        const char* text;
        bool valid;
        int64_t value;
    };
    // The prefixes 0b, 0o, 0d, 0z and 0x select base 2, 8, 10, 12 and 16, so 0o17 is 8 + 7 = 15
    // and 0z10 is 12. A bare leading zero leaves the number decimal. An underscore is refused at
    // either end or doubled. INT64_MIN passes although its digits without the sign exceed
    // INT64_MAX.
    const Literal table[] = {
        {"7", true, 7},
        {"+7", true, 7},
        {"-7", true, -7},
        {"0b101", true, 5},
        {"0o17", true, 15},
        {"0d12", true, 12},
        {"0z10", true, 12},
        {"0xFf", true, 255},
        {"1_000", true, 1000},
        {"012", true, 12},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"0x", false, 0},
        {"0b2", false, 0},
        {"12abc", false, 0},
        {" 5", false, 0},
        {"1__0", false, 0},
        {"_1", false, 0},
        {"1_", false, 0},
        {"0X10", false, 0},
    };
    for (const Literal& l : table) {
        SCOPED_TRACE(l.text);
        std::optional<int64_t> v = parse_integer_literal(l.text);
        // Fatal, so that *v is not read from an empty optional; the first mismatch leaves later
        // rows untried.
        ASSERT_EQ(v.has_value(), l.valid);
        if (l.valid) {
            EXPECT_EQ(*v, l.value);
        }
    }
}

TEST(RendererFlags, UsageListsEveryFlag) {
    Log_Capture log;
    print_usage();
    // Fatal, because index 12 is read below. Adding a usage line changes this count and may shift
    // that index.
    ASSERT_EQ(log.lines.size(), 15u);
    EXPECT_EQ(log.lines.front(), "INFO ovk/Renderer Flags:");
    EXPECT_EQ(log.lines[12], "INFO   -gpu TYPE            GPU preference: software, integrated, discrete");
    EXPECT_EQ(log.lines.back(),
              "INFO Config via env/vx.env: VX_STAGING_RING_MB, VX_PERSISTENT_STAGING_MB, VX_PERSISTENT_FRAMES, "
              "VX_VMA_BLOCK_MB");
}

TEST(RendererFlags, FrameLimitAndSmallProfile) {
    // The frame limit is read from the global flags, so the old value is kept for later tests.
    Renderer_Flags saved = renderer_flags;
    renderer_flags.run_for_frames = 3;
    EXPECT_FALSE(should_exit_after_frames(2));
    EXPECT_TRUE(should_exit_after_frames(3));
    renderer_flags.run_for_frames = 0;  // 0 and below mean no limit
    EXPECT_FALSE(should_exit_after_frames(100));
    renderer_flags = saved;

    // The whole name must match, in any case. An empty name is not small, although parsing without
    // a profile yields "small".
    EXPECT_TRUE(is_small_profile("SMALL"));
    EXPECT_FALSE(is_small_profile("smaller"));
    EXPECT_FALSE(is_small_profile(""));
}

}  // namespace

TEST(RendererFlags, ModuleListIsEmptyWithoutTraceFlags) {
    Renderer_Flags f;
    EXPECT_EQ(log_module_list(f), "");
    f.log_render = true;
    EXPECT_EQ(log_module_list(f), "render");
}

// A program's preference stands in for -present only while neither the
// arguments nor the configuration chose a mode; withdrawn, FIFO is back.
TEST(RendererFlags, ProgramPresentModePreference) {
    const Renderer_Flags saved = renderer_flags;
    // The preference is kept outside renderer_flags, so restoring the flags does not undo it; it
    // has to be withdrawn before the test ends.
    set_present_mode_preference(true, VK_PRESENT_MODE_MAILBOX_KHR);
    parse_flags();
    EXPECT_TRUE(renderer_flags.present_mode_set);
    EXPECT_EQ(renderer_flags.present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
    set_present_mode_preference(false, VK_PRESENT_MODE_MAILBOX_KHR);
    // The flags are worked out afresh, so the first parse's mode does not linger. With false, the
    // mode passed along has no effect.
    parse_flags();
    EXPECT_FALSE(renderer_flags.present_mode_set);
    EXPECT_EQ(renderer_flags.present_mode, VK_PRESENT_MODE_FIFO_KHR);
    renderer_flags = saved;
}
