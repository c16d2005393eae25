// md_dump FILE.md --width W [--height H]: parses a Markdown file into a
// Markdown widget, lays it out at the given viewport width with the built
// fonts, and prints the blocks (kind, text, spans), the tokens of each code
// block and the layout (positions, heights, line breaks).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "markdown_frame_layout.h"
#include "named_file.h"
#include "vxui_markdown_source.h"
#include "text_measure_procs.h"
#include "vxui_pool.h"

namespace {

// Keeps each value on one output line by escaping line breaks, tabs, quotes, backslashes and other
// control bytes. Bytes from 0x80 up pass through, so UTF-8 text stays readable.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    // The bytes are read as unsigned: as signed chars, those of a UTF-8 sequence would be negative
    // and fall into the control branch.
    for (const unsigned char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '"' || c == '\\') (out += '\\') += static_cast<char>(c);
        else if (c < 0x20) {
            // An escape such as \x1b takes four characters and the closing zero, so 8 bytes are
            // enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// The range is half open: 1 to 3 of "hello" gives "el". A range outside the text gives an empty
// view instead of an exception, and testing the signs first makes the casts to size_t valid.
std::string_view slice(const std::string& s, int64_t a, int64_t b) {
    if (a < 0 || b < a || static_cast<size_t>(b) > s.size()) return {};
    return std::string_view(s).substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Prints a block before its children, each level two spaces further in. `scratch` is one buffer
// shared by the whole recursion.
void dump_block(VXUI_Markdown* w, MD_Block* b, int depth, std::vector<Highlight_Token>* scratch) {
    const std::string pad(static_cast<size_t>(depth) * 2, ' ');
    std::printf("%s#%lld %s", pad.c_str(), static_cast<long long>(b->flat_index), md_block_kind_name(b->kind));
    if (b->kind == MD_Block_Kind::Heading) std::printf(" level=%d", b->level);
    if (b->kind == MD_Block_Kind::List)
        std::printf(" ordered=%d start=%lld", b->list_ordered, static_cast<long long>(b->list_start));
    if (b->kind == MD_Block_Kind::Code_Block) std::printf(" language=%s", quoted(b->language).c_str());
    if (b->kind == MD_Block_Kind::Table_Cell) std::printf(" align=%s", md_align_name(b->cell_align));
    std::printf(" y=%.2f h=%.2f lines=%lld\n", static_cast<double>(b->computed_y), static_cast<double>(b->computed_h),
                static_cast<long long>(b->computed_lines));
    if (!b->text.empty()) std::printf("%s  text %s\n", pad.c_str(), quoted(b->text).c_str());
    for (const MD_Span& s : b->spans) {
        std::printf("%s  span %s [%lld,%lld)", pad.c_str(), md_span_kind_name(s.kind), static_cast<long long>(s.start),
                    static_cast<long long>(s.end));
        if (!s.href.empty()) std::printf(" href=%s", quoted(s.href).c_str());
        if (!s.title.empty()) std::printf(" title=%s", quoted(s.title).c_str());
        std::printf("\n");
    }
    if (b->kind == MD_Block_Kind::Table) {
        std::printf("%s  columns=%lld header_rows=%lld body_rows=%lld\n", pad.c_str(),
                    static_cast<long long>(b->table_column_count), static_cast<long long>(b->table_header_rows),
                    static_cast<long long>(b->table_body_rows));
        std::printf("%s  align", pad.c_str());
        for (MD_Align a : b->table_align) std::printf(" %s", md_align_name(a));
        std::printf("\n%s  column_widths", pad.c_str());
        for (float v : b->table_column_widths) std::printf(" %.2f", static_cast<double>(v));
        std::printf("\n%s  row_heights", pad.c_str());
        for (float v : b->table_row_heights) std::printf(" %.2f", static_cast<double>(v));
        std::printf("\n");
    }
    // The starts drive the loop, and the ends must have at least as many entries. The widths may
    // be fewer; a missing one prints as 0.00.
    for (size_t i = 0; i < b->wrap_line_starts.size(); ++i)
        std::printf("%s  line [%lld,%lld) w=%.2f %s\n", pad.c_str(), static_cast<long long>(b->wrap_line_starts[i]),
                    static_cast<long long>(b->wrap_line_ends[i]),
                    static_cast<double>(i < b->wrap_line_widths.size() ? b->wrap_line_widths[i] : 0.0f),
                    quoted(slice(b->text, b->wrap_line_starts[i], b->wrap_line_ends[i])).c_str());
    if (b->kind == MD_Block_Kind::Code_Block) {
        // The tokens are printed before the recursion below, which hands the same scratch buffer
        // to the children.
        const std::vector<Highlight_Token>& tokens = highlight_block_tokens(
            &w->highlight_ctx, b, w->content_revision, &w->highlight_cap_warning_shown, scratch);
        for (const Highlight_Token& t : tokens)
            std::printf("%s  token %s [%u,%u) %s\n", pad.c_str(), token_kind_name(t.kind), t.start, t.end,
                        quoted(slice(b->text, t.start, t.end)).c_str());
    }
    for (MD_Block* child : b->children) dump_block(w, child, depth + 1, scratch);
}

// Returns 2 for a bad command line, which a script can tell from the 1 of a failed read or parse.
int usage() {
    std::fprintf(stderr, "usage: md_dump FILE.md --width W [--height H]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    // A negative width means that none was given: --width is required, while the height falls back
    // to 800.
    float width = -1, height = 800;
    for (int i = 1; i < argc; ++i) {
        // An option in last place has no value to read. It fails this test and, as it starts with
        // a dash, ends in usage().
        if (!std::strcmp(argv[i], "--width") && i + 1 < argc) width = std::strtof(argv[++i], nullptr);
        else if (!std::strcmp(argv[i], "--height") && i + 1 < argc) height = std::strtof(argv[++i], nullptr);
        else if (!file && argv[i][0] != '-') file = argv[i];
        else return usage();
    }
    // Written as !(width >= 0) so that a NaN is refused too; a width of 0 is accepted.
    if (!file || !(width >= 0)) return usage();
    std::string text;
    const Named_File_Result read = named_file_read(file, MD_MAX_DOCUMENT_BYTES, &text);
    if (!read.ok()) {
        std::fprintf(stderr, "md_dump: cannot read %s: %s\n", file,
                     named_file_reason(read, MD_MAX_DOCUMENT_BYTES).c_str());
        return 1;
    }

    // The order matters: the program path is set before the registry starts, and both come before
    // the layout, which needs the fonts to measure text.
    font_set_program_path(argv[0]);
    font_system_init_registry(Font_Scheme_Mode::Full);
    // Failures after this point set the status instead of returning, so the releases at the end
    // run on each path.
    int status = 0;
    {
        // The inner scope destroys the pool before the font system goes down.
        VXUI_WidgetPool pool{};
        vxui_pool_push_markdown(&pool, "md");
        VXUI_Markdown* w = &pool.markdowns[0];
        if (!vxui_markdown_set_source(w, text)) {
            std::fprintf(stderr, "md_dump: the parse failed\n");
            status = 1;
        } else {
            // Only the declare pass is run, as nothing is drawn. It must come before the printing,
            // which reads the positions and line breaks.
            markdown_layout_frame(w, Markdown_Pass_Mode::Declare, width, height);
            std::printf("document blocks=%lld total_height=%.2f content_width=%.2f margin=%.2f visible=%lld..%lld\n",
                        static_cast<long long>(w->document->block_count),
                        static_cast<double>(w->document->total_height),
                        static_cast<double>(w->parent.box_model.content_width),
                        static_cast<double>(w->content_margin_x), static_cast<long long>(w->visible_start),
                        static_cast<long long>(w->visible_end));
            std::vector<Highlight_Token> scratch;
            // The root itself is not printed; its children start at depth 0.
            for (MD_Block* child : w->document->root->children) dump_block(w, child, 0, &scratch);
        }
        // Reached after a failed parse as well, and still ahead of the end of the fonts.
        markdown_measure_publish(nullptr, nullptr);
        vxui_markdown_release_owned(w);
    }
    font_system_destroy(nullptr);
    return status;
}
