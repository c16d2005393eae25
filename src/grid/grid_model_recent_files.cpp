// The "recent_files" model: folder scan, cell texts, the table behind the
// Arrow grid interface, and the inotify watcher whose changes the main
// thread turns into a rebuild.
//
// Sections: texts · scan · table and interface · factory · watcher
#include "grid_model_recent_files.h"

#include "zsc_sort.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists the newest files under a folder as a sortable grid and keeps the list current. A scan
// collects entries, sorts them newest first, cuts them to the limit and turns them into column
// vectors, which the table and then the Arrow interface point into; teardown therefore runs in the
// reverse order. One state, held in this pointer, serves every factory call. The watcher thread
// only raises `changed` under the mutex, and `recent_files_apply_changes` takes the flag and
// rebuilds, so table and interface are never touched by that thread.
Recent_Files_State* g_recent_files = nullptr;

constexpr std::string_view COLUMN_NAMES[Recent_Files_Column_Count] = {"Name", "Size", "Modified", "Size Bytes",
                                                                      "Modified Ns"};
// The starting folder has depth 0, so folders down to ten levels below it are read.
constexpr int MAX_DEPTH = 10;
constexpr int64_t DEFAULT_MAX_FILES = 50;

int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Seconds and nanoseconds as one count, saturated: a time set centuries away
// (touch -d can) would overflow 64 bits of nanoseconds.
int64_t saturated_ns(int64_t sec, int64_t nsec) {
    int64_t out = 0;
    // A product overflows only in the direction of the sign of `sec`, which therefore picks the
    // limit. For example, 9223372037 seconds is already too large and gives INT64_MAX.
    if (__builtin_mul_overflow(sec, int64_t(1000000000), &out)) return sec < 0 ? INT64_MIN : INT64_MAX;
    if (__builtin_add_overflow(out, nsec, &out)) return INT64_MAX;
    return out;
}

// Truncation toward zero that stays defined for any double.
int64_t trunc_saturated(double v) {
    if (std::isnan(v)) return 0;
    // As a double this literal rounds up to 2^63, one past INT64_MAX, so the test must be >= to
    // keep that value away from the cast.
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(v);
}

}  // namespace

// ---- Texts -----------------------------------------------------------------------

std::string recent_files_size_text(int64_t size) {
    // Units change at powers of 1024 and the number is rounded afterwards: 1536 gives "1.5 KB",
    // while 1048575 is still below the MB step and prints "1024.0 KB".
    char buf[64];
    if (size < 1024) std::snprintf(buf, sizeof buf, "%" PRId64 " B", size);
    else if (size < 1048576) std::snprintf(buf, sizeof buf, "%.1f KB", double(size) / 1024.0);
    else if (size < 1073741824) std::snprintf(buf, sizeof buf, "%.1f MB", double(size) / 1048576.0);
    else std::snprintf(buf, sizeof buf, "%.1f GB", double(size) / 1073741824.0);
    return buf;
}

std::string recent_files_age_text(int64_t modified_ns, int64_t now_ns) {
    char buf[64];
    // In double: the difference of two saturated times does not fit 64 bits.
    const double s = (double(now_ns) - double(modified_ns)) / 1e9;
    // Each unit keeps its fraction and is cut only when printed, so 90 seconds is 1.5 minutes and
    // reads "1 min ago".
    const double m = s / 60, h = m / 60, d = h / 24;
    // A time in the future has no age; it shows its date like an old one.
    if (s >= 0 && d < 30) {
        if (s < 60) std::snprintf(buf, sizeof buf, "%" PRId64 " sec ago", trunc_saturated(s));
        else if (m < 60) std::snprintf(buf, sizeof buf, "%" PRId64 " min ago", trunc_saturated(m));
        else if (h < 24) std::snprintf(buf, sizeof buf, "%" PRId64 " hr ago", trunc_saturated(h));
        else std::snprintf(buf, sizeof buf, "%" PRId64 " days ago", trunc_saturated(d));
        return buf;
    }
    // Whole seconds, rounded down also before 1970.
    int64_t sec = modified_ns / 1000000000;
    // Division rounds toward zero, so -1 ns would land on second 0, in 1970. The step back gives
    // second -1 and the date 1969-12-31, in UTC.
    if (modified_ns % 1000000000 < 0) sec -= 1;
    const time_t t = time_t(sec);
    tm utc{};
    if (!gmtime_r(&t, &utc)) return "";
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return buf;
}

