// Stand-in for the development program's entry until the windowed program
// is built: it runs the developer modes, which never open a window, and
// refuses everything else.
#include <cstdio>
#include <string_view>

#include "dev_benches.h"
#include "dev_components.h"

namespace {

// The words that decide a start-up without a window; the first one found in
// the arguments wins, so a word listed here but not built still takes
// precedence over a later developer mode.
const char* const k_prescan_words[] = {
    "-h",           "-help",        "--help", "-test",         "-fuzz",          "-bench", "-usage",
    "-parq-print",  "--parq-print", "-list-themes", "--list-themes", "pkg", "-pkg", "--pkg", "-bench-fs",
};

bool is_prescan_word(std::string_view arg) {
    for (const char* w : k_prescan_words)
        if (arg == w) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!is_prescan_word(argv[i])) continue;
        std::string_view word = argv[i];
        if (word == "-parq-print" || word == "--parq-print") {
            parq_print_example();
            return 0;
        }
        const Dev_Mode_Word* mode = dev_mode_word_find(argv[i]);
        if (!mode) break;
        std::string_view name = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
        return run_dev_components(mode->title, name, dev_component_table(mode->mode));
    }
    std::fprintf(stderr, "vx: the windowed program is not built yet; only -bench, -usage, -fuzz, -test and -parq-print run\n");
    return 1;
}
