// The interpreter-processes model: the scan of /proc, the row texts and the
// procedure tables.
//
// Sections: parsing · scan · row texts · tables · factory
#include "grid_model_ostrel_processes.h"
#include "grid_header_sort.h"

#include "grid_proc_files.h"
#include "grid_temp_text.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <unistd.h>

namespace {

constexpr int64_t COLUMN_COUNT = 4;
// The position in this list is the column index used everywhere else: compare_rows, get_cell_value
// and get_column_type switch on the same numbers, so reordering or adding a column means changing
// all of them together.
constexpr std::string_view COLUMN_NAMES[COLUMN_COUNT] = {"PID", "User", "Started", "Command"};

std::string_view column_name(int64_t col) { return col >= 0 && col < COLUMN_COUNT ? COLUMN_NAMES[col] : ""; }

// ---- Parsing --------------------------------------------------------------------

// Length of a white-space character at the start of `s` (ASCII and the
// Unicode spaces), 0 when there is none.
size_t space_at_front(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // Spaces that take two or three bytes in UTF-8. The run U+2000..U+200A differs only in its
    // last byte and is tested as a range below instead of being listed.
    static const std::string_view wide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                            "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (std::string_view w : wide)
        if (s.starts_with(w)) return w.size();
    if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80' && static_cast<unsigned char>(s[2]) >= 0x80 &&
        static_cast<unsigned char>(s[2]) <= 0x8A)
        return 3;  // U+2000..U+200A
    return 0;
}

// Tries the last one, two and three bytes and accepts a tail only when one space fills it
// completely. For text ending in E2 80 A8 the tails A8 and 80 A8 give 0 and the third gives 3. For
// " a" the two-byte tail starts with a space of length 1, not 2, so nothing is cut.
size_t space_at_back(std::string_view s) {
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        std::string_view tail = s.substr(s.size() - len);
        if (space_at_front(tail) == len) return len;
    }
    return 0;
}

std::string_view trim_space(std::string_view s) {
    while (size_t n = space_at_front(s)) s.remove_prefix(n);
    while (size_t n = space_at_back(s)) s.remove_suffix(n);
    return s;
}

// Fields separated by runs of ASCII white space.
template <class F>
void for_each_field(std::string_view s, F&& field) {
    // strchr also finds the zero that ends its set, so the extra test of s[i] below keeps a NUL
    // byte inside a field rather than treating it as white space.
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) && s[i]) ++i;
        size_t start = i;
        while (i < s.size() && !(std::strchr(" \t\n\v\f\r", s[i]) && s[i])) ++i;
        // The callback returns false to stop the walk early; the views it gets point into the
        // caller's text.
        if (i > start && !field(s.substr(start, i - start))) return;
    }
}

// For "Uid:\t1000\t1000" this gives "1000". A line with fewer than two fields gives an empty view.
std::string_view second_field(std::string_view line) {
    std::string_view out;
    int index = 0;
    for_each_field(line, [&](std::string_view f) {
        if (index++ == 1) {
            out = f;
            return false;
        }
        return true;
    });
    return out;
}

// Reads the "btime" line of the stat file, in seconds since the epoch. The result is 0 when the
// file cannot be read or no such line parses, and scan then computes no start times.
int64_t boot_time(const std::string& proc_root) {
    std::string text;
    if (!read_proc_file((proc_root + "/stat").c_str(), &text)) return 0;
    int64_t result = 0;
    bool found = false;
    for_each_line(text, [&](std::string_view line) {
        // Returning only ends this line's callback, so the found flag is what makes the first line
        // that parses win.
        if (found || !line.starts_with("btime ")) return;
        std::string_view rest = line.substr(6);
        bool negative = !rest.empty() && rest[0] == '-';
        uint64_t v = 0;
        // parse_u64 gets the digits without their sign, which is put back afterwards: "-5" is
        // parsed as "5" and stored as -5.
        if (parse_u64(negative || (!rest.empty() && rest[0] == '+') ? rest.substr(1) : rest, &v)) {
            result = negative ? -int64_t(v) : int64_t(v);
            found = true;
        }
    });
    return result;
}

}  // namespace

