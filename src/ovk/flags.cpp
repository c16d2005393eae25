/*
 * Builds the renderer's settings from four stages, run in a fixed order: config file, environment,
 * command line, then profile defaults. The first three overwrite what came before, while the
 * profile fills only what is still unset, so the order is the precedence. parse_flags gathers the
 * process's own inputs, stores the result in the global renderer_flags and passes the chosen log
 * modules on; parse_flags_from does the same work on given sources without touching globals. Two
 * tables, one for size settings and one for options with a value, keep the parser and the argument
 * checks in agreement.
 */
#include "flags.h"

#include "log.h"
#include "named_file.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ovk {

// Replaced as a whole by parse_flags; until then should_exit_after_frames sees the start values.
Renderer_Flags renderer_flags;

namespace {

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// Length of the Unicode white-space character at the start of `s`, or 0.
size_t white_space_prefix(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c0 = static_cast<unsigned char>(s[0]);
    // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return.
    if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D)) return 1;
    if (c0 == 0xC2 && s.size() >= 2) {
        unsigned char c1 = static_cast<unsigned char>(s[1]);
        if (c1 == 0x85 || c1 == 0xA0) return 2;  // U+0085, U+00A0
    }
    if (s.size() >= 3) {
        unsigned char c1 = static_cast<unsigned char>(s[1]), c2 = static_cast<unsigned char>(s[2]);
        if (c0 == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                 // U+1680
        if (c0 == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;                                                         // U+2000-200A, 2028, 2029, 202F
        if (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                 // U+205F
        if (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                 // U+3000
    }
    return 0;
}

// Tries the last 1, 2, then 3 bytes and accepts a length only if the prefix test consumes exactly
// that many. For a text ending in C2 A0, the lone A0 gives 0 at length 1, and the pair matches at
// length 2.
size_t white_space_suffix(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (white_space_prefix(s.substr(s.size() - n)) == n) return n;
    return 0;
}

// The result is a view into the caller's text, so it is valid only as long as that text is. Text
// made up of white space alone ends as an empty view.
std::string_view trim(std::string_view s) {
    while (size_t n = white_space_prefix(s)) s.remove_prefix(n);
    while (size_t n = white_space_suffix(s)) s.remove_suffix(n);
    return s;
}

// Reads to the end of the stream instead of asking for a size, because files under /proc report a
// size of 0. An empty file counts as success, and the output is untouched on failure.
bool read_whole_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    *out = text.str();
    return true;
}

// An unknown name returns false and leaves the mode as it was, so callers can pass a live setting
// directly.
bool parse_present_mode(std::string_view value, VkPresentModeKHR* mode) {
    if (equals_ignore_case(value, "immediate")) *mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    else if (equals_ignore_case(value, "mailbox")) *mode = VK_PRESENT_MODE_MAILBOX_KHR;
    else if (equals_ignore_case(value, "fifo")) *mode = VK_PRESENT_MODE_FIFO_KHR;
    else return false;
    return true;
}

// Ties the two spellings of a setting to the field it fills and its largest accepted value. The
// member pointer lets one loop write to whichever field a row names.
struct Size_Setting {
    const char* env_name;
    const char* file_key;
    int64_t Renderer_Flags::*field;
    int64_t ceiling;
};

// The file stage, the environment stage and the ceiling lookup all walk this table, so a new size
// setting needs a row here and a field in Renderer_Flags.
constexpr Size_Setting SIZE_SETTINGS[] = {
    {"VX_STAGING_RING_MB", "staging_ring_mb", &Renderer_Flags::staging_ring_mb, MAX_CONFIG_MB},
    {"VX_PERSISTENT_STAGING_MB", "persistent_staging_mb", &Renderer_Flags::persistent_staging_mb, MAX_CONFIG_MB},
    {"VX_PERSISTENT_FRAMES", "persistent_frames", &Renderer_Flags::persistent_frames, MAX_PERSISTENT_FRAMES},
    {"VX_VMA_BLOCK_MB", "vma_block_mb", &Renderer_Flags::vma_block_mb, MAX_CONFIG_MB},
};

// Matches the environment spelling exactly, which is the name both stages pass on even when the
// file used the short key. Other names get the general ceiling.
int64_t ceiling_for(const char* setting_name) {
    for (const Size_Setting& s : SIZE_SETTINGS)
        if (std::strcmp(s.env_name, setting_name) == 0) return s.ceiling;
    return MAX_CONFIG_MB;
}

// ---------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------

void apply_config_line(std::string_view line, Renderer_Flags& f) {
    // The mark counts only as the first character; a line with spaces before it goes on to the key
    // lookup.
    if (line.empty() || line[0] == '#') return;
    size_t eq = line.find('=');
    // A line needs exactly one equals sign: "present=fifo" is used, while "a=b=c" and a line
    // without one are dropped silently.
    if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos) return;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));

    if (equals_ignore_case(key, "profile")) {
        f.profile = std::string(value);
    } else if (equals_ignore_case(key, "present")) {
        // Only a recognised mode counts as a choice; otherwise the profile or the stored
        // preference may still decide.
        if (parse_present_mode(value, &f.present_mode)) f.present_mode_set = true;
    } else if (equals_ignore_case(key, "log_level")) {
        f.log_level = std::string(value);
    } else if (equals_ignore_case(key, "strict_memory")) {
        // Any value but "true" turns the setting off, including "1" and "yes".
        f.strict_memory = equals_ignore_case(value, "true");
    } else {
        for (const Size_Setting& s : SIZE_SETTINGS) {
            if (equals_ignore_case(key, s.file_key) || equals_ignore_case(key, s.env_name)) {
                // The quiet pre-scan has not run yet: file warnings always show.
                apply_config_int(s.env_name, value, &(f.*s.field));
                return;
            }
        }
    }
}