// Accepts an optional sign, a lowercase 0b, 0o, 0d or 0x prefix, and underscores between digits:
// "0x1F" gives 31 and "1_000" gives 1000. `out` is written only on success.
bool recent_files_parse_integer(std::string_view text, int64_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (text.size() - i >= 2 && text[i] == '0') {
        switch (text[i + 1]) {
            case 'b': base = 2; break;
            case 'o': base = 8; break;
            case 'd': base = 10; break;
            case 'x': base = 16; break;
            // An unknown second character means there is no prefix. "0755" is thus read as decimal
            // 755, and "0X1F" fails later at the X.
            default: base = 0; break;
        }
        if (base) i += 2;
        else base = 10;
    }
    // The negative side reaches one further, so that INT64_MIN can be parsed. The value is built
    // unsigned because that magnitude does not fit int64_t.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    bool any_digit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') continue;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        if (digit >= base) return false;
        // Checks before multiplying, so `value * base + digit` cannot pass the limit. With
        // 922337203685477580 so far, a final 7 is accepted as INT64_MAX and a final 8 is refused.
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
        any_digit = true;
    }
    // Refuses text that has no digits at all, such as "", "-", "0x" or "_".
    if (!any_digit) return false;
    *out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

// ---- Scan ------------------------------------------------------------------------

bool recent_files_entry_less(const Recent_File_Entry& a, const Recent_File_Entry& b) {
    // Newest first. The path breaks ties, so files with equal times keep the same order from one
    // scan to the next.
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.path < b.path;
}

void collect_files_recursive_impl(const std::string& folder, std::vector<Recent_File_Entry>* out, int depth) {
    if (depth > MAX_DEPTH) return;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing, and the rest of the scan goes on.
    if (!dir) return;
    const int fd = dirfd(dir);
    // Avoids a doubled slash when the folder already ends in one, as "/" does.
    const bool slash = !folder.empty() && folder.back() == '/';
    while (dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        // Skips hidden entries and also "." and "..", which would otherwise send the recursion
        // back into the same folder or its parent.
        if (name.empty() || name[0] == '.') continue;
        struct stat st{};
        // The entry itself: a symbolic link is listed with its own size and
        // time and never followed.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string path = slash ? folder + std::string(name) : folder + "/" + std::string(name);
        if (S_ISDIR(st.st_mode)) {
            // The parent's directory handle stays open during the call, so a deep tree holds one
            // descriptor for each level.
            collect_files_recursive_impl(path, out, depth + 1);
            continue;
        }
        out->push_back({std::string(name), std::move(path), int64_t(st.st_size),
                        saturated_ns(int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec))});
    }
    closedir(dir);
}

std::vector<Recent_File_Entry> grid_find_files_recursive(const std::string& folder) {
    std::vector<Recent_File_Entry> entries;
    collect_files_recursive_impl(folder, &entries, 0);
    return entries;
}

// ---- Table and interface ---------------------------------------------------------

