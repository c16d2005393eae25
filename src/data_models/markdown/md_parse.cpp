// Building the document inside md4c's callbacks.
//
// Text collects in a pending buffer and is flushed into the current block
// whenever a block starts or ends. A block whose text comes in several runs
// (a tight list item with a code block between two lines) keeps its first
// run; every later run becomes an implicit paragraph child placed after the
// child blocks that came before it, so no text is lost and each run's spans
// stay with the text they index.
//
// Quotes and lists nest only MD_MAX_NESTING deep: the containers below that
// make no blocks of their own, and what they hold joins the deepest block
// that was made, in document order. Every walk over the tree then stays
// shallow, and the text of a hostile document nested a hundred thousand
// levels deep is still shown, at the deepest indent.
#include "md_document.h"
#include "md_entities.h"

#include <md4c.h>

#include <cstdint>
#include <memory>
#include <new>

namespace {

struct Table_Entry {
    MD_Block* table;
    int64_t column;
};

struct MD_Parse_State {
    MD_Document* document = nullptr;
    std::vector<MD_Block*> block_stack;
    MD_Block* current = nullptr;
    std::string pending;
    std::vector<uint8_t> span_kinds;
    std::vector<Table_Entry> tables;
    // Index of the first span of the current block recorded for the run now
    // collecting in `pending`.
    size_t run_first_span = 0;
    // Quotes and lists on the block stack, and the containers opened past
    // the limit that are still open (they made no block).
    int nesting = 0;
    int64_t skipped = 0;
    bool after_nul = false;  // the last text callback was a NUL-character run
    bool failed = false;
};

// md4c hands an attribute (link destination, title, info string) with its
// character references unresolved, marked as their own runs; resolved here
// as body text resolves them, as HTML would read them, or "?x=1&amp;y=2"
// would open the wrong address.
std::string attribute_text(const MD_ATTRIBUTE& attribute) {
    if (!attribute.text || attribute.size == 0) return {};
    if (!attribute.substr_types || !attribute.substr_offsets) return std::string(attribute.text, attribute.size);
    std::string out;
    out.reserve(attribute.size);
    for (size_t i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET from = attribute.substr_offsets[i], to = attribute.substr_offsets[i + 1];
        const std::string_view run(attribute.text + from, to - from);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY: md_append_reference(&out, run); break;
        case MD_TEXT_NULLCHAR: out.append("\xEF\xBF\xBD"); break;
        default: out.append(run); break;
        }
    }
    return out;
}

MD_Block* adopt_new_block(MD_Parse_State* s, MD_Block_Kind kind) { return document_new_block(s->document, kind); }

void make_current(MD_Parse_State* s, MD_Block* block) {
    s->current = block;
    s->run_first_span = block->spans.size();
}

// Moves the pending run into the current block, or into a new implicit
// paragraph when the block already has children (the run follows them) or
// text of its own (runs of the containers past the nesting limit).
void block_set_text(MD_Parse_State* s) {
    s->after_nul = false;
    MD_Block* block = s->current;
    const bool has_run_spans = block->spans.size() > s->run_first_span;
    if ((!block->children.empty() || !block->text.empty()) && (!s->pending.empty() || has_run_spans)) {
        MD_Block* paragraph = adopt_new_block(s, MD_Block_Kind::Paragraph);
        block_add_child(block, paragraph);
        paragraph->text = s->pending;
        paragraph->spans.assign(std::make_move_iterator(block->spans.begin() + s->run_first_span),
                                std::make_move_iterator(block->spans.end()));
        block->spans.resize(s->run_first_span);
    } else if (!s->pending.empty()) {
        block->text = s->pending;
        block->dirty = true;
    } else {
        return;
    }
    s->pending.clear();
    s->run_first_span = block->spans.size();
}

MD_Align align_from_md4c(MD_ALIGN align) {
    switch (align) {
    case MD_ALIGN_DEFAULT: return MD_Align::Default;
    case MD_ALIGN_LEFT: return MD_Align::Left;
    case MD_ALIGN_CENTER: return MD_Align::Center;
    case MD_ALIGN_RIGHT: return MD_Align::Right;
    }
    return MD_Align::Default;
}

