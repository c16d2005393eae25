// The document's text as a Markdown file: a title with the file's path,
// then each page's cleaned text, under page headings when there are several
// pages.
#include "named_file.h"
#include "pdf_viewer_state.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

void append_utf8(std::string* out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Characters that start or end inline markup anywhere in a line: emphasis,
// code, links and images, raw HTML and entities, table cells,
// strike-through, and the backslash itself.
bool is_inline_special(char c) {
    switch (c) {
    case '\\': case '*': case '_': case '`': case '[': case ']': case '<': case '>':
    case '|': case '~': case '&': return true;
    default: return false;
    }
}

// Autolinks need no markup in this dialect: a scheme's "://", a "www." or
// an e-mail's "@" in plain text is enough. Escaping the one character they
// hinge on keeps the text as it is and takes the link away.
bool starts_autolink(std::string_view line, size_t i) {
    const char c = line[i];
    if (c == '@') return true;
    if (c == ':') return line.substr(i, 3) == "://";
    if (c == '.') return i >= 3 && (line.substr(i - 3, 3) == "www" || line.substr(i - 3, 3) == "WWW");
    return false;
}

// One line of page text: what would open a block at its start (headings,
// list items, quotes, setext underlines, thematic breaks) and every inline
// special character get a backslash. Lines never start with spaces here:
// the clean-up removed them.
void escape_line(std::string_view line, std::string* out) {
    size_t i = 0;
    if (!line.empty() && (line[0] == '#' || line[0] == '-' || line[0] == '+' || line[0] == '=')) {
        out->push_back('\\');
        out->push_back(line[0]);
        i = 1;
    } else {
        size_t digits = 0;
        while (digits < line.size() && digits < 10 && is_ascii_digit(line[digits])) ++digits;
        if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
            out->append(line.substr(0, digits));
            out->push_back('\\');
            out->push_back(line[digits]);
            i = digits + 1;
        }
    }
    for (; i < line.size(); ++i) {
        if (is_inline_special(line[i]) || starts_autolink(line, i)) out->push_back('\\');
        out->push_back(line[i]);
    }
}

}  // namespace

std::string normalize_extracted_page_text(const std::vector<uint32_t>& raw) {
    std::string out;
    bool text_seen = false, space_pending = false;
    int feeds = 0;
    for (uint32_t c : raw) {
        if (c == '\r') continue;
        if (c == ' ' || c == '\t' || c == 0xA0) {
            if (text_seen) space_pending = true;
        } else if (c == '\n') {
            if (!text_seen || feeds >= 2) continue;
            out.push_back('\n');
            feeds += 1;
            space_pending = false;
        } else {
            if (space_pending && feeds == 0) out.push_back(' ');
            append_utf8(&out, c);
            text_seen = true;
            feeds = 0;
            space_pending = false;
        }
    }
    return std::string(pdf_trim_space(out));
}

std::vector<uint32_t> page_chars_to_raw_text(const std::vector<uint32_t>& chars) {
    std::vector<uint32_t> raw;
    raw.reserve(chars.size());
    for (const uint32_t c : chars) {
        if (c == 0 || c == '\r' || c == 0xFFFE || c == 0xFFFF) continue;
        // Two neighbouring UTF-16 halves here may come from two glyphs, so
        // they are never joined: the engine boundary already made the
        // halves of one glyph one character, and a half still here is on
        // its own (the UTF-8 writer makes it U+FFFD).
        raw.push_back(c == '\t' || c == 0xA0 ? uint32_t(' ') : c);
    }
    return raw;
}

bool extract_page_text_of_loaded_page(PDF_Document* doc, int64_t index, std::string* text) {
    text->clear();
    if (doc == nullptr || doc->handle == nullptr) return false;
    Pdf_Engine_Page* page = pdf_engine_load_page(doc->handle, index);
    if (page == nullptr) return false;
    std::vector<uint32_t> chars;
    const bool ok = pdf_engine_page_text(page, &chars);
    pdf_engine_close_page(page);
    if (ok && !chars.empty()) *text = normalize_extracted_page_text(page_chars_to_raw_text(chars));
    return true;
}

std::string extract_page_text(PDF_Document* doc, int64_t index) {
    std::string text;
    extract_page_text_of_loaded_page(doc, index, &text);
    return text;
}