namespace {

Arrow_Grid_Interface_Context* as_arrow(void* userdata) { return static_cast<Arrow_Grid_Interface_Context*>(userdata); }

// "Size" and "Modified" sort by their numbers, not by their texts.
int64_t sort_column_of(int64_t shown) {
    // The shown texts would sort wrongly: "10 B" comes before "9 B" as text.
    if (shown == Recent_Files_Size) return Recent_Files_Size_Bytes;
    if (shown == Recent_Files_Modified) return Recent_Files_Modified_Ns;
    return shown;
}

bool shown_column(int64_t column) { return column >= 0 && column < RECENT_FILES_SHOWN_COLUMNS; }

// The table has five columns, but the grid is told of the shown ones only; the raw number columns
// exist just for sorting.
int64_t shown_column_count(Grid_Region region, void* userdata) {
    if (!userdata || (region != Grid_Region::Body && region != Grid_Region::Column_Header)) return 0;
    return RECENT_FILES_SHOWN_COLUMNS;
}

Grid_Sort_State shown_sort_state(int64_t column, void* userdata) {
    Arrow_Grid_Interface_Context* ctx = as_arrow(userdata);
    if (!ctx || !shown_column(column)) return {};
    // Keys are stored under the hidden number column, so the lookup must translate the same way
    // the click did.
    return grid_sort_keys_state(ctx->sort_keys, sort_column_of(column));
}

void header_click(int64_t column, void* userdata, bool add_key) {
    Arrow_Grid_Interface_Context* ctx = as_arrow(userdata);
    if (!ctx || !shown_column(column)) return;
    const int64_t key = sort_column_of(column);
    if (add_key) grid_sort_keys_add(&ctx->sort_keys, COLUMN_NAMES[key], key);
    else grid_sort_keys_toggle(&ctx->sort_keys, COLUMN_NAMES[key], key);
    // Changing the keys does not reorder rows by itself; this call applies them to the table.
    arrow_apply_sort_keys_to_zsc(ctx);
}

void shown_header_click(int64_t column, void* userdata) { header_click(column, userdata, false); }
void shown_header_shift_click(int64_t column, void* userdata) { header_click(column, userdata, true); }

Arrow_ZSC_Column make_column(int64_t index, Arrow_ZSC_Column_Type type, void* data, int64_t rows) {
    Arrow_ZSC_Column c;
    c.name = COLUMN_NAMES[index];
    c.type = type;
    // An empty table passes null, not whatever `data()` returns for an empty vector.
    c.data = rows > 0 ? data : nullptr;
    c.length = rows;
    return c;
}

// Appends to the state's vectors, so they must be empty on entry; `recent_files_rebuild` clears
// them first. `entries` must hold at least `rows` items, already in display order.
void fill_table(Recent_Files_State* s, const std::vector<Recent_File_Entry>& entries, int64_t rows) {
    // A single clock reading serves all rows. The age texts stay as they are until the next
    // rebuild.
    const int64_t now = realtime_ns();
    for (int64_t r = 0; r < rows; ++r) {
        const Recent_File_Entry& e = entries[size_t(r)];
        s->name_texts.push_back(e.name);
        s->size_texts.push_back(recent_files_size_text(e.size));
        s->modified_texts.push_back(recent_files_age_text(e.modified, now));
        s->size_values.push_back(e.size);
        s->modified_values.push_back(e.modified);
    }
    // Views only once the texts have stopped moving.
    s->name_views.assign(s->name_texts.begin(), s->name_texts.end());
    s->size_views.assign(s->size_texts.begin(), s->size_texts.end());
    s->modified_views.assign(s->modified_texts.begin(), s->modified_texts.end());
    using T = Arrow_ZSC_Column_Type;
    s->columns = {make_column(Recent_Files_Name, T::String, s->name_views.data(), rows),
                  make_column(Recent_Files_Size, T::String, s->size_views.data(), rows),
                  make_column(Recent_Files_Modified, T::String, s->modified_views.data(), rows),
                  make_column(Recent_Files_Size_Bytes, T::Int64, s->size_values.data(), rows),
                  make_column(Recent_Files_Modified_Ns, T::Int64, s->modified_values.data(), rows)};
    for (int64_t c = 0; c < RECENT_FILES_SHOWN_COLUMNS; ++c) s->column_names[size_t(c)] = COLUMN_NAMES[c];
    s->table = new Arrow_ZSC_Table();
    // The spans point into the state's own storage, so `columns` must not grow or be reassigned
    // while the table is in use.
    s->table->columns = std::span<Arrow_ZSC_Column>(s->columns);
    s->table->column_names = std::span<std::string_view>(s->column_names);
    s->table->row_count = rows;
}

}  // namespace

// Call this only after the Arrow interface over the table is gone. The table goes first because
// its spans point into the vectors cleared below; with no table, the delete does nothing.
void recent_files_destroy_table(Recent_Files_State* s) {
    delete s->table;
    s->table = nullptr;
    s->columns.clear();
    s->name_views.clear();
    s->size_views.clear();
    s->modified_views.clear();
    s->name_texts.clear();
    s->size_texts.clear();
    s->modified_texts.clear();
    s->size_values.clear();
    s->modified_values.clear();
}

