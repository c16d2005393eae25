// Diff documents: creation, the text store, the callbacks that the parser's
// actions call, and diff_parse_unified.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>

#include "diff_callbacks.h"

// ============================================================================
// text store
// ============================================================================

namespace {

constexpr int64_t k_first_store_block = 64 * 1024;
constexpr int64_t k_max_store_block = 4 * 1024 * 1024;
constexpr int64_t k_first_line_block = 1024;
constexpr int64_t k_max_line_block = 64 * 1024;
constexpr size_t k_huge_page = 2 * 1024 * 1024;

// Blocks of 64 KiB and more are faulted in with one call, those of 2 MiB
// and more are also aligned to and advised as huge pages, and a destroyed
// document's blocks of 64 KiB and more wait in a small per-thread cache for
// the next document: on this machine class, faulting in and zeroing fresh
// pages costs more than parsing the text, and a diff viewer parses again
// and again. The cache holds at most k_cache_bytes.
constexpr size_t k_cached_block = 64 * 1024;
constexpr int64_t k_cache_bytes = 256 * 1024 * 1024;

struct Block_Cache {
    std::vector<std::pair<void*, size_t>> blocks;
    int64_t bytes = 0;
    ~Block_Cache() {
        for (auto& b : blocks) std::free(b.first);
    }
};

thread_local Block_Cache t_cache;

// The size a cached block really has: a multiple of 64 KiB, or of 2 MiB
// from 2 MiB on.
size_t block_size(int64_t size) {
    auto n = static_cast<size_t>(size);
    size_t unit = n < k_huge_page ? k_cached_block : k_huge_page;
    return (n + unit - 1) / unit * unit;
}

// populate: fault the whole block in now, for blocks that will be filled;
// a reservation sized from an estimate is left to fault in on first touch
// instead (a huge page at a time from 2 MiB on), so its unused tail costs
// nothing.
void* big_alloc(int64_t size, bool populate = true) {
    if (size <= 0) return nullptr;
    if (static_cast<size_t>(size) < k_cached_block) return std::malloc(static_cast<size_t>(size));
    size_t n = block_size(size);
    Block_Cache& c = t_cache;
    for (size_t i = c.blocks.size(); i-- > 0;) {
        if (c.blocks[i].second != n) continue;
        void* p = c.blocks[i].first;
        c.blocks[i] = c.blocks.back();
        c.blocks.pop_back();
        c.bytes -= static_cast<int64_t>(n);
        return p;
    }
    void* p = std::aligned_alloc(n < k_huge_page ? 4096 : k_huge_page, n);
    if (p) {
        if (n >= k_huge_page) madvise(p, n, MADV_HUGEPAGE);
        if (populate || n < k_huge_page) madvise(p, n, MADV_POPULATE_WRITE);  // one call instead of a fault per page
    }
    return p;
}

// size is what big_alloc was asked for.
void big_free(void* p, int64_t size) {
    if (!p) return;
    if (static_cast<size_t>(size) < k_cached_block) {
        std::free(p);
        return;
    }
    size_t n = block_size(size);
    Block_Cache& c = t_cache;
    if (c.bytes + static_cast<int64_t>(n) > k_cache_bytes) {
        std::free(p);
        return;
    }
    c.blocks.emplace_back(p, n);
    c.bytes += static_cast<int64_t>(n);
}

}  // namespace

void* diff_block_alloc(int64_t bytes) { return big_alloc(bytes); }
void* diff_block_reserve(int64_t bytes) { return big_alloc(bytes, false); }
void diff_block_free(void* block, int64_t bytes) { big_free(block, bytes); }