// Looks at the first "python" in the text only. "python3.11 -m x" leaves "3.11 -m x", then ".11 -m
// x", then the digits 11, so minor is 11. A bare "python3" has no dot and returns false with minor
// at 0.
bool parse_python_version_from_path(std::string_view text, uint16_t* minor) {
    *minor = 0;
    size_t at = text.find("python");
    if (at == std::string_view::npos) return false;
    std::string_view rest = text.substr(at + 6);
    if (rest.empty()) return false;
    if (rest[0] == '3') rest.remove_prefix(1);
    // Requiring two characters guarantees there is one after the dot for the digit test below.
    if (rest.size() < 2 || rest[0] != '.') return false;
    rest.remove_prefix(1);
    if (rest[0] < '0' || rest[0] > '9') return false;
    uint32_t v = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') break;
        v = v * 10 + uint32_t(c - '0');
    }
    *minor = uint16_t(v);
    return true;
}

// Writes an output only when its line is present and its number parses, so the caller must set
// starting values; scan passes both as 0.
void ostrel_parse_status(std::string_view text, uint32_t* uid, uint64_t* rss_kb) {
    for_each_line(text, [&](std::string_view line) {
        uint64_t v = 0;
        if (line.size() >= 4 && line.starts_with("Uid:")) {
            if (parse_u64(second_field(line), &v)) *uid = uint32_t(v);
        } else if (line.size() >= 6 && line.starts_with("VmRSS:")) {
            if (parse_u64(second_field(line), &v)) *rss_kb = v;
        }
    });
}

uint64_t ostrel_parse_stat_start_ticks(std::string_view text) {
    size_t close = text.rfind(')');
    // The name in parentheses may hold ")" and spaces: fields start 2 bytes
    // after the last one.
    if (close == std::string_view::npos || close + 2 >= text.size()) return 0;
    std::string_view rest = text.substr(close + 2);
    std::string_view field;
    int index = 0;
    for_each_field(rest, [&](std::string_view f) {
        // The first field after the name is field 3 of the stat line, the state, so index 19 is
        // field 22: the start time in clock ticks since boot.
        if (index++ == 19) {
            field = f;
            return false;
        }
        return true;
    });
    uint64_t ticks = 0;
    // The index is incremented even on the call that stops the walk, so it is 20 when the field
    // was reached and lower when the line was too short.
    if (index < 20 || !parse_u64(field, &ticks)) return 0;
    return ticks;
}

std::string ostrel_started_text(int64_t start_time, int64_t now_sec, int64_t now_nsec) {
    if (start_time < 1) return "-";
    const int64_t elapsed = (now_sec - start_time) * 1000000000LL + now_nsec;
    const int64_t hour_ns = 3600000000000LL, minute_ns = 60000000000LL;
    // Whole hours and the remainder are converted separately, then added: 5400 seconds give 1 +
    // 0.5 = 1.5. The casts below drop the fraction, so this shows "1h ago", while exactly 24 hours
    // falls through to "1d ago".
    double hours = double(elapsed / hour_ns) + double(elapsed % hour_ns) / 3.6e12;
    char out[48];
    if (hours < 1.0) {
        double minutes = double(elapsed / minute_ns) + double(elapsed % minute_ns) / 6e10;
        std::snprintf(out, sizeof out, "%lldm ago", static_cast<long long>(minutes));
    } else if (hours < 24.0) {
        std::snprintf(out, sizeof out, "%lldh ago", static_cast<long long>(hours));
    } else {
        std::snprintf(out, sizeof out, "%lldd ago", static_cast<long long>(hours / 24.0));
    }
    return out;
}