void recent_files_rebuild(Recent_Files_State* s) {
    // The sort keys name columns by literals, so they survive the table.
    std::vector<Grid_Sort_Criterion> kept;
    if (s->arrow_ctx) {
        kept = s->arrow_ctx->sort_keys.criteria;
        arrow_grid_interface_destroy(s->arrow_ctx);
        s->arrow_ctx = nullptr;
    }
    // Emptied before the scan, so if creation fails below, holders of this interface see an empty
    // model and `arrow_ctx` stays null, which makes the next factory call try again.
    s->interface = Grid_Interface{};
    recent_files_destroy_table(s);

    std::vector<Recent_File_Entry> entries = grid_find_files_recursive(s->path);
    // The whole list is sorted before the cut, so the limit keeps the newest files and not the
    // first ones found.
    std::stable_sort(entries.begin(), entries.end(), recent_files_entry_less);
    const int64_t rows = std::min<int64_t>(int64_t(entries.size()), s->max_files);
    fill_table(s, entries, rows);

    Grid_Interface iface{};
    const Arrow_ZSC_Error err = arrow_grid_interface_create(s->table, &iface);
    if (err != Arrow_ZSC_Error::OK) {
        std::printf("recent_files: failed to create Arrow grid interface: %s\n", arrow_zsc_error_name(err));
        std::fflush(stdout);
        return;
    }
    Arrow_Grid_Interface_Context* ctx = as_arrow(iface.userdata);
    // Replaces some of the stock procedures so that the grid sees only the shown columns and its
    // clicks sort by the hidden numbers.
    ctx->grid_core.column_count = shown_column_count;
    ctx->grid_state.get_sort_state = shown_sort_state;
    ctx->grid_interaction.on_header_click = shown_header_click;
    ctx->grid_interaction.on_header_shift_click = shown_header_shift_click;
    // The release must go through this model's own function, or the state would keep a pointer to
    // a freed context.
    iface.destroy = recent_files_destroy;
    s->interface = iface;
    s->arrow_ctx = ctx;
    for (const Grid_Sort_Criterion& c : kept) {
        // The new context has a new registry, so the old ids mean nothing in it and each name is
        // registered again. The column index can be kept because the column order is fixed.
        const uint16_t id = grid_column_registry_intern(&ctx->sort_keys.column_registry, c.column_name);
        if (id == 0xFFFF) continue;
        Grid_Sort_Criterion copy = c;
        copy.column_id = id;
        ctx->sort_keys.criteria.push_back(copy);
    }
    if (!kept.empty()) arrow_apply_sort_keys_to_zsc(ctx);
}

void recent_files_destroy(void* arrow_ctx) {
    Arrow_Grid_Interface_Context* ctx = as_arrow(arrow_ctx);
    // Clears the state's pointer only if it is this context that is being released. The state, its
    // table and the watcher live on, and the next factory call rebuilds the interface.
    if (g_recent_files && g_recent_files->arrow_ctx == ctx && ctx) {
        g_recent_files->arrow_ctx = nullptr;
        // Grids still holding the interface see an empty model, not freed memory.
        g_recent_files->interface = Grid_Interface{};
    }
    arrow_grid_interface_destroy(ctx);
}

// ---- Factory ---------------------------------------------------------------------

Recent_Files_State* recent_files_create_state(std::string_view path, int64_t max_files) {
    auto* s = new Recent_Files_State();
    s->path = std::string(path);
    // A negative limit becomes 0, which gives an empty list.
    s->max_files = std::max<int64_t>(max_files, 0);
    return s;
}

Grid_Interface* recent_files_factory(const Grid_Model_Params* params) {
    std::string path = ".";
    int64_t max_files = DEFAULT_MAX_FILES;
    if (params) {
        if (auto it = params->find("path"); it != params->end()) path = it->second;
        if (auto it = params->find("max_files"); it != params->end()) {
            int64_t v = 0;
            // Text that does not parse leaves the default of 50 in place.
            if (recent_files_parse_integer(it->second, &v)) max_files = v;
        }
    }
    if (g_recent_files) {
        // The state already exists, so its own path and limit are used and `params` has no effect.
        // A released interface is built again first.
        if (!g_recent_files->arrow_ctx) recent_files_rebuild(g_recent_files);
        return &g_recent_files->interface;
    }
    Recent_Files_State* s = recent_files_create_state(path, max_files);
    // The watch starts before the scan, so a file that changes during the scan still raises the
    // flag.
    recent_files_platform_init(s);
    recent_files_rebuild(s);
    g_recent_files = s;
    // The address is that of a member, so it stays the same across rebuilds, until shutdown
    // deletes the state.
    return &s->interface;
}