std::string_view diff_store_copy(Diff_Text_Store* store, std::string_view text) {
    if (!store || text.empty()) return {};
    if (store->source && text.data() >= store->source &&
        text.data() + text.size() <= store->source + store->source_size)
        return text;
    int64_t n = static_cast<int64_t>(text.size());
    if (store->blocks.empty() || store->used + n > store->capacity) {
        int64_t size = store->capacity ? store->capacity * 2 : k_first_store_block;
        if (size > k_max_store_block) size = k_max_store_block;
        if (size < n) size = n;
        char* block = static_cast<char*>(big_alloc(size));
        if (!block) return {};
        store->blocks.push_back(block);
        store->block_sizes.push_back(size);
        store->capacity = size;
        store->used = 0;
    }
    char* out = store->blocks.back() + store->used;
    std::memcpy(out, text.data(), text.size());
    store->used += n;
    return {out, text.size()};
}

bool diff_hunk_append_line(Diff_Document* doc, Diff_Hunk* hunk, const Diff_Line& line) {
    Diff_Line_Blocks& b = doc->line_blocks;
    Diff_Line* top = b.blocks.empty() ? nullptr : b.blocks.back() + b.used;
    bool at_top = hunk->lines.empty() || hunk->lines.end() == top;
    if (b.blocks.empty() || !at_top || b.used >= b.capacity) {
        // A new block; the hunk's lines move along so they stay side by side.
        int64_t size = b.capacity ? b.capacity * 2 : k_first_line_block;
        if (size > k_max_line_block) size = k_max_line_block;
        while (size < 2 * (hunk->lines.count + 1)) size *= 2;
        int64_t bytes = size * static_cast<int64_t>(sizeof(Diff_Line));
        auto* block = static_cast<Diff_Line*>(big_alloc(bytes));
        if (!block) return false;
        if (hunk->lines.count)
            std::memcpy(static_cast<void*>(block), hunk->lines.data,
                        static_cast<size_t>(hunk->lines.count) * sizeof(Diff_Line));
        // What the hunk left behind in the old block stays unused.
        b.blocks.push_back(block);
        b.block_sizes.push_back(bytes);
        b.capacity = size;
        b.used = hunk->lines.count;
        hunk->lines.data = block;
    } else if (hunk->lines.empty()) {
        hunk->lines.data = top;
    }
    hunk->lines.data[hunk->lines.count] = line;
    hunk->lines.count += 1;
    b.used += 1;
    return true;
}

// ============================================================================
// document
// ============================================================================

Diff_Document diff_document_create() { return Diff_Document{}; }

void diff_document_destroy(Diff_Document* doc) {
    if (!doc) return;
    for (size_t i = 0; i < doc->store.blocks.size(); ++i) big_free(doc->store.blocks[i], doc->store.block_sizes[i]);
    for (size_t i = 0; i < doc->line_blocks.blocks.size(); ++i)
        big_free(doc->line_blocks.blocks[i], doc->line_blocks.block_sizes[i]);
    *doc = Diff_Document{};
}

void diff_line_column(std::string_view text, int64_t offset, int64_t* line, int64_t* column) {
    int64_t l = 1, c = 1;
    int64_t end = offset < static_cast<int64_t>(text.size()) ? offset : static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < end; ++i) {
        if (text[static_cast<size_t>(i)] == '\n') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    if (line) *line = l;
    if (column) *column = c;
}

static void append_error(Diff_Parse_Context* ctx, int64_t offset, std::string_view message) {
    Diff_Parse_Error e;
    diff_line_column(ctx->text, offset, &e.line, &e.column);
    e.byte_offset = offset;
    e.message = diff_store_copy(&ctx->doc->store, message);
    ctx->doc->errors.push_back(e);
    ctx->doc->has_errors = true;
}

