// The flag table of the development program: see vx_options.h.
#include "vx_options.h"

#include "flags.h"

#include <charconv>
#include <cstring>

// Turns the command line into VX_App_Options and, in a separate pass, into a list of complaints
// about it. vx_parse_options tries each argument against the flag table, a few special cases, the
// device layer and the "=" prefixes, and last as a bare markup path. The handlers write the
// options, and those for theme, variant and font set also record unknown words in unknown_values.
// vx_option_problems applies nothing and only judges. Both walk the arguments themselves, so an
// option that takes a value must be known to both, or one of them would read the value as an
// argument of its own.
bool ascii_equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

namespace {

// The whole text must be a number: "12a" stops at the "a" and fails, as do a leading space, a plus
// sign and a number too large for 64 bits. `*out` may have been written even when the result is
// false ("12a" leaves 12), so callers pass a local variable.
bool parse_int(std::string_view text, int64_t* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && p == end;
}

// Same whole-text rule as parse_int. from_chars ignores the locale, so the decimal separator is a
// point everywhere: "1.5" is read and "1,5" is refused.
bool parse_double(std::string_view text, double* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && p == end;
}

bool ends_with(std::string_view s, std::string_view tail) {
    // The length is compared first because the unsigned subtraction would wrap for a shorter text,
    // and substr throws when its start lies past the end.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// ---- Value handlers, shared by the two-argument and the "=" forms -------------

void set_screenshot(VX_App_Options* o, std::string_view name, bool keep_running) {
    // An empty name leaves the options alone, so a capture asked for earlier on the command line
    // stands.
    if (name.empty()) return;
    o->screenshot = true;
    o->screenshot_name = std::string(name);
    o->screenshot_continue = keep_running;
}

// The name is stored even when it is unknown, unlike the variant and font set below, which keep
// their earlier setting.
void set_theme(VX_App_Options* o, std::string_view name) {
    o->theme = name;
    option_value_check(Checked_Option::Theme, name, &o->unknown_values);
}

void set_theme_variant(VX_App_Options* o, std::string_view text) {
    // Parsed into a local so that an unknown word cannot disturb a variant chosen earlier on the
    // command line.
    VXUI_Theme_Variant v;
    if (parse_theme_variant(text, &v)) o->theme_variant = v;
    else option_value_check(Checked_Option::Theme_Variant, text, &o->unknown_values);
}

void set_font_scheme(VX_App_Options* o, std::string_view text) {
    if (ascii_equal_fold(text, "full")) o->font_scheme_light = false;
    else if (ascii_equal_fold(text, "light")) o->font_scheme_light = true;
    else option_value_check(Checked_Option::Font_Scheme, text, &o->unknown_values);
}

void set_log_level(VX_App_Options* o, std::string_view text) {
    // The position in this list is the level stored: error is 0, warn 1, info 2 and debug 3. A
    // word not listed leaves the level as it was.
    static const char* const names[] = {"error", "warn", "info", "debug"};
    for (uint8_t i = 0; i < 4; ++i)
        if (ascii_equal_fold(text, names[i])) o->log_level = i;
}

// An unknown word changes nothing and is not recorded in unknown_values.
void set_mac_vulkan(VX_App_Options* o, std::string_view text) {
    if (ascii_equal_fold(text, "moltenvk")) o->mac_vulkan_provider = 1;
    else if (ascii_equal_fold(text, "kosmickrisp")) o->mac_vulkan_provider = 2;
    else if (ascii_equal_fold(text, "auto")) o->mac_vulkan_provider = 0;
}

// An empty name still turns tracing on; trace_geometry_output_path then supplies the default file.
void set_trace_geometry(VX_App_Options* o, std::string_view name) {
    o->trace_geometry = true;
    o->trace_geometry_path = trace_geometry_output_path(name);
}

// Fits vx_parse_size to the table's test signature; the two numbers are thrown away, and the row's
// handler parses the text again.
bool size_valid(std::string_view v) {
    int32_t w = 0, h = 0;
    return vx_parse_size(v, &w, &h);
}

bool not_empty(std::string_view v) { return !v.empty(); }

// ---- The table ------------------------------------------------------------------

enum class Value { None, Required };

// A Required row needs both `apply` and `expects`: vx_parse_options calls the first and
// vx_option_problems appends the second, neither testing for null. A None row may leave `apply`
// null, which makes the flag known but without effect here.
struct Flag_Row {
    // At most four spellings; unused places are null and find_row skips them. Spellings in one row
    // share its effect, so unrelated flags can sit together when that effect is nothing.
    const char* names[4];
    Value value;
    // `v` is the value for Required rows (absent: the row does nothing).
    void (*apply)(VX_App_Options* o, std::string_view v);
    // Required rows: what the value is, for the message when it is missing
    // or refused; and the test a value must pass (null: any value).
    const char* expects = nullptr;
    // Consulted only by vx_option_problems. vx_parse_options calls `apply` whatever the value is,
    // so each handler has to cope with a bad one itself.
    bool (*valid)(std::string_view v) = nullptr;
};

// Rows with no effect here are read by the device layer or are left over
// from the help text; they are listed so that they are known.
const Flag_Row FLAG_ROWS[] = {
    {{"--help", "-h", "-parq-print", "--parq-print"}, Value::None, nullptr},
    {{"-parq-table", "--parq-table", "-sdl-poll", "--sdl-poll"}, Value::None, nullptr},
    {{"--debug-ui", "-debug-ui"}, Value::None, [](VX_App_Options* o, std::string_view) { o->debug_ui = true; }},
    {{"-text-bounding-box", "--text-bounding-box"}, Value::None,
     [](VX_App_Options* o, std::string_view) { o->text_bounding_box = true; }},
    {{"-quiet", "--quiet"}, Value::None, nullptr},
    {{"--windowed"}, Value::None, [](VX_App_Options* o, std::string_view) { o->fullscreen = false; }},
    {{"--fullscreen"}, Value::None, [](VX_App_Options* o, std::string_view) { o->fullscreen = true; }},
    {{"-trace-render", "--trace-render"}, Value::None,
     [](VX_App_Options* o, std::string_view) { o->trace_render = true; }},
    {{"-log-level", "--log-level"}, Value::Required, set_log_level, "error, warn, info or debug"},
    {{"-event-log"}, Value::Required, [](VX_App_Options* o, std::string_view v) { o->event_log_path = v; }, "a file to record the events into"},
    {{"-event-playback"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { o->event_playback_path = v; }, "an event log file to replay"},
    {{"-size", "--size", "-resolution"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { vx_parse_size(v, &o->width, &o->height); }, "WxH, both sides whole numbers from 1 to 16384", size_valid},
    {{"-ui-file"}, Value::Required, [](VX_App_Options* o, std::string_view v) { o->ui_file = v; }, "a markup file"},
    {{"-grid-model", "--grid-model"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { o->grid_model_file = v; }, "a Parquet file"},
    {{"-synthetic-grid", "--synthetic-grid"}, Value::None,
     [](VX_App_Options* o, std::string_view) { o->synthetic_grid = true; }},
    {{"-synthetic-text", "--synthetic-text"}, Value::None,
     [](VX_App_Options* o, std::string_view) { o->synthetic_text = true; }},
    {{"-remote", "--remote"}, Value::None, [](VX_App_Options* o, std::string_view) { o->remote = true; }},
    {{"-dump-gpu-state"}, Value::None, [](VX_App_Options* o, std::string_view) { o->dump_gpu_state = true; }},
    {{"-dump-full"}, Value::None, [](VX_App_Options* o, std::string_view) { o->dump_full = true; }},
    {{"-dump-dir"}, Value::Required, [](VX_App_Options* o, std::string_view v) { o->dump_dir = v; }, "a folder"},
    {{"-screenshot", "--screenshot"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, false); }, "a capture name", not_empty},
    {{"-screenshot-and-continue", "--screenshot-and-continue"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, true); }, "a capture name", not_empty},
    {{"-theme", "--theme"}, Value::Required, set_theme, "a theme name (vx -list-themes lists them)"},
    {{"-theme-variant", "--theme-variant"}, Value::Required, set_theme_variant, "regular, compact or comfortable"},
    {{"-offscreen", "--offscreen"}, Value::None, nullptr},
    {{"-mac-vulkan", "--mac-vulkan"}, Value::Required, set_mac_vulkan, "moltenvk, kosmickrisp or auto"},
    {{"-scheme-script", "--scheme-script"}, Value::Required,
     [](VX_App_Options* o, std::string_view v) { o->scheme_script = v; }, "a script file"},
    {{"-font-scheme", "--font-scheme"}, Value::Required, set_font_scheme, "full or light"},
};

// Compares the whole argument, so "-theme=x" does not match "-theme" here and is left for
// EQUALS_FORMS.
const Flag_Row* find_row(std::string_view arg) {
    for (const Flag_Row& row : FLAG_ROWS)
        for (const char* name : row.names)
            if (name && arg == name) return &row;
    return nullptr;
}

struct Equals_Form {
    // Includes the "=", which keeps "-theme=" from matching "-theme-variant=compact".
    const char* prefix;
    void (*apply)(VX_App_Options* o, std::string_view v);
};

// In the order they are tried; the screenshot, theme, variant, script and
// font-scheme forms ignore an empty value, the grid model keeps it.
const Equals_Form EQUALS_FORMS[] = {
    {"-grid-model=", [](VX_App_Options* o, std::string_view v) { o->grid_model_file = v; }},
    {"--grid-model=", [](VX_App_Options* o, std::string_view v) { o->grid_model_file = v; }},
    {"-screenshot=", [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, false); }},
    {"--screenshot=", [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, false); }},
    {"-screenshot-and-continue=", [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, true); }},
    {"--screenshot-and-continue=", [](VX_App_Options* o, std::string_view v) { set_screenshot(o, v, true); }},
    {"-trace-geometry=", set_trace_geometry},
    {"--trace-geometry=", set_trace_geometry},
    {"-theme=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_theme(o, v); }},
    {"--theme=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_theme(o, v); }},
    {"-theme-variant=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_theme_variant(o, v); }},
    {"--theme-variant=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_theme_variant(o, v); }},
    {"-scheme-script=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) o->scheme_script = v; }},
    {"--scheme-script=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) o->scheme_script = v; }},
    {"-font-scheme=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_font_scheme(o, v); }},
    {"--font-scheme=", [](VX_App_Options* o, std::string_view v) { if (!v.empty()) set_font_scheme(o, v); }},
};

}  // namespace

// "1280x720" splits at position 4 into 1280 and 720. Only a lower-case "x" separates, and "1x2x3"
// fails because "2x3" is not a number. `w` and `h` are written only on success, so a refused size
// leaves the earlier one in place.
bool vx_parse_size(std::string_view text, int32_t* w, int32_t* h) {
    const size_t x = text.find('x');
    // Refuses a text without a separator and one with a side missing, such as "x720" or "1280x".
    if (x == std::string_view::npos || x == 0 || x + 1 >= text.size()) return false;
    int64_t width = 0, height = 0;
    if (!parse_int(text.substr(0, x), &width) || !parse_int(text.substr(x + 1), &height)) return false;
    // Tested while the numbers are still 64 bits wide: after the narrowing, 4294967297 would have
    // become 1 and passed.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
    *w = static_cast<int32_t>(width);
    *h = static_cast<int32_t>(height);
    return true;
}

// "demo" becomes "captures/geometry-demo.jsonl", while "out/demo" and "demo.json" are taken as
// paths and returned unchanged.
std::string trace_geometry_output_path(std::string_view name) {
    if (name.empty()) return "captures/geometry-trace.jsonl";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return std::string(name);
    // Both endings need a test of their own, since a name ending in ".jsonl" does not end in
    // ".json".
    if ((name.size() > 4 && ends_with(name, ".json")) || (name.size() > 5 && ends_with(name, ".jsonl")))
        return std::string(name);
    return "captures/geometry-" + std::string(name) + ".jsonl";
}

// Arguments are applied from left to right, so the last of several settings for the same field
// wins.
VX_App_Options vx_parse_options(const std::vector<std::string_view>& args) {
    VX_App_Options o;
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string_view arg = args[i];
        const bool has_next = i + 1 < n;
        if (const Flag_Row* row = find_row(arg)) {
            if (row->value == Value::None) {
                if (row->apply) row->apply(&o, {});
            } else if (has_next) {
                // The next argument is taken whatever it looks like: "-theme -quiet" makes
                // "-quiet" the theme name. A Required flag at the very end is passed over.
                row->apply(&o, args[++i]);
            }
            continue;
        }
        if (arg == "-ui-scale") {
            double v = 0;
            // The next argument is consumed only if it is a number; otherwise the loop goes on to
            // read it as an argument in its own right.
            if (has_next && parse_double(args[i + 1], &v)) {
                ++i;
                auto f = static_cast<float>(v);
                // Limits the scale to between 0.05 and 8: 0.01 becomes 0.05, 1.5 stays and 20
                // becomes 8.
                o.ui_scale = f <= 0.05f ? 0.05f : (f > 8.0f ? 8.0f : f);
            }
            continue;
        }
        if (arg == "-trace-geometry" || arg == "--trace-geometry") {
            // The value is optional, so an argument starting with a dash is left to be read as the
            // next option. An empty argument is consumed and selects the default path; testing for
            // it first also keeps the [0] within bounds.
            if (has_next && (args[i + 1].empty() || args[i + 1][0] != '-')) set_trace_geometry(&o, args[++i]);
            else set_trace_geometry(&o, {});
            continue;
        }
        // The device layer's value options: their values are the layer's.
        if (ovk::device_option_consumes_value(arg, has_next ? std::string(args[i + 1]).c_str() : nullptr)) {
            // Skips the value so that it is not read again as an option or a markup file.
            ++i;
            continue;
        }
        bool matched = false;
        for (const Equals_Form& form : EQUALS_FORMS) {
            const size_t len = std::strlen(form.prefix);
            // substr shortens its result for an argument shorter than the prefix, so the
            // comparison simply fails and no length check is needed.
            if (arg.substr(0, len) == form.prefix) {
                form.apply(&o, arg.substr(len));
                matched = true;
                break;
            }
        }
        // Unknown options are passed over without a word here; vx_option_problems is what names
        // them.
        if (matched || arg.empty() || arg[0] == '-') continue;
        // A bare markup path sets the same field as -ui-file, so whichever comes later wins. Other
        // bare words are ignored.
        if (arg.size() >= 5 && ends_with(arg, ".vxui")) o.ui_file = arg;
    }
    // Decided after the loop because --fullscreen or --windowed may follow the size. In a window,
    // one missing side replaces both; in full screen the size stays as it is.
    if (!o.fullscreen && (o.width < 1 || o.height < 1)) {
        o.width = 1280;
        o.height = 720;
    }
    return o;
}

std::vector<std::string> vx_option_problems(const std::vector<std::string_view>& args) {
    std::vector<std::string> problems;
    // A size of "0x5" gives: -size takes WxH, both sides whole numbers from 1 to 16384, not "0x5".
    auto refused = [&problems](std::string_view flag, const char* expects, std::string_view value) {
        problems.push_back(std::string(flag) + " takes " + expects + ", not \"" + std::string(value) + "\"");
    };
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string_view arg = args[i];
        const bool has_next = i + 1 < n;
        // The device layer's options, -log-level among them, are judged by
        // the layer's own check.
        if (ovk::is_device_option(arg)) {
            if (ovk::device_option_consumes_value(arg, has_next ? std::string(args[i + 1]).c_str() : nullptr)) ++i;
            continue;
        }
        if (const Flag_Row* row = find_row(arg)) {
            if (row->value == Value::None) continue;
            if (!has_next) problems.push_back(std::string(arg) + " needs a value: " + row->expects);
            else if (row->valid && !row->valid(args[i + 1])) refused(arg, row->expects, args[i + 1]);
            // The value is skipped even when it was refused, or one starting with a dash would be
            // reported a second time as an unknown option. With no value left, the step merely
            // ends the loop.
            ++i;
            continue;
        }
        if (arg == "-ui-scale") {
            // Only whether the text is a number matters here; one outside the limits that
            // vx_parse_options applies is not reported.
            double v = 0;
            const char* expects = "a scale factor such as 1.5";
            if (!has_next) problems.push_back(std::string(arg) + " needs a value: " + expects);
            else if (!parse_double(args[i + 1], &v)) refused(arg, expects, args[i + 1]);
            ++i;
            continue;
        }
        if (arg == "-trace-geometry" || arg == "--trace-geometry") {
            // Consumes the optional value by the same test as vx_parse_options. There is nothing
            // to refuse, because every name yields a path.
            if (has_next && (args[i + 1].empty() || args[i + 1][0] != '-')) ++i;
            continue;
        }
        // The debug client reads its region's path itself.
        if (arg == "--debug-shm") {
            if (has_next) ++i;
            continue;
        }
        // An "=" form is recognized by its prefix alone and its value is not judged here, so
        // "-screenshot=" with nothing after it passes.
        bool known = false;
        for (const Equals_Form& form : EQUALS_FORMS)
            if (arg.substr(0, std::strlen(form.prefix)) == form.prefix) known = true;
        // Bare words are not reported, whether or not they name a markup file.
        if (known || arg.empty() || arg[0] != '-') continue;
        problems.push_back("unknown option " + std::string(arg) + " (vx --help lists the options)");
    }
    return problems;
}
