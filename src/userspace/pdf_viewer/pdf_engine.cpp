// The MuPDF boundary: see the header. Inside every fz_try body only C calls
// and plain values appear, because MuPDF's long jump would skip C++
// destructors.
#include "pdf_engine.h"

#include "pdf_engine_memory.h"
#include "pdf_slug_device.h"
#include "pdf_whole_chars.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Puts MuPDF behind plain calls: a document is opened and counted, its pages loaded, then drawn
// into a bitmap or read as text, with thrown errors turned into a failed result and a stored code.
// One shared context serves all open documents; the first open creates it and the last close drops
// it. Pages have no share in that count, so close them before their document, while the context
// that must drop them still exists.
struct Pdf_Engine_Document {
    pdf_document* pdf = nullptr;
};

struct Pdf_Engine_Page {
    fz_page* page = nullptr;
    // Measured once at load, so the size queries need no call into MuPDF that could throw.
    fz_rect bounds{};
};

namespace {

fz_context* g_ctx = nullptr;
int64_t g_users = 0;
int64_t g_starts = 0;
// Kept outside the context, so it survives the engine being torn down. A successful call does not
// reset it.
Pdf_Error_Code g_last_error = PDF_ERR_SUCCESS;

// MuPDF prints its warnings and errors itself; the viewer reports failures
// through its status line, and a damaged file would otherwise flood the
// terminal with repair notes.
void quiet(void*, const char*) {}

void* engine_malloc(void*, size_t size) { return pdf_engine_block_alloc(size); }
void* engine_realloc(void*, void* block, size_t size) { return pdf_engine_block_resize(block, size); }
void engine_free(void*, void* block) { pdf_engine_block_free(block); }

const fz_alloc_context g_engine_alloc = {nullptr, engine_malloc, engine_realloc, engine_free};

// Each successful call needs one engine_release. On failure the count stays 0, so the next open
// tries again.
bool engine_acquire() {
    if (g_users == 0) {
        // The second argument is the lock table; without one, MuPDF must not be used from several
        // threads at once.
        g_ctx = fz_new_context(&g_engine_alloc, nullptr, FZ_STORE_DEFAULT);
        if (g_ctx == nullptr) return false;
        fz_set_warning_callback(g_ctx, quiet, nullptr);
        fz_set_error_callback(g_ctx, quiet, nullptr);
        g_starts += 1;
    }
    g_users += 1;
    return true;
}

void engine_release() {
    if (g_users <= 0) return;
    g_users -= 1;
    if (g_users == 0 && g_ctx) {
        fz_drop_context(g_ctx);
        g_ctx = nullptr;
    }
}

bool message_mentions(const char* message, const char* word) {
    return message != nullptr && std::strstr(message, word) != nullptr;
}

}  // namespace

int64_t pdf_engine_user_count() { return g_users; }
int64_t pdf_engine_start_count() { return g_starts; }
Pdf_Error_Code pdf_engine_last_error() { return g_last_error; }
void pdf_engine_set_last_error(Pdf_Error_Code code) { g_last_error = code; }

Pdf_Engine_Document* pdf_engine_open(const char* path) {
    // A file that cannot be opened for reading, or is not a regular file, is
    // told apart from a damaged one before the engine sees it.
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The descriptor serves
    // just for the check below; MuPDF opens the path itself.
    if (fd < 0) {
        g_last_error = PDF_ERR_FILE;
        return nullptr;
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        g_last_error = PDF_ERR_FILE;
        return nullptr;
    }
    // From here each failing path must release the engine; on success the hold lasts until
    // pdf_engine_close.
    if (!engine_acquire()) {
        g_last_error = PDF_ERR_UNKNOWN;
        return nullptr;
    }
    fz_context* ctx = g_ctx;
    // Locals changed inside fz_try and read after a long jump must be volatile, or their values
    // are indeterminate.
    pdf_document* volatile pdf = nullptr;
    volatile Pdf_Error_Code code = PDF_ERR_SUCCESS;
    fz_try(ctx) {
        pdf = pdf_open_document(ctx, path);
        // A locked file opens without an error, so it has to be asked about; the document is then
        // dropped below.
        if (pdf_needs_password(ctx, pdf)) code = PDF_ERR_PASSWORD;
    }
    fz_catch(ctx) {
        const char* message = fz_caught_message(ctx);
        // The code depends on the wording of MuPDF's message: text containing "crypt" gives
        // PDF_ERR_SECURITY, other text PDF_ERR_FORMAT.
        code = message_mentions(message, "encryption") || message_mentions(message, "crypt") ? PDF_ERR_SECURITY
                                                                                               : PDF_ERR_FORMAT;
    }
    if (code != PDF_ERR_SUCCESS) {
        // Non-null for a locked file, null when the open itself threw. It must go before
        // engine_release, which may drop the context.
        if (pdf) pdf_drop_document(ctx, pdf);
        engine_release();
        g_last_error = code;
        return nullptr;
    }
    auto* doc = new Pdf_Engine_Document;
    doc->pdf = pdf;
    return doc;
}