MD_Block_Kind kind_for_block(MD_BLOCKTYPE type) {
    switch (type) {
    case MD_BLOCK_QUOTE: return MD_Block_Kind::Quote;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: return MD_Block_Kind::List;
    case MD_BLOCK_LI: return MD_Block_Kind::List_Item;
    case MD_BLOCK_HR: return MD_Block_Kind::Horizontal_Rule;
    case MD_BLOCK_H: return MD_Block_Kind::Heading;
    case MD_BLOCK_CODE: return MD_Block_Kind::Code_Block;
    case MD_BLOCK_HTML: return MD_Block_Kind::Raw_HTML;
    case MD_BLOCK_TABLE: return MD_Block_Kind::Table;
    case MD_BLOCK_TR: return MD_Block_Kind::Table_Row;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: return MD_Block_Kind::Table_Cell;
    default: return MD_Block_Kind::Paragraph;
    }
}

bool creates_no_block(MD_BLOCKTYPE type) {
    return type == MD_BLOCK_DOC || type == MD_BLOCK_THEAD || type == MD_BLOCK_TBODY;
}

bool indents(MD_BLOCKTYPE type) { return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL; }

// Blocks that hold other blocks. Only these can nest without bound; tables
// and the leaf blocks cannot hold them.
bool is_container(MD_BLOCKTYPE type) { return indents(type) || type == MD_BLOCK_LI; }

void apply_block_detail(MD_Parse_State* s, MD_Block* block, MD_BLOCKTYPE type, void* detail) {
    switch (type) {
    case MD_BLOCK_OL:
        block->list_ordered = true;
        block->list_start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
        break;
    case MD_BLOCK_H: block->level = static_cast<uint8_t>(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level); break;
    case MD_BLOCK_CODE: {
        const MD_ATTRIBUTE& lang = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail)->lang;
        if (lang.text && lang.size > 0) block_set_language(block, attribute_text(lang));
        break;
    }
    case MD_BLOCK_TABLE: {
        const auto* d = static_cast<const MD_BLOCK_TABLE_DETAIL*>(detail);
        block->table_column_count = d->col_count;
        block->table_header_rows = d->head_row_count;
        block->table_body_rows = d->body_row_count;
        block->table_align.assign(d->col_count, MD_Align::Default);
        s->tables.push_back({block, 0});
        break;
    }
    case MD_BLOCK_TR:
        if (!s->tables.empty()) s->tables.back().column = 0;
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
        block->cell_align = align_from_md4c(static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align);
        if (s->tables.empty()) break;
        Table_Entry& t = s->tables.back();
        std::vector<MD_Align>& aligns = t.table->table_align;
        if (static_cast<int64_t>(aligns.size()) <= t.column) aligns.resize(t.column + 1, MD_Align::Default);
        aligns[t.column] = block->cell_align;
        ++t.column;
        break;
    }
    default: break;
    }
}

// md4c is C: nothing may unwind through it. An allocation failure stops the
// parse, which then reports failure.
template <class F>
int guarded(MD_Parse_State* s, F&& f) {
    try {
        f();
        return 0;
    } catch (const std::bad_alloc&) {
        s->failed = true;
        return 1;
    }
}

int cb_enter_block(MD_BLOCKTYPE type, void* detail, void* userdata) {
    auto* s = static_cast<MD_Parse_State*>(userdata);
    return guarded(s, [&] {
        block_set_text(s);
        if (creates_no_block(type)) return;
        if (is_container(type) && (s->skipped > 0 || (indents(type) && s->nesting >= MD_MAX_NESTING))) {
            ++s->skipped;
            return;
        }
        if (indents(type)) ++s->nesting;
        MD_Block* block = adopt_new_block(s, kind_for_block(type));
        apply_block_detail(s, block, type, detail);
        block_add_child(s->block_stack.back(), block);
        s->block_stack.push_back(block);
        make_current(s, block);
    });
}

int cb_leave_block(MD_BLOCKTYPE type, void*, void* userdata) {
    auto* s = static_cast<MD_Parse_State*>(userdata);
    return guarded(s, [&] {
        block_set_text(s);
        if (creates_no_block(type)) return;
        // Containers made no block past the limit, and anything they held
        // is closed by now: the one that ends is one of those.
        if (is_container(type) && s->skipped > 0) {
            --s->skipped;
            return;
        }
        if (indents(type)) --s->nesting;
        if (s->block_stack.size() > 1) {
            s->block_stack.pop_back();
            make_current(s, s->block_stack.back());
        }
        if (type == MD_BLOCK_TABLE && !s->tables.empty()) s->tables.pop_back();
    });
}

