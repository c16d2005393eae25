// The file picker: markup, set-up, path resolution and the finder callbacks.
#include "file_picker.h"

#include "file_picker_finders.h"
#include "font_registry.h"
#include "vxui_focus.h"
#include "vxui_kind_sizes.h"
#include "vxui_pool.h"
#include "vxui_widget_registry.h"
#include "vxui_label_text.h"
#include "vxui_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

const std::string_view file_picker_placeholder = "/* FILE_PICKER_PLACEHOLDER */";

// The code finds these widgets by name: finder_column, file_finder_label, directory_finder and
// file_finder are looked up below, so a rename here needs the same change there. Both result grids
// start hidden with no height.
const std::string_view file_picker_fragment = R"(widget finder_column: VBox {
      width: 30% max_width: 375 height: 100%
      widget dir_section: VBox {
        height: 68
        widget dir_finder_label: Label { text: "Directory Finder" height: 24 }
        widget directory_finder: FuzzyFinder { height: 32 }
        widget dir_results_gap: Spacer { height: 8 flex: 0 }
        widget directory_results: Grid { header_height: 0 autosize_columns: true height: 0 hidden: true }
      }
      widget finder_section_gap: Spacer { height: 12 flex: 0 }
      widget file_section: VBox {
        height: 68
        widget file_finder_label: Label { text: "File Finder" height: 24 }
        widget file_finder: FuzzyFinder { height: 32 }
        widget file_results_gap: Spacer { height: 8 flex: 0 }
        widget file_results: Grid { header_height: 0 autosize_columns: true height: 0 hidden: true }
      }
      widget finder_column_tail: Spacer { flex: 1 }
    }
    widget content_gap: Spacer { width: 8 flex: 0 })";

// Only the first placeholder is replaced; markup without one comes back unchanged.
std::string file_picker_assemble_markup(std::string_view markup) {
    std::string out(markup);
    const size_t at = out.find(file_picker_placeholder);
    if (at != std::string::npos) out.replace(at, file_picker_placeholder.size(), file_picker_fragment);
    return out;
}

// ---- Paths ----------------------------------------------------------------------

namespace {

std::string home_dir() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool is_directory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(std::string_view a, std::string_view b) {
    std::string out(a);
    out += '/';
    out += b;
    return file_picker_clean_path(out);
}

std::string_view trim_space(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

// Works on the text alone and never looks at the disk, so ".." removes the element before it even
// where that is a symbolic link. "/a/./b//../c" gives "/a/c", "/../x" gives "/x", and "a/.." or an
// empty path gives ".".
std::string file_picker_clean_path(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    // The last round may start at path.size(), where it sees an empty part; i then becomes
    // path.size() + 1 and ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A ".." that was kept cannot be taken back by the next one, so "../../a" stays as it
            // is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);  // a relative path may climb above its start
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty()) out = ".";
    return out;
}

// Tries the home folder, then an absolute path, then the base folder. "~" and "~/x" need HOME to
// be set; "~x" is an ordinary name and goes below the base. An absolute path, or any text when
// there is no base, is returned uncleaned, while joined paths are cleaned.
std::string resolve_path_below(std::string_view base_dir, std::string_view text) {
    if (text.empty()) return {};
    const std::string home = home_dir();
    if (text[0] == '~' && !home.empty()) {
        if (text.size() == 1) return home;
        if (text[1] == '/' || text[1] == '\\') return join(home, text.substr(2));
    }
    if (text[0] == '/') return std::string(text);
    if (!base_dir.empty()) return join(base_dir, text);
    return std::string(text);
}

std::string resolve_finder_path(VXUI_FuzzyFinder* finder, std::string_view text) {
    return resolve_path_below(finder ? file_picker_finder_base_dir(finder) : std::string_view(), text);
}

// Looks below the base folder first, then below the home folder for a bare name, and last lets
// realpath resolve the text against the working directory. True does not promise that the folder
// exists: the last step also returns text that could not be resolved, so callers have to test the
// result.
bool resolve_directory_below(std::string_view base_dir, std::string_view text, std::string* out) {
    out->clear();
    if (text.empty()) return false;
    std::string candidate = resolve_path_below(base_dir, text);
    if (is_directory(candidate)) {
        *out = std::move(candidate);
        return true;
    }
    const std::string_view trimmed = trim_space(text);
    if (trimmed.empty()) return false;
    // Only a bare name such as "Documents" is tried below home; "a/b" and ".x" go straight to
    // realpath.
    if (trimmed.find_first_of("/\\") == std::string_view::npos && trimmed[0] != '.') {
        candidate = join(home_dir(), trimmed);
        if (is_directory(candidate)) {
            *out = std::move(candidate);
            return true;
        }
    }
    const std::string t(trimmed);
    char resolved[PATH_MAX];
    errno = 0;
    // When realpath fails it sets errno, and the trimmed text is returned as typed.
    if (::realpath(t.c_str(), resolved))
        *out = resolved;
    else
        *out = errno != 0 ? t : std::string();
    return true;
}

bool resolve_directory_input_path(VXUI_FuzzyFinder* finder, std::string_view text, std::string* out) {
    return resolve_directory_below(finder ? file_picker_finder_base_dir(finder) : std::string_view(), text, out);
}

// ---- Set-up ---------------------------------------------------------------------

namespace {

// The finder named `name`, or nothing with the message for a missing or
// wrongly typed widget.
VXUI_FuzzyFinder* find_finder(VXUI_State* ui, const char* name) {
    // The first lookup takes any kind, so that the message can tell a missing widget from one of
    // the wrong kind.
    const VXUI_UIIndex any = vxui_find_widget_by_name(ui, name);
    if (any < 0) {
        std::fprintf(stderr, "file_picker: could not find %s widget\n", name);
        return nullptr;
    }
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, name, VXUI_WidgetKind::FuzzyFinder);
    if (index < 0) {
        std::fprintf(stderr, "file_picker: %s widget is not a FuzzyFinder\n", name);
        return nullptr;
    }
    // The kind was checked above, which is what this cast depends on.
    return reinterpret_cast<VXUI_FuzzyFinder*>(vxui_tree_get_widget_base(ui, index));
}

}  // namespace

