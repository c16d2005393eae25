// The document's text as a Markdown file: a title with the file's path,
// then each page's cleaned text, under page headings when there are several
// pages.
#include "pdf_viewer_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool write_all(int fd, const std::string& text) {
    constexpr size_t max_chunk = size_t(1) << 30;
    size_t done = 0;
    while (done < text.size()) {
        const size_t chunk = std::min(max_chunk, text.size() - done);
        const ssize_t n = ::write(fd, text.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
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

std::string extract_page_text(PDF_Document* doc, int64_t index) {
    if (doc == nullptr || doc->handle == nullptr) return {};
    Pdf_Engine_Page* page = pdf_engine_load_page(doc->handle, index);
    if (page == nullptr) return {};
    std::vector<uint32_t> chars;
    const bool ok = pdf_engine_page_text(page, &chars);
    pdf_engine_close_page(page);
    if (!ok || chars.empty()) return {};
    std::vector<uint32_t> raw;
    raw.reserve(chars.size());
    for (uint32_t c : chars) {
        if (c == 0 || c == '\r' || c == 0xFFFE || c == 0xFFFF) continue;
        raw.push_back(c == '\t' || c == 0xA0 ? uint32_t(' ') : c);
    }
    return normalize_extracted_page_text(raw);
}

std::string convert_document_to_markdown(PDF_Document* doc) {
    const std::string_view title = doc ? pdf_trim_space(doc->path) : std::string_view();
    std::string out = "# ";
    out += title.empty() ? std::string_view("PDF Export") : title;
    bool any = false;
    const int64_t count = doc ? doc->page_count : 0;
    for (int64_t i = 0; i < count; ++i) {
        const std::string text = extract_page_text(doc, i);
        if (text.empty()) continue;
        any = true;
        out += "\n\n";
        if (count >= 2) {
            char heading[48];
            std::snprintf(heading, sizeof heading, "## Page %lld\n\n", static_cast<long long>(i + 1));
            out += heading;
        }
        out += text;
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
                                      std::string_view output_path, std::string* written_path) {
    written_path->clear();
    if (doc == nullptr || doc->handle == nullptr || doc->page_count < 1) return false;
    const std::string text = convert_document_to_markdown(doc);
    const std::string_view given = pdf_trim_space(output_path);
    const std::string path = given.empty() ? default_output_path_for_pdf(source_path) : std::string(given);
    // Opened without truncating first: when the output is the source PDF
    // itself (named directly, or a source whose default output is its own
    // name), writing would destroy the document, so the export is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat out_st {}, src_st {};
    const std::string source(pdf_trim_space(source_path));
    const bool same_file = fstat(fd, &out_st) == 0 && !source.empty() && ::stat(source.c_str(), &src_st) == 0 &&
                           out_st.st_dev == src_st.st_dev && out_st.st_ino == src_st.st_ino;
    if (same_file || ::ftruncate(fd, 0) != 0 || !write_all(fd, text)) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) return false;
    *written_path = path;
    return true;
}

void on_export_markdown_click(std::string_view, void*) {
    Viewer_State* viewer = pdf_app().viewer;
    if (viewer == nullptr || viewer->document == nullptr || viewer->page_count <= 0) {
        pdf_set_status("Open a PDF before exporting markdown");
        return;
    }
    std::string written;
    if (export_document_to_markdown_file(viewer->document, viewer->current_path, "", &written))
        pdf_set_status("Exported markdown: " + written);
    else
        pdf_set_status("Markdown export failed");
}