MD_Span_Kind kind_for_span(MD_SPANTYPE type) {
    // Indexed by md4c's span type 0..9.
    static const MD_Span_Kind table[] = {
        MD_Span_Kind::Emphasis, MD_Span_Kind::Strong, MD_Span_Kind::Link, MD_Span_Kind::Image,
        MD_Span_Kind::Code,     MD_Span_Kind::Strikethrough, MD_Span_Kind::Normal, MD_Span_Kind::Normal,
        MD_Span_Kind::Normal,   MD_Span_Kind::Underline};
    const unsigned i = static_cast<unsigned>(type);
    return i < 10 ? table[i] : MD_Span_Kind::Normal;
}

int cb_enter_span(MD_SPANTYPE type, void* detail, void* userdata) {
    auto* s = static_cast<MD_Parse_State*>(userdata);
    return guarded(s, [&] {
        MD_Span span;
        span.kind = kind_for_span(type);
        if (type == MD_SPAN_A) {
            const auto* d = static_cast<const MD_SPAN_A_DETAIL*>(detail);
            span.href = attribute_text(d->href);
            span.title = attribute_text(d->title);
        } else if (type == MD_SPAN_IMG) {
            const auto* d = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
            span.href = attribute_text(d->src);
            span.title = attribute_text(d->title);
        }
        s->after_nul = false;
        s->span_kinds.push_back(static_cast<uint8_t>(span.kind));
        span.start = span.end = static_cast<int64_t>(s->pending.size());
        s->current->spans.push_back(std::move(span));
    });
}

int cb_leave_span(MD_SPANTYPE type, void*, void* userdata) {
    auto* s = static_cast<MD_Parse_State*>(userdata);
    s->after_nul = false;
    if (!s->span_kinds.empty()) s->span_kinds.pop_back();
    const MD_Span_Kind kind = kind_for_span(type);
    std::vector<MD_Span>& spans = s->current->spans;
    for (size_t i = spans.size(); i-- > 0;) {
        if (spans[i].kind == kind && spans[i].end == spans[i].start) {
            spans[i].end = static_cast<int64_t>(s->pending.size());
            break;
        }
    }
    return 0;
}

// A NUL in the source stands for U+FFFD, as CommonMark asks; md4c passes
// the ones in code spans on as they are.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

void append_without_nul(std::string* out, std::string_view run) {
    for (size_t nul = run.find('\0'); nul != std::string_view::npos; nul = run.find('\0')) {
        out->append(run.substr(0, nul));
        out->append(REPLACEMENT_CHARACTER);
        run.remove_prefix(nul + 1);
    }
    out->append(run);
}

int cb_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    auto* s = static_cast<MD_Parse_State*>(userdata);
    return guarded(s, [&] {
        const bool after_nul = s->after_nul;
        s->after_nul = false;
        switch (type) {
        case MD_TEXT_NORMAL:
        case MD_TEXT_CODE: {
            std::string_view run(text, size);
            // In a code block md4c hands a NUL twice: as a NUL-character
            // run and again at the start of the text after it.
            if (after_nul && !run.empty() && run[0] == '\0') run.remove_prefix(1);
            append_without_nul(&s->pending, run);
            break;
        }
        case MD_TEXT_BR: s->pending.push_back('\n'); break;
        case MD_TEXT_SOFTBR: s->pending.push_back(' '); break;
        case MD_TEXT_ENTITY: md_append_reference(&s->pending, std::string_view(text, size)); break;
        case MD_TEXT_NULLCHAR:
            s->pending.append(REPLACEMENT_CHARACTER);
            s->after_nul = true;
            break;
        default: break;
        }
    });
}

}  // namespace

MD_Document* parse_document(std::string_view text) {
    // Editors on some systems start a UTF-8 file with a byte-order mark; md4c
    // would take it for text, and "# Title" on the first line would not be
    // a heading.
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) text.remove_prefix(BYTE_ORDER_MARK.size());
    // md4c measures text in 32 bits; a longer text would be cut silently.
    if (text.size() > UINT32_MAX) return nullptr;
    MD_Document* document = nullptr;
    try {
        document = document_create();
        MD_Parse_State state;
        state.document = document;
        MD_Block* root = adopt_new_block(&state, MD_Block_Kind::Document);
        document->root = root;
        state.block_stack.push_back(root);
        make_current(&state, root);

        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MD_PARSE_FLAGS;
        parser.enter_block = cb_enter_block;
        parser.leave_block = cb_leave_block;
        parser.enter_span = cb_enter_span;
        parser.leave_span = cb_leave_span;
        parser.text = cb_text;
        const int rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &state);
        if (rc != 0 || state.failed) {
            document_destroy(document);
            return nullptr;
        }
        document->block_count = static_cast<int64_t>(document->blocks.size());
        return document;
    } catch (const std::bad_alloc&) {
        document_destroy(document);
        return nullptr;
    }
}