namespace {

// What one pass over the text tells the document to reserve: every line of
// a hunk ends with an LF (a text that ends its lines with CR alone just
// grows its arrays as it goes), and a hunk header is the only line that may
// begin with "@".
struct Text_Shape {
    int64_t newlines = 0;
    int64_t at_lines = 0;
};

Text_Shape measure(const char* text, int64_t size) {
    Text_Shape shape;
    if (size <= 0) return shape;
    int64_t newlines = 0, ats = text[0] == '@';
    // Branch-free, so the compiler turns it into vector compares.
    for (int64_t i = 0; i + 1 < size; ++i) {
        int64_t lf = text[i] == '\n';
        newlines += lf;
        ats += lf & (text[i + 1] == '@');
    }
    shape.newlines = newlines + (text[size - 1] == '\n');
    shape.at_lines = ats;
    return shape;
}

// The line records go into one block sized for the text, faulted in as it
// fills, so no hunk's lines ever move; the hunk list likewise.
void reserve_for(Diff_Document* doc, const Text_Shape& shape) {
    int64_t lines = shape.newlines - shape.at_lines + 1;
    int64_t bytes = lines * static_cast<int64_t>(sizeof(Diff_Line));
    if (lines > k_first_line_block) {
        if (auto* block = static_cast<Diff_Line*>(big_alloc(bytes, false))) {
            doc->line_blocks.blocks.push_back(block);
            doc->line_blocks.block_sizes.push_back(bytes);
            doc->line_blocks.capacity = lines;
            doc->line_blocks.used = 0;
        }
    }
    try {
        doc->hunks.reserve(static_cast<size_t>(shape.at_lines));
    } catch (const std::bad_alloc&) {
        // Left to grow as hunks come.
    }
}

// Parses source, which the document already owns, where it lies.
void parse_owned(Diff_Parse_Result& r, Diff_Parse_Context& ctx, char* source, int64_t size, int64_t capacity) {
    r.doc.store.source = source;
    r.doc.store.source_size = size;
    ctx.text = std::string_view(source, static_cast<size_t>(size));
    Text_Shape shape = measure(source, size);
    reserve_for(&r.doc, shape);
    // A body line or a hunk header records one action, a file's header
    // lines some twenty-five between them; two per line covers a diff whose
    // files have a few lines each. The list is faulted in only as far as it
    // fills.
    int64_t actions = 2 * shape.newlines + 1024;
    int64_t error_offset = 0;
    // Without the spare bytes the parser matches a copy; the lines still
    // point into source.
    int ok = capacity >= size + DIFF_ADOPT_SPARE
                 ? diff_grammar_parse_in_place(source, size, capacity, &ctx, &error_offset, actions)
                 : diff_grammar_parse(source, size, &ctx, &error_offset);
    if (ok && !r.doc.has_errors) {
        r.ok = true;
        return;
    }
    r.doc.has_errors = true;
    if (!ok && r.doc.errors.empty()) append_error(&ctx, error_offset, "syntax error");
    r.ok = false;
}

}  // namespace

Diff_Parse_Result diff_parse_unified(std::string_view text) {
    Diff_Parse_Result r;
    r.doc = diff_document_create();
    if (text.empty()) {
        r.ok = true;
        return r;
    }
    Diff_Parse_Context ctx;
    ctx.doc = &r.doc;
    ctx.text = text;
    if (static_cast<int64_t>(text.size()) >= DIFF_MAX_TEXT_BYTES) {
        // Refused before anything is copied; the grammar would refuse it too.
        diff_cb_syntax_error(&ctx, 0, "diff text of 1 GiB or more");
        return r;
    }
    // The document keeps its own copy of the text, so line contents are
    // views into it rather than a copy per line; the parser matches the
    // copy where it lies.
    int64_t size = static_cast<int64_t>(text.size());
    int64_t capacity = size + DIFF_ADOPT_SPARE;
    auto* source = static_cast<char*>(big_alloc(capacity));
    if (!source) {
        int64_t error_offset = 0;
        int ok = diff_grammar_parse(text.data(), size, &ctx, &error_offset);
        r.ok = ok && !r.doc.has_errors;
        r.doc.has_errors = !r.ok;
        if (!ok && r.doc.errors.empty()) append_error(&ctx, error_offset, "syntax error");
        return r;
    }
    std::memcpy(source, text.data(), text.size());
    r.doc.store.blocks.push_back(source);
    r.doc.store.block_sizes.push_back(capacity);
    parse_owned(r, ctx, source, size, capacity);
    return r;
}

