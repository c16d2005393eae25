// Rebuilding the finder's index and result model, the walk-setting setters,
// and the query step with the folder picker's home-folder navigation.
#include "editing_common.h"
#include "ff_grid_model.h"
#include "fuzzy_finder.h"
#include "vxui_grid.h"
#include "vxui_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace fuzzy_finder;

namespace {

// Has to run before the index is destroyed, because the grid context was created from it. The
// interface is emptied in place: a grid may still point at this member.
void free_model(VXUI_FuzzyFinder* f) {
    if (f->grid_ctx) ff_grid_destroy(f->grid_ctx);
    f->grid_ctx = nullptr;
    f->grid_iface = Grid_Interface{};
}

// A finder that isn't registered yet has no state, so null is accepted and does nothing.
void mark_layout(VXUI_State* s) {
    if (!s) return;
    s->layout_cache.dirty = true;
    s->any_dirty = true;
}

// Needed whenever the rows behind the grid change, since the interface pointer stays the same and
// doesn't show that its contents differ.
void refresh_grid(VXUI_Grid* g) {
    g->data_version++;
    g->all_cells_dirty = true;
    editing::set_dirty(g->parent, {Dirty_Flag::Geometry});
    editing::request_redraw();
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// White space at both ends: ASCII, U+0085, U+00A0 and the U+2000 block's
// spaces, U+3000 are the ones a typed query can carry.
std::string_view trim(std::string_view s) {
    // Gives the byte length of one white-space character at the front, or 0 if there is none, so
    // the loop below can remove whole characters.
    auto lead = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        const unsigned char c = uint8_t(t[0]);
        if (is_space(c)) return 1;
        // C2 85 and C2 A0 are the UTF-8 forms of U+0085 and U+00A0.
        if (t.size() >= 2 && c == 0xC2 && (uint8_t(t[1]) == 0x85 || uint8_t(t[1]) == 0xA0)) return 2;
        // After E2 80, a third byte of 80 to 8A is U+2000 to U+200A, A8 and A9 are U+2028 and
        // U+2029, and AF is U+202F. This counts on the text being valid UTF-8.
        if (t.size() >= 3 && c == 0xE2 && uint8_t(t[1]) == 0x80 &&
            (uint8_t(t[2]) <= 0x8A || uint8_t(t[2]) == 0xA8 || uint8_t(t[2]) == 0xA9 || uint8_t(t[2]) == 0xAF))
            return 3;
        if (t.size() >= 3 && c == 0xE3 && uint8_t(t[1]) == 0x80 && uint8_t(t[2]) == 0x80) return 3;
        return 0;
    };
    // The same set read from the end; the lead bytes are checked too, because a last byte such as
    // 0x85 also ends many ordinary characters.
    auto trail = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        if (is_space(uint8_t(t.back()))) return 1;
        if (t.size() >= 2 && uint8_t(t[t.size() - 2]) == 0xC2 &&
            (uint8_t(t.back()) == 0x85 || uint8_t(t.back()) == 0xA0))
            return 2;
        if (t.size() >= 3) {
            const unsigned char a = uint8_t(t[t.size() - 3]), b = uint8_t(t[t.size() - 2]), c = uint8_t(t.back());
            if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
            if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
        }
        return 0;
    };
    // One character goes per round, so mixed runs are handled: U+3000 followed by a space takes
    // two rounds, 3 bytes and then 1.
    for (size_t n; (n = lead(s)) > 0;) s.remove_prefix(n);
    for (size_t n; (n = trail(s)) > 0;) s.remove_suffix(n);
    return s;
}