// The file lies in the working folder, which may be anyone's: a FIFO or a
// link to a device under its name must not stop or exhaust start-up.
constexpr uint64_t MAX_CONFIG_FILE_BYTES = uint64_t(64) << 10;

// A missing file is normal and passes without a message; any other read problem gives a warning,
// and start-up goes on without the file's settings.
void apply_config_file(const std::string& path, Renderer_Flags& f) {
    std::string text;
    const Named_File_Result read = named_file_read(path, MAX_CONFIG_FILE_BYTES, &text, Named_File_Links::Refuse);
    if (!read.ok()) {
        if (read.error != Named_File_Error::Not_Found)
            VX_LOG_WARN("Ignoring %s: %s", path.c_str(), named_file_reason(read, MAX_CONFIG_FILE_BYTES).c_str());
        return;
    }
    std::string_view rest = trim(text);
    while (true) {
        size_t nl = rest.find('\n');
        // On the last line nl is npos, and substr then takes everything that remains.
        std::string_view line = rest.substr(0, nl);
        // Accepts files with CRLF line ends, where the split at the line feed leaves the carriage
        // return behind.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        apply_config_line(line, f);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
}

// Covers only the size settings. An empty variable counts as unset, so it neither warns nor
// disturbs a value from the file.
void apply_environment(const Flag_Sources& sources, bool quiet, Renderer_Flags& f) {
    if (!sources.get_env) return;
    for (const Size_Setting& s : SIZE_SETTINGS) {
        const char* value = sources.get_env(s.env_name);
        if (value == nullptr || value[0] == '\0') continue;
        apply_config_int(s.env_name, value, &(f.*s.field), quiet);
    }
}

// Only switches traces on, and ignores unknown names. In "vxui, render" the trim drops the space,
// so both match; an empty list is one empty item and changes nothing.
void apply_log_mod_list(std::string_view list, Renderer_Flags& f) {
    while (true) {
        size_t comma = list.find(',');
        std::string_view item = trim(list.substr(0, comma));
        if (equals_ignore_case(item, "vxui")) f.log_vxui = true;
        else if (equals_ignore_case(item, "render")) f.log_render = true;
        else if (equals_ignore_case(item, "parquet")) f.log_parquet = true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// The name includes its single dash. For "-gpu", the argument "--gpu" has length 5, which is 4 +
// 1, and matches once its first dash is dropped. Options passed with false accept the single dash
// only.
bool is_flag(std::string_view arg, const char* name, bool double_dash_too = true) {
    if (arg == name) return true;
    return double_dash_too && arg.size() == std::strlen(name) + 1 && arg[0] == '-' && arg.substr(1) == name;
}

bool is_gpu_type(std::string_view v) {
    return equals_ignore_case(v, "software") || equals_ignore_case(v, "integrated") ||
           equals_ignore_case(v, "discrete");
}

bool is_present_mode(std::string_view v) {
    VkPresentModeKHR mode;
    return parse_present_mode(v, &mode);
}

bool is_log_level(std::string_view v) {
    for (const char* level : {"error", "warn", "info", "debug"})
        if (equals_ignore_case(v, level)) return true;
    return false;
}

// Zero is valid and means no limit. The sign is checked here because parse_integer_literal accepts
// negative numbers.
bool is_frame_count(std::string_view v) {
    const std::optional<int64_t> count = parse_integer_literal(v);
    return count.has_value() && *count >= 0;
}

// The integer_value field decides whether the next word is taken as a value at all, and valid
// decides whether that word is acceptable. The expects text is inserted into the messages of
// device_option_problems, so it has to read well after "takes" and "needs a value:".
struct Value_Option {
    const char* name;
    bool integer_value;
    const char* expects;
    bool (*valid)(std::string_view value);  // null: any value
};

constexpr Value_Option VALUE_OPTIONS[] = {
    {"-gpu", false, "software, integrated or discrete", is_gpu_type},
    {"-present", false, "immediate, mailbox or fifo", is_present_mode},
    {"-profile", false, "a profile name: dev, perf, minimal, small or large", nullptr},
    {"-log-level", false, "error, warn, info or debug", is_log_level},
    {"-log-mod", false, "a comma-separated list of module traces such as vxui,render", nullptr},
    {"-run-for-frames", true, "a whole number of loop iterations, 0 or more (0: no limit)", is_frame_count},
};

// Goes from left to right, so a repeated option ends with its last accepted value. Unknown
// arguments are passed over without a message. The quiet parameter hides only the informational
// lines; errors are still logged.
void apply_arguments(const std::vector<std::string>& args, bool quiet, Renderer_Flags& f) {
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& arg = args[i];
        // Decided before i moves, and by the same function callers can use to skip values, so both
        // agree on which words are values. A null pointer stands for the end of the list.
        const bool has_value = device_option_consumes_value(arg, i + 1 < n ? args[i + 1].c_str() : nullptr);
        if (is_flag(arg, "-gpu")) {
            if (!has_value) {
                VX_LOG_ERROR("-gpu requires a value (software, integrated, discrete)");
                continue;
            }
            const std::string& value = args[++i];
            if (equals_ignore_case(value, "software")) {
                f.gpu_preference = GPU_Preference::Software;
                if (!quiet) VX_LOG_INFO("GPU preference set to software (lavapipe)");
            } else if (equals_ignore_case(value, "integrated")) {
                f.gpu_preference = GPU_Preference::Integrated;
                if (!quiet) VX_LOG_INFO("GPU preference set to integrated");
            } else if (equals_ignore_case(value, "discrete")) {
                f.gpu_preference = GPU_Preference::Discrete;
                if (!quiet) VX_LOG_INFO("GPU preference set to discrete");
            } else {
                VX_LOG_ERROR("Invalid GPU type: %s", value.c_str());
                VX_LOG_ERROR("Valid options: software, integrated, discrete");
                // An unknown GPU type ends the program with status 1, whereas a bad present mode
                // is logged and the earlier setting kept.
                std::exit(1);
            }
            f.gpu_preference_set = true;
        } else if (is_flag(arg, "-present")) {
            if (!has_value) {
                VX_LOG_ERROR("-present requires a value (immediate|mailbox|fifo)");
                continue;
            }
            const std::string& value = args[++i];
            if (parse_present_mode(value, &f.present_mode)) f.present_mode_set = true;
            else VX_LOG_ERROR("Invalid present mode: %s", value.c_str());
        } else if (is_flag(arg, "-profile")) {
            if (has_value) f.profile = args[++i];
        } else if (is_flag(arg, "-log-level")) {
            if (has_value) f.log_level = args[++i];
        } else if (is_flag(arg, "-log-mod")) {
            if (has_value) apply_log_mod_list(args[++i], f);
        } else if (is_flag(arg, "-strict-memory", false)) {
            f.strict_memory = true;
        } else if (is_flag(arg, "-check-reflect-runtime", false)) {
            f.check_reflect_runtime = true;
        } else if (is_flag(arg, "-trace-sync")) {
            f.trace_sync = true;
        } else if (is_flag(arg, "-exclusive-fullscreen")) {
            f.exclusive_fullscreen = true;
        } else if (is_flag(arg, "-quiet")) {
            f.quiet = true;
        } else if (is_flag(arg, "-offscreen")) {
            f.offscreen = true;
            if (!quiet) VX_LOG_INFO("Offscreen mode enabled (SDL video driver=offscreen)");
        } else if (is_flag(arg, "-sdl-poll")) {
            f.sdl_poll = true;
        } else if (is_flag(arg, "-run-for-frames")) {
            // The end of the list is tested first, because the steps below read args[i + 1] for
            // the value and for the message.
            if (i + 1 >= n) {
                VX_LOG_ERROR("-run-for-frames requires a value");
                continue;
            }
            std::optional<int64_t> count = parse_integer_literal(args[i + 1]);
            if (!has_value || !count) {
                // Not consumed: the word may be a flag of its own.
                VX_LOG_ERROR("Invalid value for -run-for-frames: %s", args[i + 1].c_str());
                continue;
            }
            ++i;
            f.run_for_frames = *count;
            if (!quiet) VX_LOG_INFO("Will run for %lld frames", static_cast<long long>(*count));
        }
    }
}

// Must run last, since it takes an unset marker, an empty level or a size of 0 or less as room for
// a default. With "small" and a staging ring already set to 64, the ring stays 64 while an unset
// persistent size becomes 8 and an unset frame count 2. An unknown profile name fills in nothing.
void apply_profile_defaults(Renderer_Flags& f) {
    if (f.profile.empty()) f.profile = "small";
    const std::string& p = f.profile;
    auto interactive = [&f](VkPresentModeKHR mode, const char* level) {
        if (!f.present_mode_set) f.present_mode = mode;
        if (f.log_level.empty()) f.log_level = level;
        // Marks the mode as chosen, so parse_flags does not replace a profile's mode with the
        // stored preference. The "small" and "large" profiles do not come through here and leave
        // that open.
        f.present_mode_set = true;
    };
    auto sizes = [&f](int64_t mb, int64_t frames) {
        if (f.staging_ring_mb <= 0) f.staging_ring_mb = mb;
        if (f.persistent_staging_mb <= 0) f.persistent_staging_mb = mb;
        if (f.persistent_frames <= 0) f.persistent_frames = frames;
    };
    if (equals_ignore_case(p, "dev")) interactive(VK_PRESENT_MODE_MAILBOX_KHR, "debug");
    else if (equals_ignore_case(p, "perf")) interactive(VK_PRESENT_MODE_MAILBOX_KHR, "warn");
    else if (equals_ignore_case(p, "minimal")) interactive(VK_PRESENT_MODE_FIFO_KHR, "error");
    else if (equals_ignore_case(p, "small")) sizes(8, 2);
    else if (equals_ignore_case(p, "large")) sizes(32, 3);
}

// The kernel ends each argument with a zero byte, and the first is the program's name. The bytes
// of "app", "-gpu", "software" therefore give the list "-gpu", "software". Empty arguments are
// kept, and an unreadable file gives an empty list.
std::vector<std::string> process_arguments() {
    std::vector<std::string> args;
    std::string cmdline;
    if (!read_whole_file("/proc/self/cmdline", &cmdline)) return args;
    std::string_view rest = cmdline;
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find('\0');
        if (!first) args.emplace_back(rest.substr(0, end));
        first = false;
        // Covers a last argument without a closing zero byte, which has already been added above.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return args;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public procedures
// ---------------------------------------------------------------------------

std::optional<int64_t> parse_integer_literal(std::string_view s) {
    // Accepts an optional sign, an optional base prefix, then digits with single underscores
    // between them, such as "-0x1_F" for -31. Spaces or other characters anywhere give no value,
    // so callers trim first where they need to.
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (s.size() >= 2 && s[0] == '0') {
        switch (s[1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        // Zero marks the absence of a known prefix, and the text is then read as decimal: "010" is
        // ten. Prefix letters must be lower case; "0X10" fails later because x is no decimal
        // digit.
        default: base = 0; break;
        }
        if (base != 0) s.remove_prefix(2);
        else base = 10;
    }
    // Magnitudes up to 2^63 so that the most negative value is reachable.
    const uint64_t limit = negative ? (uint64_t{1} << 63) : static_cast<uint64_t>(INT64_MAX);
    uint64_t value = 0;
    bool any_digit = false;
    bool after_digit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = lower_ascii(s[i]);
        if (c == '_') {
            // Only a separator between two digits.
            if (!after_digit || i + 1 >= s.size() || s[i + 1] == '_') return std::nullopt;
            continue;
        }
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') d = static_cast<unsigned>(c - 'a' + 10);
        else return std::nullopt;
        if (d >= base) return std::nullopt;
        // Tests before multiplying, so the product cannot wrap. With the positive limit
        // 9223372036854775807 and value 922337203685477580, a next digit of 7 passes, while 8
        // lowers the quotient by one and is refused.
        if (value > (limit - d) / base) return std::nullopt;
        value = value * base + d;
        any_digit = true;
        after_digit = true;
    }
    // Catches an empty text, a lone sign and a bare prefix such as "0x".
    if (!any_digit) return std::nullopt;
    // The magnitude 2^63 does not fit in int64_t, so it cannot be converted first and negated
    // afterwards.
    if (negative) return value == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

// The target changes only for a value from 1 up to the setting's ceiling. A refused environment
// value therefore leaves the one from the file in place.
void apply_config_int(const char* setting_name, std::string_view value, int64_t* target, bool quiet) {
    std::optional<int64_t> parsed = parse_integer_literal(value);
    // A view need not end in a zero byte, which %s requires, so the messages use a copy.
    std::string raw(value);
    if (!parsed || *parsed < 1) {
        if (!quiet) VX_LOG_WARN("Invalid %s value: %s (expected positive integer)", setting_name, raw.c_str());
        return;
    }
    int64_t ceiling = ceiling_for(setting_name);
    if (*parsed > ceiling) {
        if (!quiet)
            VX_LOG_WARN("Invalid %s value: %s (expected positive integer up to %lld)", setting_name, raw.c_str(),
                        static_cast<long long>(ceiling));
        return;
    }
    *target = *parsed;
}

// Depends only on the given sources, apart from logging and the exit on an unknown GPU type.
Renderer_Flags parse_flags_from(const Flag_Sources& sources) {
    Renderer_Flags f;  // start values: FIFO, no frame limit, Discrete
    apply_config_file(sources.config_path, f);
    // The arguments are scanned ahead of their own stage because the environment stage, which runs
    // earlier, must already know whether to keep its warnings back.
    bool quiet = false;
    for (const std::string& a : sources.args)
        if (a == "-quiet" || a == "--quiet") quiet = true;
    apply_environment(sources, quiet, f);
    apply_arguments(sources.args, quiet, f);
    apply_profile_defaults(f);
    return f;
}

namespace {
bool g_present_preference_set = false;
VkPresentModeKHR g_present_preference = VK_PRESENT_MODE_FIFO_KHR;
}  // namespace

// Takes effect at the next parse_flags call; settings already parsed do not change. The mode is
// ignored while set is false.
void set_present_mode_preference(bool set, VkPresentModeKHR mode) {
    g_present_preference_set = set;
    g_present_preference = mode;
}

void parse_flags() {
    Flag_Sources sources;
    sources.get_env = [](const char* name) -> const char* { return std::getenv(name); };
    sources.args = process_arguments();
    renderer_flags = parse_flags_from(sources);
    // Runs after all stages, so the preference yields to a mode from the file, the command line or
    // a profile that names one.
    if (!renderer_flags.present_mode_set && g_present_preference_set) {
        renderer_flags.present_mode = g_present_preference;
        renderer_flags.present_mode_set = true;
    }
    log_set_modules(log_module_list(renderer_flags));
}

// Uses the same names that apply_log_mod_list accepts. Each name brings its own comma, and the
// last one is dropped: "vxui,render," becomes "vxui,render".
std::string log_module_list(const Renderer_Flags& f) {
    std::string list;
    if (f.log_vxui) list += "vxui,";
    if (f.log_render) list += "render,";
    if (f.log_parquet) list += "parquet,";
    if (!list.empty()) list.pop_back();
    return list;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<const char*>& usage_lines() {
    static const std::vector<const char*> LINES = {
        "ovk/Renderer Flags:",
        "  -present MODE        Present mode: immediate, mailbox, fifo",
        "  -profile NAME        Preset: dev | perf | minimal | small | large",
        "  -log-level LEVEL     error | warn | info | debug",
        "  -log-mod LIST        Module traces: e.g. vxui,render",
        "  -strict-memory       Strict non-coherent memory checks",
        "  -check-reflect-runtime  Light runtime reflection sanity",
        "  -trace-sync          Trace slow waits/submits/presents",
        "  -quiet               Suppress all logs except fatal",
        "  -exclusive-fullscreen  Request exclusive fullscreen mode (set a display mode)",
        "  -offscreen           Force SDL offscreen video driver (headless)",
        "  -run-for-frames N    Run for N frames then exit",
        "  -gpu TYPE            GPU preference: software, integrated, discrete",
        "Config via vx.env: profile, log_level, present, strict_memory",
        "Config via env/vx.env: VX_STAGING_RING_MB, VX_PERSISTENT_STAGING_MB, VX_PERSISTENT_FRAMES, VX_VMA_BLOCK_MB",
    };
    return LINES;
}

void print_usage() {
    for (const char* line : usage_lines()) VX_LOG_INFO("%s", line);
}

// An option that takes text claims whatever word follows. One that takes an integer claims it only
// if it parses: in "-run-for-frames -quiet" the second word stays a flag, while "-5" is claimed as
// a number.
bool device_option_consumes_value(std::string_view arg, const char* next) {
    for (const Value_Option& o : VALUE_OPTIONS) {
        if (!is_flag(arg, o.name)) continue;
        if (next == nullptr) return false;
        return !o.integer_value || parse_integer_literal(next).has_value();
    }
    return false;
}

// Checks without applying anything, and collects all problems instead of stopping at the first. A
// good value is skipped, but a refused one is looked at again as an option: "-gpu -present fifo"
// reports -gpu and then accepts the present mode.
std::vector<std::string> device_option_problems(const std::vector<std::string_view>& args) {
    std::vector<std::string> problems;
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        for (const Value_Option& e : VALUE_OPTIONS) {
            if (!is_flag(args[i], e.name)) continue;
            const std::string flag(args[i]);
            if (i + 1 >= n) {
                problems.push_back(flag + " needs a value: " + e.expects);
            } else if (e.valid && !e.valid(args[i + 1])) {
                problems.push_back(flag + " takes " + e.expects + ", not \"" + std::string(args[i + 1]) + "\"");
            } else {
                ++i;
            }
            break;
        }
    }
    return problems;
}

// Recognises the option word alone, not its value. The last two names are compared exactly because
// apply_arguments takes them with a single dash only.
bool is_device_option(std::string_view arg) {
    for (const Value_Option& o : VALUE_OPTIONS)
        if (is_flag(arg, o.name)) return true;
    for (const char* name : {"-trace-sync", "-exclusive-fullscreen", "-quiet", "-offscreen", "-sdl-poll"})
        if (is_flag(arg, name)) return true;
    return arg == "-strict-memory" || arg == "-check-reflect-runtime";
}

bool is_small_profile(std::string_view profile) { return equals_ignore_case(profile, "small"); }

// A limit below 1 never ends the run. With a limit of 3, a count of 2 continues and a count of 3
// or more exits.
bool should_exit_after_frames(int64_t frame_count) {
    return renderer_flags.run_for_frames >= 1 && frame_count >= renderer_flags.run_for_frames;
}

}  // namespace ovk