Diff_Parse_Result diff_parse_unified_adopt(char* buffer, int64_t length, int64_t capacity) {
    Diff_Parse_Result r;
    r.doc = diff_document_create();
    if (!buffer) {
        r.ok = true;
        return r;
    }
    // Owned from here on, so destroying the document frees it.
    r.doc.store.blocks.push_back(buffer);
    r.doc.store.block_sizes.push_back(capacity);
    if (length <= 0) {
        r.ok = true;
        return r;
    }
    Diff_Parse_Context ctx;
    ctx.doc = &r.doc;
    ctx.text = std::string_view(buffer, static_cast<size_t>(length));
    if (length >= DIFF_MAX_TEXT_BYTES) {
        diff_cb_syntax_error(&ctx, 0, "diff text of 1 GiB or more");
        return r;
    }
    parse_owned(r, ctx, buffer, length, capacity);
    return r;
}

// ============================================================================
// callbacks
// ============================================================================

static Diff_File_Info* current_file(Diff_Parse_Context* ctx) {
    if (!ctx || ctx->current_file < 0) return nullptr;
    return &ctx->doc->files[static_cast<size_t>(ctx->current_file)];
}

static Diff_Hunk* current_hunk(Diff_Parse_Context* ctx) {
    if (!ctx || ctx->current_hunk < 0) return nullptr;
    return &ctx->doc->hunks[static_cast<size_t>(ctx->current_hunk)];
}

static std::string_view keep(Diff_Parse_Context* ctx, std::string_view text) {
    return diff_store_copy(&ctx->doc->store, text);
}

static std::string_view cut_at_tab(std::string_view path) {
    size_t tab = path.find('\t');
    return tab == std::string_view::npos ? path : path.substr(0, tab);
}

void diff_cb_begin_document(Diff_Parse_Context*) {}
void diff_cb_end_document(Diff_Parse_Context*) {}

void diff_cb_git_header(Diff_Parse_Context* ctx, std::string_view a_path, std::string_view b_path) {
    if (!ctx) return;
    Diff_File_Info info;
    info.old_path = keep(ctx, a_path);
    info.new_path = keep(ctx, b_path);
    info.hunk_begin = static_cast<int64_t>(ctx->doc->hunks.size());
    ctx->doc->files.push_back(info);
    ctx->current_file = static_cast<int64_t>(ctx->doc->files.size()) - 1;
}

// Splits the line into its two paths, each with the prefix the line gives
// it. One space splits for sure, and so does the first space whose two
// halves name the same file as git reads them: the same text, or the same
// after their first component ("a/P b/P", "old/P new/P", "b/P a/P" when
// reversed, "P P" without prefixes). Otherwise the split is at the first
// " b/" (or the first space) and only stands until the entry's other lines
// name the paths. One pass: the first slash after each space is carried
// along, and only a split whose halves are equally long compares bytes.
static bool split_git_paths(std::string_view line, std::string_view* a, std::string_view* b) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        *a = line;
        *b = {};
        return false;
    }
    if (line.find(' ', space + 1) == std::string_view::npos) {
        *a = line.substr(0, space);
        *b = line.substr(space + 1);
        return true;
    }
    const size_t left_slash = line.find('/');
    size_t right_slash = line.find('/', space + 1);
    for (size_t at = space; at != std::string_view::npos; at = line.find(' ', at + 1)) {
        if (right_slash != std::string_view::npos && right_slash <= at) right_slash = line.find('/', at + 1);
        const std::string_view left = line.substr(0, at), right = line.substr(at + 1);
        bool same = left == right;
        if (!same && left_slash < at && right_slash != std::string_view::npos) {
            const std::string_view l = line.substr(left_slash + 1, at - left_slash - 1);
            same = !l.empty() && l == line.substr(right_slash + 1);
        }
        if (same) {
            *a = left;
            *b = right;
            return true;
        }
    }
    size_t cut = line.find(" b/");
    if (cut == std::string_view::npos) cut = space;
    *a = line.substr(0, cut);
    *b = line.substr(cut + 1);
    return false;
}

