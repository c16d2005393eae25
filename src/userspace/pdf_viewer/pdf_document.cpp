// The open document and the viewer state: opening, closing, page stepping
// and the error texts.
#include "pdf_viewer_state.h"

#include "vxui_label_text.h"

#include <algorithm>
#include <cstdio>

// Holds the one application record and takes a document from path to first draw: the path is
// trimmed, the open document closed, the new file opened through the engine, its loadable pages
// counted and the viewer fields reset. pdf_app() builds the record on first use, and the status
// and open procedures reach the viewer through it. The engine keeps its error code after a failed
// open, so the message procedures can still turn it into text afterwards.
Pdf_Viewer_App& pdf_app() {
    static Pdf_Viewer_App app;
    return app;
}

void pdf_set_status(std::string_view text) {
    if (pdf_app().ui == nullptr) return;
    status_line_set(&pdf_app().status, pdf_app().ui, text);
}

// ---- White space --------------------------------------------------------------------

namespace {

// The range 0x2000 to 0x200A stops short of the zero-width space U+200B, which therefore stays in
// a trimmed path. The 0xFFFFFFFF that decode_at gives for a bad byte matches nothing here, so
// trimming stops at it.
bool is_unicode_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point starting at `i` and its length in bytes; a byte that does
// not start a valid sequence counts as itself (never white space).
uint32_t decode_at(std::string_view s, size_t i, size_t* len) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a continuation byte or an
    // impossible lead.
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + size_t(n) > s.size()) {
        *len = 1;
        return 0xFFFFFFFFu;
    }
    // The mask strips the length bits. For E2 80 83, n is 3 and the mask 0x0F, so c starts at 2,
    // becomes 0x80, then 0x2003, an em space.
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((cb & 0xC0) != 0x80) {
            *len = 1;
            return 0xFFFFFFFFu;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    *len = size_t(n);
    return c;
}

}  // namespace

// The result is a view into `text`, so it lives no longer than the caller's bytes. All-space input
// gives an empty view.
std::string_view pdf_trim_space(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t len = 0;
        if (!is_unicode_space(decode_at(text, start, &len))) break;
        start += len;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80 && end - b < 4) --b;
        size_t len = 0;
        const uint32_t c = decode_at(text, b, &len);
        // The decoded character must end exactly at `end`; otherwise the tail is malformed and is
        // kept. For "a" followed by C2 A0, b moves back to 1, U+00A0 has length 2, 1 + 2 equals 3,
        // and `end` drops to 1.
        if (b + len != end || !is_unicode_space(c)) break;
        end = b;
    }
    return text.substr(start, end - start);
}

// ---- Errors -----------------------------------------------------------------------

const char* pdf_error_text(uint32_t code) {
    // Codes 0 to 6 are the values of Pdf_Error_Code; 7 and 8 have no value there.
    switch (code) {
        case 0: return "No error";
        case 1: return "Unknown PDFium error";
        case 2: return "File not found or could not be opened";
        case 3: return "File is not a valid PDF or is corrupted";
        case 4: return "Password required or incorrect password";
        case 5: return "Unsupported PDF security scheme";
        case 6: return "Page not found or page content error";
        case 7: return "XFA load error";
        case 8: return "XFA layout error";
        default: return "Unrecognized PDFium error";
    }
}

// The order matters: without a document only the engine's code can explain the failure, while with
// one open the page count is looked at before the viewer's own message.
std::string pdf_open_failure_reason(const Viewer_State* viewer) {
    if (viewer == nullptr || viewer->document == nullptr) return pdf_error_text(pdf_engine_last_error());
    if (viewer->page_count <= 0) return "it has no pages";
    if (!viewer->last_error.empty()) return viewer->last_error;
    return "its first page could not be shown";
}

// ---- Records ----------------------------------------------------------------------

Viewer_State* viewer_state_create() { return new Viewer_State; }

void viewer_state_destroy(Viewer_State* viewer) {
    if (viewer == nullptr) return;
    // The document is a raw pointer that deleting the viewer would not free, so it is closed
    // first.
    action_close_file(viewer);
    delete viewer;
}

void render_frame_destroy(Render_Frame* frame) { *frame = Render_Frame{}; }

void set_owned_string(std::string* target, std::string_view text) { target->assign(text); }

void clear_error(Viewer_State* viewer) { viewer->last_error.clear(); }

PDF_Document* document_open(std::string_view path) {
    // The engine takes a C string and a string_view need not end in a zero byte, hence the copy.
    const std::string terminated(path);
    Pdf_Engine_Document* handle = pdf_engine_open(terminated.c_str());
    if (handle == nullptr) return nullptr;
    auto* doc = new PDF_Document;
    doc->handle = handle;
    doc->path = terminated;
    // An unreadable count comes back as -1 and is stored as 0, so the result can be a valid record
    // without pages. The caller owns it and gives it to document_close.
    doc->page_count = std::max<int64_t>(0, pdf_engine_page_count(handle));
    return doc;
}