Recent_Files_State* recent_files_state() { return g_recent_files; }

// ---- Watcher ---------------------------------------------------------------------

namespace {

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void shutdown_at_exit() { recent_files_shutdown(); }

}  // namespace

void recent_files_platform_init(Recent_Files_State* s) {
    // Non-blocking, so a read with nothing pending returns EAGAIN and cannot trap the thread away
    // from the wake descriptor.
    s->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s->inotify_fd < 0) {
        s->inotify_fd = -1;
        return;
    }
    // Only what changes the listing: the model's own reads of the folder
    // (open, access, close without write) must not count as changes.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                          IN_ATTRIB | IN_DELETE_SELF;
    s->watch_wd = inotify_add_watch(s->inotify_fd, s->path.c_str(), mask);
    s->wake_fd = s->watch_wd >= 0 ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
    // Without both descriptors no thread is started. The model still works, but no watcher raises
    // the flag.
    if (s->watch_wd < 0 || s->wake_fd < 0) {
        s->watch_wd = -1;
        close_fd(&s->wake_fd);
        close_fd(&s->inotify_fd);
        return;
    }
    // Must be set before the thread starts, since its loop ends as soon as it reads false.
    s->running.store(true);
    s->watch_thread = std::thread(recent_files_watch_thread, s);
    // A joinable thread left at exit would end the program with terminate.
    static bool registered = false;
    // Registers the exit handler once per process, even if a later state starts another watcher.
    if (!registered) {
        registered = true;
        std::atexit(shutdown_at_exit);
    }
}

void recent_files_watch_thread(Recent_Files_State* s) {
    alignas(inotify_event) char buf[4096];
    // The second descriptor exists only to end the wait: poll has no timeout, so clearing
    // `running` alone would not wake it.
    pollfd fds[2] = {{s->inotify_fd, POLLIN, 0}, {s->wake_fd, POLLIN, 0}};
    while (s->running.load()) {
        const int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake comes first, so shutdown wins over folder events that arrive at the same
        // moment.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // The events are read only to drain the queue, as poll would otherwise return at once
        // again. Their contents do not matter, because any change leads to a full rescan.
        const ssize_t n = read(s->inotify_fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(s->mutex);
        s->changed = true;
    }
}

// Returns null when there is nothing to do, otherwise the rebuilt interface.
Grid_Interface* recent_files_apply_changes() {
    Recent_Files_State* s = g_recent_files;
    if (!s) return nullptr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->changed) return nullptr;
        // The flag is cleared before the rescan and the lock is not held during it, so a change
        // that arrives meanwhile sets the flag again and leads to another rebuild.
        s->changed = false;
    }
    // A released interface is rebuilt by the next factory call, not here.
    if (!s->arrow_ctx) return nullptr;
    recent_files_rebuild(s);
    return &s->interface;
}

// Pointers obtained from the factory are dead after this call. A second call finds no state and
// returns, so the exit handler may follow an explicit shutdown.
void recent_files_shutdown() {
    Recent_Files_State* s = g_recent_files;
    if (!s) return;
    s->running.store(false);
    if (s->wake_fd >= 0) {
        // An eventfd takes writes of eight bytes, hence the 64-bit type.
        const uint64_t one = 1;
        if (write(s->wake_fd, &one, sizeof one) < 0) {
            // The counter cannot be full after one write; the join below
            // would still end once the next folder event arrives.
        }
    }
    // The join has to come before the descriptors are closed and the state is deleted, because the
    // thread uses both until it ends.
    if (s->watch_thread.joinable()) s->watch_thread.join();
    close_fd(&s->wake_fd);
    close_fd(&s->inotify_fd);
    s->watch_wd = -1;
    // The interface reads the table, so it is destroyed before the table and its vectors.
    if (s->arrow_ctx) arrow_grid_interface_destroy(s->arrow_ctx);
    s->arrow_ctx = nullptr;
    s->interface = Grid_Interface{};
    recent_files_destroy_table(s);
    g_recent_files = nullptr;
    delete s;
}