void diff_cb_git_header_line(Diff_Parse_Context* ctx, std::string_view line) {
    if (!ctx) return;
    ctx->git_line = keep(ctx, line);
    std::string_view a, b;
    bool sure = split_git_paths(ctx->git_line, &a, &b);
    diff_cb_git_header(ctx, a, b);
    ctx->git_paths_unsure = !sure;
}

void diff_cb_git_entry_end(Diff_Parse_Context* ctx) {
    if (ctx) ctx->git_paths_unsure = false;
}

// A prefix as git writes one before a path: none, or one component ending
// in "/" ("a/", "old/").
static bool is_prefix(std::string_view p) { return p.empty() || p.find('/') == p.size() - 1; }

// The paths of an unsure entry's line, found from the two names its rename
// or copy lines give without prefixes: the line is "<prefix>from
// <prefix>to". False when it is not.
static bool split_around_names(std::string_view line, std::string_view from, std::string_view to,
                               std::string_view* a, std::string_view* b) {
    const size_t slash = line.find('/');
    const size_t starts[2] = {0, slash == std::string_view::npos ? 0 : slash + 1};
    for (size_t start : starts) {
        const size_t at = start + from.size();
        if (at >= line.size() || line[at] != ' ' || line.substr(start, from.size()) != from) continue;
        const std::string_view right = line.substr(at + 1);
        if (right.size() < to.size() || right.substr(right.size() - to.size()) != to) continue;
        if (!is_prefix(right.substr(0, right.size() - to.size()))) continue;
        *a = line.substr(0, at);
        *b = right;
        return true;
    }
    return false;
}

// An unsure git entry takes its paths from its file header, as written
// there with their own prefixes; with /dev/null on one side, the line's
// other half is that side's path.
static void settle_git_paths(Diff_Parse_Context* ctx, std::string_view o, std::string_view n) {
    Diff_File_Info* f = current_file(ctx);
    if (!f || !ctx->git_paths_unsure) return;
    const std::string_view line = ctx->git_line;
    if (o == "/dev/null" && n == "/dev/null") return;
    if (o == "/dev/null") {
        if (line.size() <= n.size() || line.substr(line.size() - n.size()) != n ||
            line[line.size() - n.size() - 1] != ' ')
            return;
        o = line.substr(0, line.size() - n.size() - 1);
    } else if (n == "/dev/null") {
        if (line.size() <= o.size() || line.substr(0, o.size()) != o || line[o.size()] != ' ') return;
        n = line.substr(o.size() + 1);
    }
    f->old_path = keep(ctx, o);
    f->new_path = keep(ctx, n);
}

void diff_cb_index_line(Diff_Parse_Context* ctx, std::string_view old_hash, std::string_view new_hash) {
    Diff_File_Info* f = current_file(ctx);
    if (!f) return;
    f->old_hash = keep(ctx, old_hash);
    f->new_hash = keep(ctx, new_hash);
}

void diff_cb_file_mode(Diff_Parse_Context* ctx, std::string_view kind, std::string_view mode) {
    Diff_File_Info* f = current_file(ctx);
    if (!f) return;
    if (kind == "old") {
        f->old_mode = keep(ctx, mode);
    } else if (kind == "new") {
        f->new_mode = keep(ctx, mode);
    } else if (kind == "deleted file") {
        f->old_mode = keep(ctx, mode);
        f->is_deleted = true;
    } else if (kind == "new file") {
        f->new_mode = keep(ctx, mode);
        f->is_new = true;
    }
}

void diff_cb_rename_copy(Diff_Parse_Context* ctx, std::string_view kind, std::string_view path) {
    Diff_File_Info* f = current_file(ctx);
    if (!f) return;
    if (kind == "rename from") {
        f->is_rename = true;
        f->rename_from = keep(ctx, path);
    } else if (kind == "rename to") {
        f->rename_to = keep(ctx, path);
    } else if (kind == "copy from") {
        f->is_copy = true;
        f->rename_from = keep(ctx, path);
    } else if (kind == "copy to") {
        f->rename_to = keep(ctx, path);
    }
    std::string_view a, b;
    if (ctx->git_paths_unsure && !f->rename_from.empty() && !f->rename_to.empty() &&
        split_around_names(ctx->git_line, f->rename_from, f->rename_to, &a, &b)) {
        f->old_path = a;
        f->new_path = b;
    }
}