namespace {

bool page_loads(Pdf_Engine_Document* handle, int64_t index) {
    Pdf_Engine_Page* page = pdf_engine_load_page(handle, index);
    pdf_engine_close_page(page);
    return page != nullptr;
}

}  // namespace

// The last page is tried first, so an intact file costs one page load. A failed probe also leaves
// PDF_ERR_PAGE as the engine's last error.
int64_t document_loadable_page_count(PDF_Document* doc) {
    if (doc == nullptr || doc->handle == nullptr || doc->page_count < 1) return 0;
    int64_t hi = doc->page_count - 1;
    if (page_loads(doc->handle, hi)) return doc->page_count;
    if (!page_loads(doc->handle, 0)) return 0;
    // A damaged file can claim far more pages than it has. The pages it has
    // are taken to come first: page `lo` loads and page `hi` does not.
    int64_t lo = 0;
    // Halves the gap between a page that loads and one that does not. With 10 pages claimed and 0
    // to 3 loading, hi goes 9 to 4, lo goes 0, 2, 3, and the result is 4.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (page_loads(doc->handle, mid) ? lo : hi) = mid;
    }
    return lo + 1;
}

void document_close(PDF_Document* doc) {
    if (doc == nullptr) return;
    if (doc->handle) pdf_engine_close(doc->handle);
    doc->handle = nullptr;
    delete doc;
}

// ---- Opening and closing ----------------------------------------------------------

void action_close_file(Viewer_State* viewer) {
    // Closing twice is harmless, since the document pointer is cleared after the first time. The
    // zoom is left alone and carries over to the next document.
    if (viewer == nullptr) return;
    if (viewer->document) {
        document_close(viewer->document);
        viewer->document = nullptr;
    }
    render_frame_destroy(&viewer->frame);
    viewer->current_path.clear();
    viewer->needs_render = false;
    viewer->current_page = 0;
    viewer->page_count = 0;
    clear_error(viewer);
}

bool action_open_file(std::string_view path, bool render_now) {
    Viewer_State* viewer = pdf_app().viewer;
    if (viewer == nullptr) return false;
    const std::string_view trimmed = pdf_trim_space(path);
    // An empty path is refused before the close below, so the current document stays open.
    if (trimmed.empty()) {
        pdf_set_status("Enter a PDF path first");
        return false;
    }
    // The path may point into the viewer's own strings: keep a copy across
    // the close.
    const std::string wanted(trimmed);
    // The old document goes before the new one is tried, so a failed open leaves the viewer empty.
    // If it was the last one open, the engine is also torn down and starts anew.
    action_close_file(viewer);
    PDF_Document* doc = document_open(wanted);
    if (doc == nullptr) {
        // Read at once, because a later failing engine call would replace the code.
        const uint32_t code = pdf_engine_last_error();
        char message[256];
        std::snprintf(message, sizeof message, "Open failed: %s (code=%u)", pdf_error_text(code), code);
        viewer->last_error = message;
        pdf_set_status(viewer->last_error.empty() ? "Failed to open PDF" : viewer->last_error);
        return false;
    }
    viewer->document = doc;
    // Only pages that load are offered: the count and the page buttons stop
    // before the first page that does not.
    viewer->page_count = document_loadable_page_count(doc);
    viewer->current_page = 0;
    viewer->zoom = std::clamp(viewer->zoom, viewer->min_zoom, viewer->max_zoom);
    viewer->needs_render = true;
    set_owned_string(&viewer->current_path, wanted);
    clear_error(viewer);
    pdf_app().page_ready = false;
    // The document is already installed here, so the result tells how the render went, not whether
    // the file opened.
    if (render_now) return document_render_page_fit_rgba();
    char message[128];
    std::snprintf(message, sizeof message, "Opened PDF: %lld pages. Preparing first render...",
                  static_cast<long long>(viewer->page_count));
    pdf_set_status(message);
    return true;
}

void viewer_step_page(Viewer_State* viewer, int step) {
    if (viewer == nullptr || viewer->document == nullptr || viewer->page_count <= 0) return;
    // Steps past either end stop at the first or last page: on page index 9 of 10, a step of +1
    // gives 9 again, and the next line returns without a redraw.
    const int64_t next = std::clamp<int64_t>(viewer->current_page + step, 0, viewer->page_count - 1);
    if (next == viewer->current_page) return;
    viewer->current_page = next;
    viewer->needs_render = true;
    document_render_page_fit_rgba();
}
