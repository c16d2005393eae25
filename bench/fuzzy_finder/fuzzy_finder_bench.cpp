// The filesystem tree and the fuzzy ranking against command-line peers on
// the same data, interleaved (see peer_ratio.h):
//  - the parallel tree of a generated 200,000-entry folder (400 folders of
//    500 files) against `fdfind --unrestricted` listing it and against
//    `find DIR -printf '%s\n'` (both with output to /dev/null; their process
//    start is part of their time, as it is of any use of them);
//  - the tree of folders 500 deep with 255-byte names (paths far past what
//    one path can name), one chain and sixteen side by side, each folder
//    with ten files, against `find DIR -printf '%s\n'`;
//  - ranking one query over 200,000 paths (the result model's requery:
//    scoring, the cut to the best 100 and their order) against
//    `fzf --filter` over the same list read from a file.
#include "bench_smoke.h"
#include "deep_tree.h"
#include "ff_grid_model.h"
#include "filesystem_tree.h"
#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path& tree_root() {
    static const fs::path root = fs::temp_directory_path() / ("ff_bench_tree_" + std::to_string(::getpid()));
    return root;
}

bool make_tree() {
    fs::remove_all(tree_root());
    for (int d = 0; d < bench_size(400, 4); ++d) {
        const fs::path dir = tree_root() / ("dir" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < 500; ++f) {
            const std::string p = (dir / ("file_" + std::to_string(f) + ".txt")).string();
            const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) return false;
            if (f % 3 == 0 && ::write(fd, "data\n", 5) != 5) {
                ::close(fd);
                return false;
            }
            ::close(fd);
        }
    }
    return true;
}

// Runs a command with its output discarded; milliseconds, negative on failure.
double run_ms(const std::vector<std::string>& argv, const char* input_file = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (input_file) posix_spawn_file_actions_addopen(&actions, 0, input_file, O_RDONLY, 0);
    int status = -1;
    pid_t pid = -1;
    bool ok = false;
    const double ms = peer_ratio_time_ms([&] {
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return;
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    posix_spawn_file_actions_destroy(&actions);
    return ok ? ms : -1;
}

double tree_ms_at(const std::string& root, int64_t* nodes) {
    FS_Tree t;
    int error = 0;
    bool ok = false;
    const double ms = peer_ratio_time_ms([&] { ok = vxui_build_fs_tree_parallel(root.c_str(), &t, &error); });
    *nodes = int64_t(t.tree.nodes.size());
    return ok && t.unreadable_folders == 0 ? ms : -1;
}

void tree_ratios() {
    if (!make_tree()) {
        std::printf("filesystem tree: the test folder could not be made\n");
        bench_note_failure();
        return;
    }
    const std::string dir = tree_root().string();
    int64_t nodes = 0;
    Peer_Ratio fd = peer_ratio_measure(
        9, [&] { return tree_ms_at(dir, &nodes); }, [&] { return run_ms({"fdfind", "--unrestricted", ".", dir}); });
    peer_ratio_print("filesystem tree, 200,400 entries", "fdfind --unrestricted", fd, 0.5,
                     std::to_string(nodes) + " folder nodes");
    Peer_Ratio find = peer_ratio_measure(
        9, [&] { return tree_ms_at(dir, &nodes); }, [&] { return run_ms({"find", dir, "-printf", "%s\\n"}); });
    peer_ratio_print("filesystem tree, 200,400 entries", "find -printf '%s\\n'", find, 0.25);
    fs::remove_all(tree_root());
}

void deep_tree_ratios() {
    for (const int chains : {1, bench_size(16, 1)}) {
        const std::string root = (fs::temp_directory_path() / ("ff_bench_deep_" + std::to_string(::getpid()))).string();
        Deep_Tree_Shape shape;
        shape.files_per_level = 10;
        shape.chains = chains;
        if (!deep_tree_make_fresh(root, shape)) {
            std::printf("deep folder tree: the test folder could not be made\n");
            deep_tree_remove(root);
            bench_note_failure();
            return;
        }
        int64_t nodes = 0;
        Peer_Ratio find = peer_ratio_measure(
            9, [&] { return tree_ms_at(root, &nodes); }, [&] { return run_ms({"find", root, "-printf", "%s\\n"}); });
        peer_ratio_print("filesystem tree, " + std::to_string(chains) + " chain(s) 500 folders deep, 255-byte names",
                         "find -printf '%s\\n'", find, 0.5, std::to_string(nodes) + " folder nodes");
        deep_tree_remove(root);
    }
}

void ranking_ratio() {
    std::mt19937 rng(11);
    const char* parts[] = {"src", "lib", "include", "tests", "docs", "core", "render", "widgets", "net", "util",
                           "parser", "model", "view", "data", "platform", "shell", "tools", "bench"};
    const char* exts[] = {".cpp", ".h", ".md", ".txt", ".json", ".py"};
    std::vector<std::string> paths;
    const int count = bench_size(200000, 2000);
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string p;
        const int depth = 1 + int(rng() % 4);
        for (int d = 0; d < depth; ++d) p.append(parts[rng() % std::size(parts)]).append("/");
        p.append(parts[rng() % std::size(parts)]).append("_").append(std::to_string(i)).append(exts[rng() % 6]);
        paths.push_back(std::move(p));
    }
    const std::string list = (fs::temp_directory_path() / ("ff_bench_paths_" + std::to_string(::getpid()))).string();
    {
        std::ofstream out(list);
        for (const std::string& p : paths) out << p << '\n';
    }
    fuzzy_finder::FF_State state;
    for (const std::string& p : paths) state.paths.emplace_back(p);
    state.spec.max_results = 100;
    FF_Grid_Context* ctx = ff_grid_create(&state);
    const std::string query = "wdgview";
    Peer_Ratio r = peer_ratio_measure(
        9,
        [&] {
            return peer_ratio_time_ms([&] {
                ff_grid_requery(ctx, query);
                benchmark::DoNotOptimize(ctx->zsc->selected_count);
            });
        },
        [&] { return run_ms({"fzf", "--filter", query}, list.c_str()); });
    int64_t matches = 0;
    for (int64_t i = 0; i < ctx->row_count; ++i) matches += ctx->score_data[i] > fuzzy_finder::kFuzzyNoMatch;
    peer_ratio_print("fuzzy ranking, 200,000 paths, query \"" + query + "\"", "fzf --filter", r, 1.0,
                     std::to_string(matches) + " matches, best 100 kept");
    ff_grid_destroy(ctx);
    fs::remove(list);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    tree_ratios();
    deep_tree_ratios();
    ranking_ratio();
    benchmark::Shutdown();
    return bench_exit_status();
}
