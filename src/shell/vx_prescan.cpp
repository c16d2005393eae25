// The pre-scan of the development program's arguments: modes that run
// instead of the window and end the program.
#include "vx_options.h"

#include "dev_benches.h"
#include "dev_components.h"
#include "log.h"
#include "filesystem_tree.h"
#include "vxui_project_root.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// False when the tree could not be built; the reason is on standard error.
bool bench_fs(const std::string& given) {
    // An empty argument falls back to the project root, and when no root is found either, the next
    // line uses the current directory.
    const std::string& root = given.empty() ? find_project_root() : given;
    const std::string path = root.empty() ? std::string(".") : root;
    // The lowered level lets the INFO lines below through. No return lies between here and the
    // restore at the end, so a failed build puts the caller's level back too.
    const Log_Level previous = log_min_level();
    log_set_min_level(Log_Level::Debug);
    VX_LOG_INFO("Benchmarking vxui_build_fs_tree with path: %s", path.c_str());
    FS_Tree first, second;
    int error = 0;
    // This first build is an untimed warm-up, so the measured one walks folders that have just
    // been read. Its tree is dropped before the clock starts, which keeps freeing it out of the
    // figure.
    if (vxui_build_fs_tree_parallel(path.c_str(), &first, &error)) {
        first = FS_Tree{};
        const auto start = std::chrono::steady_clock::now();
        const bool ok = vxui_build_fs_tree_parallel(path.c_str(), &second, &error);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ok) {
            VX_LOG_INFO("Parallel: Built tree in %.3fms. Total nodes: %zu. Root Size: %" PRId64, ms,
                        second.tree.nodes.size(), second.sizes.empty() ? int64_t(0) : second.sizes[0]);
            if (second.unreadable_folders > 0)
                VX_LOG_WARN("Folders that could not be read: %" PRId64, second.unreadable_folders);
        }
    }
    // Both builds write to the same error variable, so a failure in either one lands here. The
    // reason goes to the log and to standard error, and the function then returns false.
    if (error != 0) {
        VX_LOG_INFO("Parallel benchmark failed: %s", strerror(error));
        std::fprintf(stderr, "vx: -bench-fs cannot read %s: %s\n", path.c_str(), strerror(error));
    }
    log_set_min_level(previous);
    return error == 0;
}

// Whole-string, case-sensitive comparison: "-Help" does not match "-help".
bool is(std::string_view arg, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (arg == n) return true;
    return false;
}

}  // namespace

int vx_prescan(const std::vector<std::string_view>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool has_next = i + 1 < args.size();
        if (is(arg, {"-h", "-help", "--help"})) {
            vx_print_help(stdout);
            return 0;
        }
        // The argument after the mode word is handed over as the name, or an empty view when the
        // word comes last.
        if (const Dev_Mode_Word* mode = dev_mode_word_find(arg)) {
            const std::string_view name = has_next ? args[i + 1] : std::string_view();
            return run_dev_components(mode->title, name, dev_component_table(mode->mode));
        }
        if (is(arg, {"-parq-print", "--parq-print"})) {
            return parq_print_example();
        }
        if (is(arg, {"-list-themes", "--list-themes"})) {
            for (std::string_view name : VXUI_THEME_LIST) std::printf("%.*s\n", int(name.size()), name.data());
            return 0;
        }
        // The bare word counts as well as the dashed forms, and status 1 tells a calling script
        // that nothing was done.
        if (is(arg, {"pkg", "-pkg", "--pkg"})) {
            std::fputs("Package manager subcommand has been removed.\n", stderr);
            std::fputs("Use the updater for package management.\n", stderr);
            return 1;
        }
        // Whatever follows is taken as the path, even if it starts with a dash.
        if (arg == "-bench-fs") {
            return bench_fs(has_next ? std::string(args[i + 1]) : std::string()) ? 0 : 1;
        }
    }
    return -1;
}
