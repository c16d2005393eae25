// The viewer program's own options and its markup.
#include "pdf_viewer_program.h"

#include <cstdio>

namespace {

bool is_one_of(std::string_view arg, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (arg == n) return true;
    return false;
}

// "-name=" and "--name=" forms; the value after "=" into `value`.
bool has_value_prefix(std::string_view arg, std::string_view name, std::string_view* value) {
    // The size test guarantees that the "=" index exists. In "--pdf=a.pdf" the "=" is at 2 + 3 = 5
    // and the value starts at 6; "--pdf=" matches too, with an empty value. The view points into
    // arg, so callers copy it.
    for (std::string_view dashes : {"--", "-"}) {
        if (arg.size() > dashes.size() + name.size() && arg.substr(0, dashes.size()) == dashes &&
            arg.substr(dashes.size(), name.size()) == name && arg[dashes.size() + name.size()] == '=') {
            *value = arg.substr(dashes.size() + name.size() + 1);
            return true;
        }
    }
    return false;
}

// The exact length is compared first, so an empty argument never reaches arg[0], and a longer
// option sharing the beginning does not match.
bool is_option(std::string_view arg, std::string_view name) {
    return (arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name) ||
           (arg.size() == name.size() + 2 && arg.substr(0, 2) == "--" && arg.substr(2) == name);
}

// Options of this program's list that always take the argument after them,
// whatever it looks like. -trace-geometry and -export-markdown are not:
// their value is optional and never a word starting with "-".
bool takes_next_always(std::string_view arg) {
    for (std::string_view name : {"theme", "theme-variant", "mcp-port", "scheme", "font-scheme", "pdf", "file",
                                  "screenshot", "screenshot-and-continue"})
        if (is_option(arg, name)) return true;
    return false;
}

}  // namespace

// Works in separate passes: an explicit path option, then a bare file name if there was none, then
// the export option. A path option thus wins wherever it stands: "a.pdf --pdf b.pdf" opens b.pdf.
Pdf_Viewer_Options pdf_viewer_parse_options(const std::vector<std::string_view>& args,
                                            Pdf_Value_Option_Test value_option) {
    Pdf_Viewer_Options o;
    const size_t n = args.size();
    bool path_option = false;
    for (size_t i = 0; i < n && !path_option; ++i) {
        std::string_view value;
        if (has_value_prefix(args[i], "file", &value) || has_value_prefix(args[i], "pdf", &value)) {
            path_option = true;
            o.initial_path = std::string(value);
        } else if (is_one_of(args[i], {"--file", "-file", "--pdf", "-pdf"})) {
            path_option = true;
            // The next argument is taken whatever it looks like. If there is none, the path stays
            // empty, and path_option still prevents the search for a bare name.
            if (i + 1 < n)
                o.initial_path = std::string(args[i + 1]);
            else
                std::fprintf(stderr, "ERROR: --file/--pdf requires a path argument\n");
        }
    }
    if (!path_option) {
        for (size_t i = 0; i < n; ++i) {
            const std::string_view a = args[i];
            if (a == "--") {
                // After "--" the next argument is the file even if it begins with a dash.
                if (i + 1 < n) o.initial_path = std::string(args[i + 1]);
                break;
            }
            // Without this skip, the "dark" in "--theme dark a.pdf" would be taken for the
            // document.
            if (takes_next_always(a)) {
                i += 1;
                continue;
            }
            if (is_option(a, "export-markdown")) {
                // Must agree with the export pass below on what counts as OUT. "--export-markdown
                // out.md in.pdf" opens in.pdf, while a single name after the option is the output,
                // not the document.
                if (i + 1 < n && !args[i + 1].empty() && args[i + 1][0] != '-') i += 1;
                continue;
            }
            // The copy supplies the terminating zero that a string_view does not promise; the
            // temporary lives until the whole condition has been evaluated. The test may be null,
            // and it receives null when no argument follows.
            if (value_option && value_option(a, i + 1 < n ? std::string(args[i + 1]).c_str() : nullptr)) {
                i += 1;
                continue;
            }
            // An option nobody claimed is assumed to take no value, so the word after it can
            // become the document.
            if (!a.empty() && a[0] == '-') continue;
            o.initial_path = std::string(a);
            break;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        std::string_view value;
        // The "=" form accepts an output name that starts with a dash. An empty value leaves the
        // output path empty, just as when no OUT is given.
        if (has_value_prefix(args[i], "export-markdown", &value)) {
            o.export_requested = true;
            o.export_output_path = std::string(value);
            break;
        }
        if (is_one_of(args[i], {"--export-markdown", "-export-markdown"})) {
            o.export_requested = true;
            // A following word that starts with a dash is another option, so the export is
            // requested with an empty output path.
            if (i + 1 < n && !(args[i + 1].size() > 0 && args[i + 1][0] == '-'))
                o.export_output_path = std::string(args[i + 1]);
            break;
        }
    }
    return o;
}

// app_post_init looks up page_image, viewer_area and the three buttons by the names written here,
// so a rename must be made in both places.
std::string pdf_viewer_markup() {
    static const char* const markup = R"(widget main_window: Window {
  title: "PDF Viewer" width: 1280 height: 900
  widget root: VBox {
    widget top_bar: HBox {
      height: 40
      widget status_label: Label { text: "Pick a PDF with the fuzzy finder." height: 40 }
      widget top_bar_spacer: Spacer { flex: 1 }
      widget export_markdown_btn: Button { text: "Export Markdown" height: 32 }
      widget prev_btn: Button { text: "Prev" width: 72 height: 32 }
      widget next_btn: Button { text: "Next" width: 72 height: 32 }
    }
    widget root_gap: Spacer { height: 8 flex: 0 }
    widget content_row: HBox {
      /* The row takes what the top bar leaves: a height of 100% would be
         the whole window's and push the page's foot below its edge. */
      flex: 1
      /* FILE_PICKER_PLACEHOLDER */
      widget viewer_area: VBox {
        flex: 1 height: 100%
        widget page_image: Image { flex: 1 scale_mode: fit }
      }
    }
  }
})";
    return file_picker_assemble_markup(markup);
}