std::string escape_page_text_for_markdown(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    while (true) {
        const size_t nl = text.find('\n');
        escape_line(text.substr(0, nl), &out);
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string convert_document_to_markdown(PDF_Document* doc, int64_t* stopped_at) {
    if (stopped_at) *stopped_at = -1;
    const std::string_view title = doc ? pdf_trim_space(doc->path) : std::string_view();
    std::string out = "# ";
    out += title.empty() ? std::string_view("PDF Export") : title;
    bool any = false;
    const int64_t count = doc ? doc->page_count : 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string text;
        // A page that cannot be loaded ends the export: the pages after it
        // are most likely missing too (a page count that a damaged file
        // overstates), and trying each of them could take hours.
        if (!extract_page_text_of_loaded_page(doc, i, &text)) {
            if (stopped_at) *stopped_at = i;
            break;
        }
        if (text.empty()) continue;
        any = true;
        out += "\n\n";
        if (count >= 2) {
            char heading[48];
            std::snprintf(heading, sizeof heading, "## Page %lld\n\n", static_cast<long long>(i + 1));
            out += heading;
        }
        out += escape_page_text_for_markdown(text);
    }
    if (!any) out += "\n\n_No extractable text found._";
    return out;
}

std::string default_output_path_for_pdf(std::string_view source_path) {
    const std::string_view path = pdf_trim_space(source_path);
    if (path.empty()) return "pdf_export.md";
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const int64_t s = slash == std::string_view::npos ? -1 : int64_t(slash);
    const int64_t d = dot == std::string_view::npos ? -1 : int64_t(dot);
    const std::string_view base = s < d ? path.substr(0, size_t(d)) : path;
    if (base.empty()) return "pdf_export.md";
    return std::string(base) + ".md";
}

bool export_document_to_markdown_file(PDF_Document* doc, std::string_view source_path,
                                      std::string_view output_path, std::string* written_path, std::string* why) {
    written_path->clear();
    std::string ignored;
    if (why == nullptr) why = &ignored;
    why->clear();
    if (doc == nullptr || doc->handle == nullptr || doc->page_count < 1) return false;
    int64_t stopped_at = -1;
    const std::string text = convert_document_to_markdown(doc, &stopped_at);
    const std::string_view given = pdf_trim_space(output_path);
    const std::string path = given.empty() ? default_output_path_for_pdf(source_path) : std::string(given);
    // When the output is the source PDF itself (named directly, or a source
    // whose default output is its own name), writing would destroy the
    // document, so the export is refused. A link is not followed here:
    // writing refuses it below.
    struct stat out_st {}, src_st {};
    const std::string source(pdf_trim_space(source_path));
    if (::lstat(path.c_str(), &out_st) == 0 && !source.empty() && ::stat(source.c_str(), &src_st) == 0 &&
        out_st.st_dev == src_st.st_dev && out_st.st_ino == src_st.st_ino) {
        *why = "the output is the open document";
        return false;
    }
    // Written whole beside the output and renamed over it, so a write that
    // stops part-way leaves the earlier file; a link, FIFO or folder at the
    // output (unpacked with the PDF, say) is refused, never written through.
    const Named_File_Result written = named_file_replace(path, text);
    if (!written.ok()) {
        if (written.error == Named_File_Error::Symbolic_Link) *why = "the output is a symbolic link";
        else if (written.error == Named_File_Error::Not_Regular) *why = "the output is not a regular file";
        else *why = named_file_reason(written);
        return false;
    }
    *written_path = path;
    if (stopped_at >= 0) {
        // Short enough for the status line beside the buttons; the pages
        // before it are in the file.
        char message[96];
        std::snprintf(message, sizeof message, "stopped at page %lld, which could not be loaded",
                      static_cast<long long>(stopped_at + 1));
        *why = message;
        return false;
    }
    return true;
}

bool export_markdown_and_report(PDF_Document* doc, std::string_view source_path, std::string_view output_path,
                                std::string* said) {
    std::string written, why;
    const bool ok = export_document_to_markdown_file(doc, source_path, output_path, &written, &why);
    const std::string text = ok            ? "Exported markdown: " + written
                             : why.empty() ? std::string("Markdown export failed")
                                           : "Markdown export failed: " + why;
    pdf_set_status(text);
    if (said) *said = text;
    return ok;
}

void on_export_markdown_click(std::string_view, void*) {
    Viewer_State* viewer = pdf_app().viewer;
    if (viewer == nullptr || viewer->document == nullptr || viewer->page_count <= 0) {
        pdf_set_status("Open a PDF before exporting markdown");
        return;
    }
    export_markdown_and_report(viewer->document, viewer->current_path, "");
}
