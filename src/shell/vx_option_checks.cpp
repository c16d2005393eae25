// Checks of the command line's values and files: see the header.
#include "vx_option_checks.h"

#include "vx_options.h"
#include "vxui_theme.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accepted spellings, in the order the message lists them.
constexpr std::string_view THEME_ALIASES[] = {"flexoki", "gruvbox"};
// Used only for the message. Whether a variant is accepted is decided by parse_theme_variant, so a
// spelling added there has to be added here by hand.
constexpr std::string_view VARIANT_NAMES[] = {"regular", "compact", "dense", "comfortable", "cozy"};
constexpr std::string_view FONT_SCHEME_NAMES[] = {"full", "light"};

struct Option_Words {
    const char* flag;
    const char* kept;  // what applies instead of an unknown value
};

Option_Words words_of(Checked_Option option) {
    switch (option) {
        case Checked_Option::Theme: return {"-theme", "swiss is used"};
        case Checked_Option::Theme_Variant: return {"-theme-variant", "the variant stays as it was"};
        case Checked_Option::Font_Scheme: return {"-font-scheme", "the font set stays as it was"};
    }
    // Reached only by a value outside the enumeration; both strings stay non-null because the
    // message appends them unchecked.
    return {"?", "?"};
}

// Takes the array by reference so that its length is deduced. The separator depends on what `out`
// already holds, so a second call continues the same list, as the theme names and their aliases
// do.
template <size_t N>
void append_names(std::string* out, const std::string_view (&names)[N]) {
    for (std::string_view n : names) {
        if (!out->empty()) *out += ", ";
        *out += n;
    }
}

std::string valid_values(Checked_Option option) {
    std::string out;
    switch (option) {
        case Checked_Option::Theme:
            append_names(&out, VXUI_THEME_LIST);
            append_names(&out, THEME_ALIASES);
            break;
        case Checked_Option::Theme_Variant: append_names(&out, VARIANT_NAMES); break;
        case Checked_Option::Font_Scheme: append_names(&out, FONT_SCHEME_NAMES); break;
    }
    return out;
}

}  // namespace

// Theme names must match letter for letter, while font sets ignore case, so "LIGHT" is a known
// font set.
bool option_value_known(Checked_Option option, std::string_view value) {
    switch (option) {
        case Checked_Option::Theme:
            for (std::string_view n : VXUI_THEME_LIST)
                if (value == n) return true;
            for (std::string_view n : THEME_ALIASES)
                if (value == n) return true;
            return false;
        case Checked_Option::Theme_Variant: {
            // Only receives the parsed variant; the answer is whether parsing succeeded.
            VXUI_Theme_Variant v;
            return parse_theme_variant(value, &v);
        }
        case Checked_Option::Font_Scheme:
            for (std::string_view n : FONT_SCHEME_NAMES)
                if (ascii_equal_fold(value, n)) return true;
            return false;
    }
    return false;
}

void option_value_check(Checked_Option option, std::string_view value, std::vector<Unknown_Option_Value>* out) {
    // An empty value selects nothing and changes nothing: there is nothing to name.
    if (!value.empty() && !option_value_known(option, value)) out->push_back({option, std::string(value)});
}

// For program "vx", the font scheme option and the value "bold" the line reads: vx: unknown
// -font-scheme value "bold", the font set stays as it was; valid values: full, light.
std::string unknown_option_value_message(std::string_view program, const Unknown_Option_Value& unknown) {
    const Option_Words w = words_of(unknown.option);
    std::string line(program);
    line += ": unknown ";
    line += w.flag;
    line += " value \"";
    line += unknown.value;
    line += "\", ";
    line += w.kept;
    line += "; valid values: ";
    line += valid_values(unknown.option);
    return line;
}

void report_unknown_option_values(std::string_view program, const std::vector<Unknown_Option_Value>& unknown) {
    for (const Unknown_Option_Value& u : unknown)
        std::fprintf(stderr, "%s\n", unknown_option_value_message(program, u).c_str());
}

// The checks run from the cheapest to the real one, and `reason` is written only on failure.
bool file_can_be_read(const std::string& path, std::string* reason) {
    struct stat st {};
    if (path.empty()) {
        *reason = "no file named";
        return false;
    }
    if (::stat(path.c_str(), &st) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // A folder has to be refused here, because opening one read-only succeeds on POSIX systems.
    if (S_ISDIR(st.st_mode)) {
        *reason = "is a folder";
        return false;
    }
    // stat needs no read permission on the file itself, so only an actual open shows that it can
    // be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

// "/usr/bin/vx" gives "vx", and a name without a slash is returned whole. The result is a view
// into argv0 or `fallback`, so that text has to outlive it.
std::string_view program_name_of(const char* argv0, std::string_view fallback) {
    if (argv0 == nullptr || *argv0 == '\0') return fallback;
    std::string_view name(argv0);
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}