// The folder picker's "~" navigation; returns the query to run.
std::string home_navigation(VXUI_FuzzyFinder* f, std::string_view text) {
    std::string_view t = trim(text);
    // "~" and "~/" both become empty and list the home folder. "~/src" becomes "src", the same as
    // typing it without the prefix, while "~name" is left as it is.
    if (t == "~") t = {};
    else if (t.size() >= 2 && t[0] == '~' && (t[1] == '/' || t[1] == '\\')) t.remove_prefix(2);
    const char* home_env = std::getenv("HOME");
    // Without a home folder there is nowhere to navigate, so the text is run as an ordinary query
    // in the current folder.
    if (!home_env || !*home_env) return std::string(text);
    const std::string home = home_env;
    if (t.empty()) {
        fuzzy_finder_set_base_dir_if_changed(f, home, 1);
        return {};
    }
    // Text that starts with a separator is no path under home; the folder stays as it is and the
    // untrimmed text is the query.
    if (t[0] == '/' || t[0] == '\\') return std::string(text);
    const size_t sep = t.find_first_of("/\\");
    // A single name with no separator yet is searched for among the entries of home at depth 1.
    if (sep == std::string_view::npos) {
        fuzzy_finder_set_base_dir_if_changed(f, home, 1);
        return std::string(t);
    }
    const std::string_view first = trim(t.substr(0, sep));
    const std::string_view rest = t.substr(sep + 1);
    // Happens when only blanks stand before the separator: "~/ /x" lists home and searches for
    // "x".
    if (first.empty()) {
        fuzzy_finder_set_base_dir_if_changed(f, home, 1);
        return std::string(rest);
    }
    std::string joined = home;
    if (joined.back() != '/') joined += '/';
    joined.append(first);
    struct stat st {};
    // With home "/h", typing "~/src/ma" makes "/h/src" the folder and "ma" the query, provided
    // that folder exists. Since stat follows symbolic links, a link to a folder counts as well.
    if (stat(joined.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        fuzzy_finder_set_base_dir_if_changed(f, joined, 0);
        return std::string(rest);
    }
    // The first part names no folder, so the search returns to home with the whole text, separator
    // included, as the query.
    fuzzy_finder_set_base_dir_if_changed(f, home, 1);
    return std::string(t);
}

// The setters below use this to decide between rebuilding now and just storing the value for the
// next build.
bool rebuild_wanted(const VXUI_FuzzyFinder* f) { return f->finder && !f->base_dir.empty(); }

// Why a folder gives nothing to list, or nothing when it gives something.
std::string folder_note(const std::string& folder, const FF_State* index) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "No folder " + folder + " (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    // An empty list is reported only once the walk has completed; before that, paths may still be
    // missing.
    if (index && index->walk_complete && index->paths.empty()) return folder + " holds nothing to list";
    return {};
}

}  // namespace

// Rebuilds index and result model from the current settings, even for the same folder; the setters
// rely on that. An empty folder leaves the finder without an index. The query text is kept.
void fuzzy_finder_set_base_dir(VXUI_FuzzyFinder* f, std::string_view folder) {
    if (!f) return;
    // The model goes before the index it reads from.
    free_model(f);
    if (f->finder) ff_destroy(f->finder);
    f->finder = nullptr;
    // The caller may pass a view of the current base_dir: copy before replacing.
    std::string copy(folder);
    f->base_dir = std::move(copy);
    // Created on first use and owned by the finder until fuzzy_finder_cleanup. Until then the text
    // and key listeners return false.
    if (!f->widget_state) f->widget_state = new fuzzy_finder_widget::Widget_State{};
    VXUI_State* state = f->state_ref;
    VXUI_Grid* grid = f->result_grid;

    f->folder_note.clear();
    if (f->base_dir.empty()) {
        if (f->dropdown_open && state && grid && f->dropdown_enabled) fuzzy_finder_close_dropdown(state, f);
        if (grid) {
            // The model is gone, so the grid is detached from it; a closed dropdown's grid is
            // hidden as well.
            grid->interface = nullptr;
            grid->autosize_columns_done = false;
            if (f->dropdown_enabled && !f->dropdown_open) kind_set_flag(grid->parent, Widget_Flag::Hidden, true);
            editing::set_dirty(grid->parent, {Dirty_Flag::Geometry});
            editing::request_redraw();
        }
        mark_layout(state);
        return;
    }

    FF_Spec spec;
    spec.base_dir = f->base_dir;
    spec.max_depth = f->max_depth;
    spec.max_files = f->max_files;
    spec.path_filter_regex = f->path_filter_regex;
    spec.include_files = f->include_files;
    spec.include_directories = f->include_directories;
    FF_State* index = nullptr;
    if (ff_create(spec, &index) != FF_Create_Result::Ok) return;  // logged by the index
    f->finder = index;
    // Worked out after the index is built, because it looks at the result of the walk.
    f->folder_note = folder_note(f->base_dir, index);

    f->grid_ctx = ff_grid_create(index);
    if (f->grid_ctx) f->grid_iface = ff_grid_interface(f->grid_ctx);

    if (grid && f->grid_ctx) {
        // The grid keeps a pointer to the finder's own member, so the finder must stay in place
        // while attached; fuzzy_finder_cleanup takes the pointer back.
        grid->interface = &f->grid_iface;
        grid->autosize_columns_done = false;
        if (f->dropdown_enabled) {
            fuzzy_finder_install_selection_hook(f);
            if (!f->dropdown_open) kind_set_flag(grid->parent, Widget_Flag::Hidden, true);
        }
        editing::set_dirty(grid->parent, {Dirty_Flag::Geometry});
        editing::request_redraw();
        mark_layout(state);
    }
    // Brings the new model in line with the text already typed. When the rebuild came from
    // home_navigation, fuzzy_finder_requery runs right after with just the remaining part of that
    // text.
    ff_grid_requery(f->grid_ctx, f->widget_state->query_buf);
    if (grid && f->grid_ctx) refresh_grid(grid);
    if (f->dropdown_enabled && f->dropdown_open && state) fuzzy_finder_show_dropdown(state, f);
}

