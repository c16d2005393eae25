// The frame programs' common options: see the header.
#include "userspace_options.h"

#include "flags.h"
#include "vx_options.h"

namespace {

using Apply = void (*)(Userspace_Common_Options* o, std::string_view value);

// The name is stored even when the check finds that it selects nothing. The variant and
// font-scheme setters differ: they keep the earlier setting when a value does not parse.
void set_theme(Userspace_Common_Options* o, std::string_view v) {
    o->theme_name = std::string(v);
    option_value_check(Checked_Option::Theme, v, &o->unknown_values);
}

void set_variant(Userspace_Common_Options* o, std::string_view v) {
    VXUI_Theme_Variant variant;
    if (parse_theme_variant(v, &variant)) o->theme_variant = variant;
    else option_value_check(Checked_Option::Theme_Variant, v, &o->unknown_values);
}

void set_screenshot(Userspace_Common_Options* o, std::string_view v) {
    o->screenshot_requested = true;
    o->screenshot_suffix = std::string(v);
}

void set_screenshot_continue(Userspace_Common_Options* o, std::string_view v) {
    set_screenshot(o, v);
    o->screenshot_continue = true;
}

// The value may be empty here, from a bare option or from "=" with nothing after it; it still
// requests the trace.
void set_trace(Userspace_Common_Options* o, std::string_view v) {
    o->trace_geometry_requested = true;
    o->trace_geometry_path = trace_geometry_output_path(v);
}

void set_scheme_script(Userspace_Common_Options* o, std::string_view v) { o->scheme_script = std::string(v); }

void set_font_scheme(Userspace_Common_Options* o, std::string_view v) {
    Font_Scheme_Mode mode;
    if (parse_font_scheme_mode(v, &mode)) o->font_scheme_mode = mode;
    else option_value_check(Checked_Option::Font_Scheme, v, &o->unknown_values);
}

enum class Separate_Value {
    Any,            // the next argument, whatever it is
    Not_An_Option,  // the next argument unless it begins with "-"
};

// One row per option, named without leading dashes. The separate form
// takes the next argument as its value when there is one; the "=" form
// ignores an empty value unless `empty_equals_applies`.
struct Common_Option {
    std::string_view name;
    Apply apply;
    Separate_Value separate;
    bool empty_equals_applies;
    // Rows with Separate_Value::Any need text here, because userspace_option_problems appends it
    // to a std::string, where a null pointer is undefined. A Not_An_Option row may leave it null,
    // since it is complete without a value.
    const char* expects;  // what the value is, for the message when it is missing
};

// Names are compared whole, so "screenshot" does not catch "screenshot-and-continue" and the order
// of the rows is free.
constexpr Common_Option COMMON_OPTIONS[] = {
    {"theme", set_theme, Separate_Value::Any, false, "a theme name"},
    {"theme-variant", set_variant, Separate_Value::Any, false, "regular, compact or comfortable"},
    {"screenshot", set_screenshot, Separate_Value::Any, false, "a capture name"},
    {"screenshot-and-continue", set_screenshot_continue, Separate_Value::Any, false, "a capture name"},
    {"trace-geometry", set_trace, Separate_Value::Not_An_Option, true, nullptr},
    {"scheme-script", set_scheme_script, Separate_Value::Any, false, "a script file"},
    {"font-scheme", set_font_scheme, Separate_Value::Any, false, "full or light"},
};

// The option name after one or two leading dashes, or empty.
std::string_view strip_dashes(std::string_view arg) {
    // Two dashes are tried first: in the reverse order "--theme" would become "-theme" and match
    // no row. A lone "-" or "--" gives an empty name.
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') return arg.substr(2);
    if (!arg.empty() && arg[0] == '-') return arg.substr(1);
    return {};
}

// Matches the whole argument, so "--theme=nord" finds nothing here and is left for find_equals.
const Common_Option* find_separate(std::string_view arg) {
    const std::string_view name = strip_dashes(arg);
    for (const Common_Option& row : COMMON_OPTIONS)
        if (!name.empty() && name == row.name) return &row;
    return nullptr;
}

// The row of an "=" form, with its value.
const Common_Option* find_equals(std::string_view arg, std::string_view* value) {
    const std::string_view body = strip_dashes(arg);
    // The first "=" splits the argument, so a value may hold more of them: "-theme=a=b" gives the
    // name "theme" and the value "a=b".
    const size_t eq = body.find('=');
    if (eq == std::string_view::npos) return nullptr;
    for (const Common_Option& row : COMMON_OPTIONS)
        if (body.substr(0, eq) == row.name) {
            *value = body.substr(eq + 1);
            return &row;
        }
    return nullptr;
}

bool separate_takes(const Common_Option& row, const char* next) {
    if (next == nullptr) return false;
    // An empty next argument counts as a value under either rule, because its first character is
    // the terminating zero and not a dash.
    return row.separate == Separate_Value::Any || next[0] != '-';
}

}  // namespace

// The output is written on failure too, so a caller that must keep its old setting parses into a
// local first, as set_font_scheme does.
bool parse_font_scheme_mode(std::string_view text, Font_Scheme_Mode* out) {
    if (ascii_equal_fold(text, "full")) {
        *out = Font_Scheme_Mode::Full;
        return true;
    }
    if (ascii_equal_fold(text, "light")) {
        *out = Font_Scheme_Mode::Light;
        return true;
    }
    *out = Font_Scheme_Mode::Full;
    return false;
}

void userspace_apply_common_options(const std::vector<std::string_view>& args, Userspace_Common_Options* o) {
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string_view arg = args[i];
        if (const Common_Option* row = find_separate(arg)) {
            // A string_view need not end in a zero byte, and separate_takes reads next[0] even for
            // an empty argument, so it is given a terminated copy.
            const std::string next = i + 1 < n ? std::string(args[i + 1]) : std::string();
            if (separate_takes(*row, i + 1 < n ? next.c_str() : nullptr)) {
                row->apply(o, args[++i]);
            } else if (row->separate == Separate_Value::Not_An_Option) {
                // A Not_An_Option row applies even without a value. An Any row at the end of the
                // list changes nothing here and is reported by userspace_option_problems.
                row->apply(o, {});
            }
            continue;
        }
        std::string_view value;
        if (const Common_Option* row = find_equals(arg, &value))
            if (!value.empty() || row->empty_equals_applies) row->apply(o, value);
    }
}

bool userspace_option_consumes_value(std::string_view arg, const char* next) {
    if (const Common_Option* row = find_separate(arg)) return separate_takes(*row, next);
    return ovk::device_option_consumes_value(arg, next);
}

std::vector<std::string> userspace_option_problems(const std::vector<std::string_view>& args) {
    std::vector<std::string> problems;
    const size_t n = args.size();
    for (size_t i = 0; i < n; ++i) {
        const Common_Option* row = find_separate(args[i]);
        if (row == nullptr) continue;
        if (i + 1 < n) {
            // Steps over values just as userspace_apply_common_options does, so in "-theme
            // -screenshot" the second argument is the theme's value and raises no complaint.
            if (separate_takes(*row, std::string(args[i + 1]).c_str())) ++i;
        } else if (row->separate == Separate_Value::Any) {
            problems.push_back(std::string(args[i]) + " needs a value: " + row->expects);
        }
    }
    for (std::string& p : ovk::device_option_problems(args)) problems.push_back(std::move(p));
    return problems;
}