std::string ostrel_command_text(std::string_view command) {
    // Text up to 50 bytes is kept whole. Longer text becomes "..." plus its last 47 bytes, again
    // 50 at most, or slightly fewer when the cut lands inside a character.
    if (command.size() < 51) return std::string(command);
    std::string_view tail = command.substr(command.size() - 47);
    // Never start inside a UTF-8 sequence: the text is shaped as text.
    while (!tail.empty() && (static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) tail.remove_prefix(1);
    return "..." + std::string(tail);
}

// ---- Scan -----------------------------------------------------------------------------

namespace {

// Takes positions in processes, not displayed rows. Each criterion decides only if the earlier
// ones tie, and rows equal in all of them return false both ways, as a sort comparison must.
bool compare_rows(int64_t a, int64_t b, void* userdata) {
    auto* m = static_cast<Ostrel_Processes_Model*>(userdata);
    const Ostrel_Python_Process& pa = m->processes[size_t(a)];
    const Ostrel_Python_Process& pb = m->processes[size_t(b)];
    for (const Grid_Sort_Criterion& c : m->sort_keys.criteria) {
        if (c.direction == Grid_Sort_Direction::None) continue;
        int cmp = 0;
        switch (c.column_index) {
            case 0: cmp = pa.pid < pb.pid ? -1 : (pa.pid > pb.pid ? 1 : 0); break;
            case 1: cmp = pa.user.compare(pb.user); break;
            // Compares the stored time rather than the displayed text, where "10h ago" would sort
            // before "2d ago" whatever the ages.
            case 2: cmp = pa.start_time < pb.start_time ? -1 : (pa.start_time > pb.start_time ? 1 : 0); break;
            case 3: cmp = std::string_view(pa.command).compare(pb.command); break;
            default: continue;
        }
        if (cmp == 0) continue;
        return c.direction == Grid_Sort_Direction::Ascending ? cmp < 0 : cmp > 0;
    }
    return false;
}

// sorted_indices holds positions in processes, so this must run again after rows are added or the
// sort keys change.
void resort(Ostrel_Processes_Model* m) {
    grid_sort_indices_prepare(&m->sorted_indices, int64_t(m->processes.size()), &m->sort_keys, compare_rows, m);
}

void scan(Ostrel_Processes_Model* m, const Ostrel_Proc_Sources& src) {
    const std::string root = src.proc_root;
    const int64_t btime = boot_time(root);
    long ticks_per_second = sysconf(_SC_CLK_TCK);
    // sysconf returns -1 on failure; the fallback also keeps the tick division below from dividing
    // by zero.
    if (ticks_per_second < 1) ticks_per_second = 100;
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        // An unreadable root leaves the model with no rows rather than failing.
        resort(m);
        return;
    }
    std::string text;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        uint32_t pid = 0;
        for (char c : name) pid = pid * 10 + uint32_t(c - '0');  // wraps like the kernel's u32
        const std::string base = root + "/" + std::string(name);
        std::string cmdline;
        // A process can exit between the directory read and this one; it is then left out of the
        // table.
        if (!read_proc_file((base + "/cmdline").c_str(), &cmdline)) continue;
        // The kernel separates the arguments with NUL bytes; spaces make them one searchable,
        // displayable line. A process with an empty command line, such as a kernel thread, fails
        // the next test.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("python") == std::string::npos) continue;

        Ostrel_Python_Process row;
        row.pid = pid;
        uint16_t minor = 0;
        if (!parse_python_version_from_path(cmdline, &minor)) {
            // The link to the executable is consulted only when the command line names no version,
            // as with plain "python3". A longer target is cut to 256 bytes, and minor stays 0 when
            // neither source has a version.
            char target[256];
            ssize_t n = readlink((base + "/exe").c_str(), target, sizeof target);
            // readlink does not terminate the text: use its length.
            if (n < 1 || !parse_python_version_from_path(std::string_view(target, size_t(n)), &minor)) minor = 0;
        }
        row.python_version[1] = minor;
        row.version_at_least_3_14 = minor >= 14;
        row.version_at_least_3_13 = minor >= 13;

        uint32_t uid = 0;
        uint64_t rss_kb = 0;
        if (read_proc_file((base + "/status").c_str(), &text)) ostrel_parse_status(text, &uid, &rss_kb);
        if (read_proc_file((base + "/stat").c_str(), &text)) {
            uint64_t ticks = ostrel_parse_stat_start_ticks(text);
            // Ticks count from boot: with btime 1700000000, 12345 ticks at 100 per second add 123
            // whole seconds, giving 1700000123.
            if (btime >= 1 && ticks != 0) row.start_time = btime + int64_t(ticks / uint64_t(ticks_per_second));
        }
        row.command = std::string(trim_space(cmdline));
        load_uid_cache(src.passwd);
        if (const std::string* user = uid_cache_find(uid)) {
            row.user = *user;
        } else {
            // A uid without a cached name is shown as its decimal number.
            m->uid_texts.push_back(std::to_string(uid));
            row.user = m->uid_texts.back();
        }
        // The factor is 1/1024, so 51200 kB becomes 50 MB.
        row.rss_mb = float(double(rss_kb) * 0.0009765625);
        m->processes.push_back(std::move(row));
    }
    resort(m);
    closedir(dir);
}

// ---- Tables ---------------------------------------------------------------------------------

Ostrel_Processes_Model* model_of(void* userdata) { return static_cast<Ostrel_Processes_Model*>(userdata); }