void file_picker_fit_label(VXUI_State* ui) {
    const VXUI_UIIndex label = vxui_find_widget_by_name(ui, "file_finder_label", VXUI_WidgetKind::Label);
    const VXUI_UIIndex column = vxui_find_widget_by_name(ui, "finder_column", VXUI_WidgetKind::VBox);
    if (label < 0 || column < 0) return;
    // Without the label's font (a run with no font files) it cannot be
    // measured, and the layout could not draw it either.
    const Font_Asset font = font_asset_for_type(vxui_pool_get_label_ptr(&ui->widgets.pool,
                                                                         ui->widgets.handles[label].concrete_object_index)
                                                    ->font);
    const Font_Bytes bytes = font_get_data(font);
    if (bytes.empty()) return;
    // The bytes were fetched only to learn whether the font has any, so they are given back before
    // measuring.
    font_release_data(font);
    VXUI_Tree& tree = ui->widgets;
    const VXUI_Handle& label_handle = tree.handles[label];
    const VXUI_Handle& column_handle = tree.handles[column];
    const VXUI_Intrinsic_Size size = label_get_intrinsic_size(&tree.pool, label_handle.concrete_object_index, ui);
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree.pool, column_handle.kind, column_handle.concrete_object_index);
    // The label's measured width becomes the column's minimum, so that its 30% share of a narrow
    // window does not cut the label short.
    base->box_model.constraints.min_width = float(size.width);
    base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Min_Width);
    base->dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Preferred_Size));
    ui->any_dirty = true;
}

// The contexts store the picker's address and the callbacks go through it, so the picker must stay
// in place for as long as they can run. A finder that is not found leaves its pointer null, and
// the other one is still set up.
void file_picker_init(File_Picker* picker, VXUI_State* ui, File_Picker_Chosen_Proc on_file_chosen, void* user_data,
                      std::string_view file_pattern, std::string_view label_text) {
    picker->ui = ui;
    picker->on_file_chosen = on_file_chosen;
    picker->user_data = user_data;
    picker->file_pattern = std::string(file_pattern);
    vxui_label_set_text(ui, "file_finder_label", label_text);
    // Has to follow the new label text, because it measures that text.
    file_picker_fit_label(ui);
    const std::string home = home_dir();

    picker->directory_finder = find_finder(ui, "directory_finder");
    if (picker->directory_finder) {
        picker->directory_context = File_Picker_Context{picker->directory_finder, picker};
        file_picker_setup_directory_finder(picker, home);
        vxui_request_focus(ui, vxui_find_widget_by_name(ui, "directory_finder", VXUI_WidgetKind::FuzzyFinder), false);
    }
    picker->file_finder = find_finder(ui, "file_finder");
    if (picker->file_finder) {
        picker->file_context = File_Picker_Context{picker->file_finder, picker};
        file_picker_setup_file_finder(picker);
    }
}

// ---- Callbacks ------------------------------------------------------------------

void on_directory_select(std::string_view text, void* context) {
    // The context has to be a File_Picker_Context, as file_picker_init fills them; incomplete ones
    // are ignored.
    auto* c = static_cast<File_Picker_Context*>(context);
    if (c == nullptr || c->picker == nullptr || c->finder == nullptr) return;
    std::string path;
    resolve_directory_input_path(c->finder, text, &path);
    // The chosen folder becomes the base for the file finder. It is tested again because the
    // resolved path may not exist, and a bad choice then leaves the old base in place.
    if (c->picker->file_finder && is_directory(path)) file_picker_finder_set_base_dir(c->picker->file_finder, path);
}

void on_file_select(std::string_view text, void* context) {
    auto* c = static_cast<File_Picker_Context*>(context);
    if (c == nullptr || c->picker == nullptr || c->finder == nullptr) return;
    // Relative text is resolved against the base that on_directory_select last set. Whether the
    // file exists is not tested, so on_file_chosen must cope with a missing one.
    const std::string path = resolve_finder_path(c->finder, text);
    if (c->picker->on_file_chosen) c->picker->on_file_chosen(path, c->picker->user_data);
}

// Nothing was chosen, so on_file_chosen is not called and the base folder stays as it was.
void file_picker_on_cancel(void*) {}