// Called for each edit in the folder picker, so it skips the costly walk when both folder and
// depth are unchanged.
void fuzzy_finder_set_base_dir_if_changed(VXUI_FuzzyFinder* f, std::string_view folder, int64_t depth) {
    if (!f) return;
    // Compared before max_depth is overwritten on the next line; afterwards the two would be
    // equal.
    const bool same_depth = f->max_depth == depth;
    f->max_depth = depth;
    if (folder == f->base_dir && same_depth) return;
    fuzzy_finder_set_base_dir(f, std::string(folder));
}

// There is no check for an unchanged value, so a call with an index present rebuilds it.
void fuzzy_finder_set_include_files(VXUI_FuzzyFinder* f, bool on) {
    f->include_files = on;
    if (rebuild_wanted(f)) fuzzy_finder_set_base_dir(f, std::string(f->base_dir));
}

void fuzzy_finder_set_path_filter_regex(VXUI_FuzzyFinder* f, std::string_view pattern) {
    f->path_filter_regex.assign(pattern);
    if (rebuild_wanted(f)) fuzzy_finder_set_base_dir(f, std::string(f->base_dir));
}

// Directories on with files off is also what turns on home navigation in fuzzy_finder_requery.
void fuzzy_finder_set_include_directories(VXUI_FuzzyFinder* f, bool on) {
    f->include_directories = on;
    if (rebuild_wanted(f)) fuzzy_finder_set_base_dir(f, std::string(f->base_dir));
}

void fuzzy_finder_set_max_depth(VXUI_FuzzyFinder* f, int64_t depth) {
    // Negative depths become 0 before the comparison, so passing -3 when the depth is already 0
    // doesn't rebuild.
    if (depth < 0) depth = 0;
    if (depth == f->max_depth) return;
    f->max_depth = depth;
    if (rebuild_wanted(f)) fuzzy_finder_set_base_dir(f, std::string(f->base_dir));
}

void fuzzy_finder_set_max_files(VXUI_FuzzyFinder* f, int64_t count) {
    // Counts below 1 mean the default and are replaced first, so 0 on a finder already at the
    // default changes nothing.
    if (count < 1) count = kDefaultMaxFiles;
    if (count == f->max_files) return;
    f->max_files = count;
    if (rebuild_wanted(f)) fuzzy_finder_set_base_dir(f, std::string(f->base_dir));
}

void fuzzy_finder_requery(VXUI_FuzzyFinder* f) {
    if (!f || !f->widget_state) return;
    std::string query = f->widget_state->query_buf;
    // Applies only when directories are listed without files. It may replace the whole model,
    // which is why grid_ctx is tested after it and not before.
    if (f->include_directories && !f->include_files) query = home_navigation(f, query);
    if (!f->grid_ctx) return;
    ff_grid_requery(f->grid_ctx, query);
    if (VXUI_Grid* g = f->result_grid) {
        // Old row numbers mean nothing in the new results, so selection and scroll return to the
        // top, and Enter takes the first match.
        g->hot.selected_row = 0;
        g->hot.scroll_offset_y = 0;
        refresh_grid(g);
    }
}

// Frees what the finder owns and gives the grid back as it was found. The pointers and flags are
// reset at the end, so a second call has nothing left to free or restore.
void fuzzy_finder_cleanup(VXUI_FuzzyFinder* f) {
    if (!f) return;
    free_model(f);
    if (f->finder) ff_destroy(f->finder);
    f->finder = nullptr;
    delete f->widget_state;
    f->widget_state = nullptr;
    std::string().swap(f->base_dir);
    std::string().swap(f->path_filter_regex);
    if (VXUI_Grid* g = f->result_grid) {
        // The saved callback is put back only if the hook was installed; otherwise the grid would
        // lose a callback of its own.
        if (f->selection_hook_installed) {
            g->on_selection_change = f->prev_grid_selection_change;
            g->selection_callback_userdata = f->prev_grid_selection_userdata;
        }
        if (f->result_grid_focus_saved) kind_set_flag(g->parent, Widget_Flag::Accepts_Focus, f->result_grid_had_focus);
        // Cleared only while it still points at this finder, so a model attached by someone else
        // survives, and no pointer into the finder is left behind.
        if (g->interface == &f->grid_iface) g->interface = nullptr;
    }
    f->result_grid = nullptr;
    f->result_grid_index = -1;
    f->state_ref = nullptr;
    f->dropdown_open = false;
    f->selection_hook_installed = false;
    f->prev_grid_selection_change = nullptr;
    f->prev_grid_selection_userdata = nullptr;
    f->result_grid_focus_saved = false;
    f->result_grid_had_focus = false;
}