void pdf_engine_close(Pdf_Engine_Document* doc) {
    if (doc == nullptr) return;
    // Same order as in the failed open: the document needs a live context, so the release comes
    // last.
    if (doc->pdf && g_ctx) pdf_drop_document(g_ctx, doc->pdf);
    delete doc;
    engine_release();
}

int64_t pdf_engine_page_count(Pdf_Engine_Document* doc) {
    if (doc == nullptr || g_ctx == nullptr) return -1;
    fz_context* ctx = g_ctx;
    volatile int count = -1;
    fz_try(ctx) { count = pdf_count_pages(ctx, doc->pdf); }
    fz_catch(ctx) {
        count = -1;
        g_last_error = PDF_ERR_FORMAT;
    }
    return count;
}

Pdf_Engine_Page* pdf_engine_load_page(Pdf_Engine_Document* doc, int64_t index) {
    // MuPDF takes the index as an int, so larger values are refused before the cast.
    if (doc == nullptr || g_ctx == nullptr || index < 0 || index > INT32_MAX) {
        g_last_error = PDF_ERR_PAGE;
        return nullptr;
    }
    fz_context* ctx = g_ctx;
    fz_page* volatile page = nullptr;
    fz_rect bounds{};
    bool ok = true;
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->pdf->super, int(index));
        bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) { ok = false; }
    if (!ok) {
        // Set when the page loaded but measuring it threw; without this drop the page would leak.
        if (page) fz_drop_page(ctx, page);
        g_last_error = PDF_ERR_PAGE;
        return nullptr;
    }
    auto* p = new Pdf_Engine_Page;
    p->page = page;
    p->bounds = bounds;
    return p;
}

void pdf_engine_close_page(Pdf_Engine_Page* page) {
    if (page == nullptr) return;
    if (page->page && g_ctx) fz_drop_page(g_ctx, page->page);
    delete page;
}

float pdf_engine_page_width(Pdf_Engine_Page* page) { return page ? page->bounds.x1 - page->bounds.x0 : 0.0f; }
float pdf_engine_page_height(Pdf_Engine_Page* page) { return page ? page->bounds.y1 - page->bounds.y0 : 0.0f; }

bool pdf_engine_render_page(Pdf_Engine_Page* page, const Pdf_Bitmap* bitmap, float scale_x, float scale_y) {
    if (page == nullptr || bitmap == nullptr || g_ctx == nullptr) {
        g_last_error = PDF_ERR_PAGE;
        return false;
    }
    fz_context* ctx = g_ctx;
    // The left matrix applies first: the page corner moves to the origin, then the scale follows.
    // With x0 = 10 and scale_x = 2, x = 60 lands at (60 - 10) * 2 = 100.
    const fz_matrix ctm = fz_concat(fz_translate(-page->bounds.x0, -page->bounds.y0), fz_scale(scale_x, scale_y));
    fz_device* volatile dev = nullptr;
    bool ok = true;
    fz_try(ctx) {
        dev = slug_device_new(ctx, bitmap);
        fz_run_page(ctx, page->page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
    }
    // Runs after success and failure alike, and dropping a null device does nothing, so a failed
    // slug_device_new needs no case of its own.
    fz_always(ctx) { fz_drop_device(ctx, dev); }
    fz_catch(ctx) { ok = false; }
    if (!ok) g_last_error = PDF_ERR_PAGE;
    return ok;
}

bool pdf_engine_page_text(Pdf_Engine_Page* page, std::vector<uint32_t>* out) {
    // Cleared before any check, so a failed call leaves an empty list and not the previous page's
    // text.
    out->clear();
    if (page == nullptr || g_ctx == nullptr) {
        g_last_error = PDF_ERR_PAGE;
        return false;
    }
    fz_context* ctx = g_ctx;
    fz_stext_page* volatile text = nullptr;
    fz_device* volatile dev = nullptr;
    bool ok = true;
    // The whole page as drawn: its contents, then its annotations and form
    // fields, whose text (a comment, a typed value) is on the page too.
    fz_try(ctx) {
        fz_stext_options options{};
        text = fz_new_stext_page(ctx, page->bounds);
        dev = fz_new_stext_device(ctx, text, &options);
        text_chars_make_whole(dev);
        fz_run_page(ctx, page->page, dev, fz_identity, nullptr);
        // Closing finishes the text page, so it must come before the walk below.
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) { fz_drop_device(ctx, dev); }
    fz_catch(ctx) { ok = false; }
    if (!ok) {
        fz_drop_stext_page(ctx, text);
        g_last_error = PDF_ERR_PAGE;
        return false;
    }
    // Walking the finished text page calls nothing that can jump.
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        // The block's data is a union, and `u.t` is valid for text blocks alone; image blocks must
        // be skipped.
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) out->push_back(uint32_t(ch->c));
            // Lines "ab" and "c" give a, b, line feed, c, line feed, so the last line ends in one
            // too.
            out->push_back('\n');
        }
    }
    // Blocks, lines and characters belong to the text page, so it is dropped after the walk.
    fz_drop_stext_page(ctx, text);
    return true;
}
