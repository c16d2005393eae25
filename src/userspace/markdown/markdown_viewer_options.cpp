// The Markdown viewer's command line: see the header.
#include "markdown_viewer_options.h"

#include "userspace_options.h"
#include "vx_options.h"

#include <charconv>
#include <cmath>

namespace {

bool is_one_of(std::string_view arg, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (arg == n) return true;
    return false;
}

// The value after `prefix` ("--scroll=") when `arg` begins with it.
bool value_after(std::string_view arg, std::string_view prefix, std::string_view* value) {
    // For an argument shorter than the prefix, substr gives what there is and the comparison
    // fails. The output is then left untouched; a match may still yield an empty value, as
    // "--scroll=" does.
    if (arg.substr(0, prefix.size()) != prefix) return false;
    *value = arg.substr(prefix.size());
    return true;
}

// A whole decimal number; infinities and NaN are not positions or speeds.
bool parse_decimal(std::string_view text, float* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // std::from_chars refuses a leading "+", so it is stepped over. A "+" alone is kept and fails
    // to parse.
    const char* begin = text.data() + (text[0] == '+' && text.size() > 1 ? 1 : 0);
    float v = 0;
    const auto r = std::from_chars(begin, end, v, std::chars_format::general);
    // The parse must end at the last character, so "12px" is refused although 12 was read. The
    // output keeps its earlier value on failure, which the callers rely on when they pass an
    // option field directly.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool parse_integer(std::string_view text, int64_t* out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const char* begin = text.data() + (text[0] == '+' && text.size() > 1 ? 1 : 0);
    int64_t v = 0;
    const auto r = std::from_chars(begin, end, v, 10);
    // A number too large for 64 bits sets an error code and is refused; "12.5" is refused because
    // parsing stops at the point.
    if (r.ec != std::errc() || r.ptr != end) return false;
    *out = v;
    return true;
}

void error(Markdown_Viewer_Options* o, std::string_view message, std::string_view option) {
    o->messages.push_back("ERROR: " + std::string(message) + " " + std::string(option));
}

// The frame's own options (other than the geometry trace, read here too),
// in their separate and "=" forms; the frame reads them itself.
bool is_frame_option(std::string_view arg) {
    std::string_view name;
    // The longer prefix is tried first; otherwise "--theme" would leave "-theme", which is not in
    // the list.
    if (!value_after(arg, "--", &name) && !value_after(arg, "-", &name)) return false;
    const size_t eq = name.find('=');
    if (eq != std::string_view::npos) name = name.substr(0, eq);
    return is_one_of(name, {"screenshot", "screenshot-and-continue", "theme", "theme-variant", "scheme-script",
                            "font-scheme"});
}

void set_trace_geometry(Markdown_Viewer_Options* o, std::string_view name, bool named) {
    o->trace_geometry_requested = true;
    // Without a name the path stays as it was, empty unless an earlier argument set it.
    if (named) o->trace_geometry_path = trace_geometry_output_path(name);
}

}  // namespace

Markdown_Viewer_Options markdown_viewer_parse_options(const std::vector<std::string_view>& args) {
    Markdown_Viewer_Options o;
    const size_t n = args.size();
    // The branches go from exact names to general rules. Frame and device options are tested
    // before the last two branches, which would otherwise take them for unknown flags and their
    // values for the document.
    for (size_t i = 0; i < n; ++i) {
        const std::string_view a = args[i];
        const bool has_next = i + 1 < n;
        std::string_view value;
        if (is_one_of(a, {"--file", "--markdown", "-file", "-md"})) {
            // The next argument is taken whatever it looks like, so a path that begins with a dash
            // can be given this way.
            if (has_next)
                o.markdown_path = std::string(args[++i]);
            else
                error(&o, "markdown path missing after", a);
        } else if (a == "--scroll") {
            if (!has_next) {
                error(&o, "--scroll expects a value", a);
            } else if (parse_decimal(args[i + 1], &o.start_scroll)) {
                o.start_scroll_set = true;
                // Only a number that parsed is stepped over. After a refused value, the next
                // argument is read again in its own right: "--scroll notes.md" adds a message and
                // then opens notes.md.
                ++i;
            } else {
                error(&o, "--scroll expects a numeric pixel value", a);
            }
        } else if (value_after(a, "--scroll=", &value)) {
            if (parse_decimal(value, &o.start_scroll))
                o.start_scroll_set = true;
            else
                error(&o, "--scroll expects a numeric pixel value", a);
        } else if (a == "--auto-scroll") {
            o.auto_scroll = true;
        } else if (a == "--auto-scroll-speed") {
            // The next argument is consumed whether or not it parses; a refused one leaves the
            // speed as it was.
            if (has_next)
                parse_decimal(args[++i], &o.auto_scroll_speed);
            else
                error(&o, "auto-scroll speed missing after", a);
        } else if (value_after(a, "--auto-scroll-speed=", &value)) {
            parse_decimal(value, &o.auto_scroll_speed);
        } else if (a == "--trace-layout") {
            o.trace_layout = true;
            o.trace_layout_line = -1;
        } else if (a == "--trace-layout-line") {
            if (has_next && parse_integer(args[i + 1], &o.trace_layout_line)) {
                o.trace_layout = true;
                ++i;
            } else {
                error(&o, "--trace-layout-line expects a numeric line number", a);
            }
        } else if (value_after(a, "--trace-layout-line=", &value)) {
            if (parse_integer(value, &o.trace_layout_line))
                o.trace_layout = true;
            else
                error(&o, "--trace-layout-line expects a numeric line number", a);
        } else if (a == "-trace-geometry" || a == "--trace-geometry") {
            // The same rule as the frame's Not_An_Option: the next argument is the path unless it
            // begins with "-", and an empty one is taken too.
            const bool named = has_next && (args[i + 1].empty() || args[i + 1][0] != '-');
            set_trace_geometry(&o, named ? args[i + 1] : std::string_view(), named);
            if (named) ++i;
        } else if (value_after(a, "-trace-geometry=", &value) || value_after(a, "--trace-geometry=", &value)) {
            set_trace_geometry(&o, value, !value.empty());
        } else if (userspace_option_consumes_value(a, has_next ? std::string(args[i + 1]).c_str() : nullptr)) {
            // The frame's or the device layer's option: its value is not
            // the document.
            ++i;
        } else if (is_frame_option(a)) {
            // Read by the frame; a missing value is the frame's concern.
        } else if (!a.empty() && a[0] == '-') {
            o.messages.push_back("Warning: unknown flag '" + std::string(a) + "' ignored");
        } else {
            // The last document named wins, whether given bare or after --file.
            o.markdown_path = std::string(a);
        }
    }
    // Checked after the loop, so it judges the last speed given: 0 or -3 becomes 24. The scroll
    // step relies on a positive speed, since the direction is kept apart from it.
    if (!(o.auto_scroll_speed > 0)) o.auto_scroll_speed = 24.0f;
    return o;
}