void diff_cb_binary(Diff_Parse_Context* ctx) {
    Diff_File_Info* f = current_file(ctx);
    if (f) f->is_binary = true;
}

void diff_cb_file_header(Diff_Parse_Context* ctx, std::string_view old_path, std::string_view new_path) {
    if (!ctx) return;
    std::string_view o = cut_at_tab(old_path);
    std::string_view n = cut_at_tab(new_path);
    ctx->doc->old_file = keep(ctx, o);
    ctx->doc->new_file = keep(ctx, n);
    settle_git_paths(ctx, o, n);
    Diff_File_Info* f = current_file(ctx);
    if (!f) return;
    if (o == "/dev/null") f->is_new = true;
    if (n == "/dev/null") f->is_deleted = true;
}

void diff_cb_begin_hunk(Diff_Parse_Context* ctx, int32_t old_start, int32_t old_count, int32_t new_start,
                        int32_t new_count, std::string_view func_context, int64_t position) {
    if (!ctx) return;
    Diff_Hunk h;
    h.old_start = old_start;
    h.old_count = old_count;
    h.new_start = new_start;
    h.new_count = new_count;
    char header[96];
    int n = std::snprintf(header, sizeof header, "@@ -%d,%d +%d,%d @@", old_start, old_count, new_start, new_count);
    h.header = keep(ctx, std::string_view(header, static_cast<size_t>(n)));
    h.func_context = keep(ctx, func_context);
    h.byte_offset = position;
    ctx->doc->hunks.push_back(std::move(h));
    ctx->current_hunk = static_cast<int64_t>(ctx->doc->hunks.size()) - 1;
    ctx->old_line = old_start;
    ctx->new_line = new_start;
}

static void add_line(Diff_Parse_Context* ctx, Diff_Line_Type type, std::string_view text, int64_t position) {
    Diff_Hunk* h = current_hunk(ctx);
    if (!h) return;
    Diff_Line line;
    line.type = type;
    line.content = keep(ctx, text);
    line.old_line_num = type == Diff_Line_Type::Addition ? -1 : ctx->old_line;
    line.new_line_num = type == Diff_Line_Type::Deletion ? -1 : ctx->new_line;
    line.hunk_index = ctx->current_hunk;
    line.byte_offset = position;
    if (!diff_hunk_append_line(ctx->doc, h, line)) return;
    if (type != Diff_Line_Type::Addition) ctx->old_line += 1;
    if (type != Diff_Line_Type::Deletion) ctx->new_line += 1;
    ctx->doc->total_lines += 1;
    if (type == Diff_Line_Type::Addition) ctx->doc->additions += 1;
    if (type == Diff_Line_Type::Deletion) ctx->doc->deletions += 1;
}

void diff_cb_context_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position) {
    add_line(ctx, Diff_Line_Type::Context, text, position);
}

void diff_cb_addition_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position) {
    add_line(ctx, Diff_Line_Type::Addition, text, position);
}

void diff_cb_deletion_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position) {
    add_line(ctx, Diff_Line_Type::Deletion, text, position);
}

void diff_cb_no_newline(Diff_Parse_Context* ctx) {
    Diff_Hunk* h = current_hunk(ctx);
    if (h && !h->lines.empty()) h->lines.back().no_newline = true;
}

void diff_cb_end_hunk(Diff_Parse_Context* ctx) {
    if (ctx) ctx->current_hunk = -1;
}

void diff_cb_syntax_error(Diff_Parse_Context* ctx, int64_t offset, const char* message) {
    if (!ctx || !ctx->doc) return;
    append_error(ctx, offset, message ? message : "syntax error");
}