int64_t row_count(Grid_Region region, void* userdata) {
    auto* m = model_of(userdata);
    return m && region == Grid_Region::Body ? int64_t(m->processes.size()) : 0;
}

int64_t column_count(Grid_Region region, void*) {
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? COLUMN_COUNT : 0;
}

// Turns a displayed row into a position in processes; without sort indices the two are the same. A
// missing model or a row out of range returns false with the output at 0.
bool map_row(int64_t row, int64_t* out, void* userdata) {
    auto* m = model_of(userdata);
    *out = 0;
    if (!m || row < 0 || row >= int64_t(m->processes.size())) return false;
    *out = m->sorted_indices.empty() ? row : m->sorted_indices[size_t(row)];
    return true;
}

Grid_Cell_Value get_cell_value(int64_t row, int64_t col, void* userdata) {
    Grid_Cell_Value v{};
    int64_t data_row = 0;
    if (col < 0 || col >= COLUMN_COUNT || !map_row(row, &data_row, userdata)) return v;
    const Ostrel_Python_Process& p = model_of(userdata)->processes[size_t(data_row)];
    switch (col) {
        case 0:
            v.kind = Grid_Cell_Kind::I32;
            v.i32 = int32_t(p.pid);
            break;
        case 1:
            v.kind = Grid_Cell_Kind::String;
            v.str = p.user.empty() ? std::string_view("?") : p.user;
            break;
        case 2: {
            // The clock is read for each cell request, so the age keeps growing although the rows
            // come from a single scan.
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            v.kind = Grid_Cell_Kind::String;
            v.str = grid_temp_text(ostrel_started_text(p.start_time, now.tv_sec, now.tv_nsec));
            break;
        }
        default: {
            std::string_view text = p.command.empty() ? std::string_view(p.name) : std::string_view(p.command);
            v.kind = Grid_Cell_Kind::String;
            // Short text is a view into the model's row. Shortened text is a temporary string that
            // dies with this statement, so v.str takes what grid_temp_text returns instead.
            v.str = text.size() < 51 ? text : grid_temp_text(ostrel_command_text(text));
            break;
        }
    }
    return v;
}

std::string_view get_column_name(int64_t col, void*) { return column_name(col); }

Grid_Column_Type get_column_type(int64_t col, void*) {
    return col == 0 ? Grid_Column_Type::Int32 : Grid_Column_Type::String;
}

using Header_Sort = Grid_Header_Sort<Ostrel_Processes_Model, column_name, resort>;

}  // namespace

// ---- Factory ------------------------------------------------------------------------------------

void ostrel_processes_destroy(void* userdata) { Header_Sort::destroy(userdata); }

Grid_Interface* create_ostrel_processes_grid_interface_from(const Ostrel_Proc_Sources& sources) {
    auto* m = new Ostrel_Processes_Model();
    grid_sort_keys_init(&m->sort_keys, 3);
    // A new model shows the newest process first.
    grid_sort_keys_toggle(&m->sort_keys, COLUMN_NAMES[2], 2);
    // Newest first means descending start_time in compare_rows, and it takes both toggles of the
    // column to reach that direction.
    grid_sort_keys_toggle(&m->sort_keys, COLUMN_NAMES[2], 2);
    m->grid_core.row_count = row_count;
    m->grid_core.column_count = column_count;
    m->grid_core.get_cell_value = get_cell_value;
    m->grid_core.get_column_name = get_column_name;
    m->grid_core.get_column_type = get_column_type;
    m->grid_state.get_sort_state = Header_Sort::state;
    m->grid_interaction.on_header_click = Header_Sort::click;
    m->grid_interaction.on_header_shift_click = Header_Sort::shift_click;
    auto* iface = new Grid_Interface();
    // These three tables are members of the model, so the interface is usable only while the model
    // lives.
    iface->core = &m->grid_core;
    iface->state = &m->grid_state;
    iface->interaction = &m->grid_interaction;
    iface->map_row = map_row;
    iface->destroy = ostrel_processes_destroy;
    iface->userdata = m;
    // Runs after the sort keys are set, because scan ends by sorting the rows with them.
    scan(m, sources);
    return iface;
}

// Markup parameters are ignored; the default sources are used.
Grid_Interface* create_ostrel_processes_grid_interface(const Grid_Model_Params*) {
    return create_ostrel_processes_grid_interface_from(Ostrel_Proc_Sources{});
}
