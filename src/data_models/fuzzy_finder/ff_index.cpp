// The folder walk behind the fuzzy finder. Runs on the UI thread: one
// entry buffer for the walk, entry types from d_type (an lstat only when
// the file system reports none), and a regular expression from markup that
// runs under PCRE2's match and depth limits so a hostile pattern cannot
// stall or overflow the thread.
#include "ff_index.h"

#include "dir_entries.h"
#include "log.h"
#include "owned_fd.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace fuzzy_finder {

namespace {

constexpr size_t kDirBufferBytes = 32768;
constexpr uint32_t kRegexMatchLimit = 100000;
constexpr uint32_t kRegexDepthLimit = 1000;
std::atomic<bool> g_ignore_entry_types{false};

constexpr std::array<std::string_view, 13> kIgnoredNames = {
    ".git", ".hg",    ".svn",   "node_modules", "__pycache__",  "build",         ".cache",
    ".tox", "target", "dist",   ".eggs",        ".mypy_cache", ".pytest_cache",
};

struct Path_Filter {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    ~Path_Filter() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
    // A match that hits a limit counts as no match.
    bool matches(std::string_view s) const {
        if (!code) return true;
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, data, context) >= 0;
    }
};

bool compile_filter(std::string_view pattern, Path_Filter* f) {
    int err = 0;
    PCRE2_SIZE where = 0;
    f->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &err, &where, nullptr);
    if (!f->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(err, message, sizeof message);
        VX_LOG_WARN("fuzzy finder: path filter does not compile at offset %zu: %s", size_t(where),
                    reinterpret_cast<const char*>(message));
        return false;
    }
    f->data = pcre2_match_data_create_from_pattern(f->code, nullptr);
    f->context = pcre2_match_context_create(nullptr);
    if (!f->data || !f->context) return false;
    pcre2_set_match_limit(f->context, kRegexMatchLimit);
    pcre2_set_depth_limit(f->context, kRegexDepthLimit);
    return true;
}

bool is_ignored(const FF_Spec& spec, std::string_view name) {
    if (spec.ignore_hidden && !name.empty() && name[0] == '.') return true;
    for (const std::string& p : spec.ignore_patterns)
        if (name == p) return true;
    for (std::string_view n : kIgnoredNames)
        if (name == n) return true;
    return false;
}

// The items of a folder's subfolders still on the stack share the folder
// open: they are opened relative to it, so no path is ever longer than the
// relative path kept for display, and depth is bounded only by descriptors.
struct Walk_Item {
    std::shared_ptr<Owned_Fd> parent;  // none for the base folder
    std::string rel;                   // relative path; empty for the base folder
    size_t name_at = 0;                // where the folder's own name starts in rel
    int64_t depth = 0;
};

int open_item(const FF_Spec& spec, const Walk_Item& item) {
    if (!item.parent) return open(std::string(spec.base_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return openat(item.parent->fd, item.rel.c_str() + item.name_at, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// Once the index is full the walk goes on without storing, only counting
// what it would have stored, so the finder can say how much it left out.
void walk(FF_State* st, const Path_Filter& filter) {
    const FF_Spec& spec = st->spec;
    const auto full = [&] { return int64_t(st->spans.size()) >= spec.max_files; };
    std::vector<Walk_Item> stack;
    stack.push_back({});
    std::unique_ptr<uint64_t[]> words(new uint64_t[kDirBufferBytes / 8]);
    char* const buffer_bytes = reinterpret_cast<char*>(words.get());
    std::string child;
    while (!stack.empty()) {
        Walk_Item item = std::move(stack.back());
        stack.pop_back();
        const int opened = open_item(spec, item);
        if (opened < 0) continue;
        item.parent.reset();
        const auto self = std::make_shared<Owned_Fd>(opened);
        const int64_t depth = item.depth + 1;
        Dir_Reader reader = dir_reader_start(self->fd, buffer_bytes, kDirBufferBytes,
                                             g_ignore_entry_types.load(std::memory_order_relaxed));
        Dir_Entry entry;
        while (dir_reader_next(&reader, &entry)) {
            if (is_ignored(spec, entry.name)) continue;
            const unsigned char type = dir_entry_type(self->fd, entry);
            const bool dir = type == DIR_ENTRY_DIR, file = type == DIR_ENTRY_REG || type == DIR_ENTRY_LNK;
            if (!dir && !file) continue;
            child = item.rel;
            if (!child.empty()) child += '/';
            const size_t name_at = child.size();
            child.append(entry.name);
            if (dir && (spec.max_depth == 0 || depth < spec.max_depth)) stack.push_back({self, child, name_at, depth});
            if ((dir && spec.include_directories) || (file && spec.include_files)) {
                if (!filter.matches(child)) continue;
                if (full()) ++st->not_indexed;
                else store_path(st, child);
            }
        }
    }
    st->walk_complete = true;
    st->paths.clear();
    st->paths.reserve(st->spans.size());
    for (const FF_Path_Span& s : st->spans) st->paths.emplace_back(st->path_storage.data() + s.offset, s.length);
}

}  // namespace

void ff_set_ignore_entry_types(bool ignore) { g_ignore_entry_types.store(ignore); }

void store_path(FF_State* state, std::string_view path) {
    // Offsets are 32-bit: 100000 paths of a few hundred bytes stay far below.
    if (state->path_storage.size() + path.size() > UINT32_MAX) return;
    state->spans.push_back({uint32_t(state->path_storage.size()), uint32_t(path.size())});
    state->path_storage.append(path);
}

FF_Create_Result ff_create(const FF_Spec& spec, FF_State** out) {
    *out = nullptr;
    auto st = std::make_unique<FF_State>();
    st->spec = spec;
    FF_Spec& s = st->spec;
    if (s.max_results < 1) s.max_results = 100;
    if (s.max_files < 1) s.max_files = kDefaultMaxFiles;
    if (s.max_depth < 0) s.max_depth = 0;
    if (!s.include_files && !s.include_directories) s.include_files = true;
    st->spans.reserve(size_t(std::min<int64_t>(s.max_files, 10000)));
    st->path_storage.reserve(size_t(std::min<int64_t>(s.max_files, 10000) * 40));
    Path_Filter filter;
    if (!s.path_filter_regex.empty() && !compile_filter(s.path_filter_regex, &filter)) {
        return FF_Create_Result::Invalid_Filter;
    }
    walk(st.get(), filter);
    *out = st.release();
    return FF_Create_Result::Ok;
}

void ff_destroy(FF_State* state) { delete state; }

}  // namespace fuzzy_finder
