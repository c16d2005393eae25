// Document and block records: creation, the tree links and destruction.
#include "md_document.h"

namespace {

// N is deduced from the array, so the bound follows the table by itself. A value past its end
// gives "?" instead of reading outside: with the four align names, value 4 gives "?" and value 3
// gives "Right".
template <class E, size_t N>
const char* name_of(E value, const char* const (&names)[N]) {
    const size_t i = static_cast<size_t>(value);
    return i < N ? names[i] : "?";
}

}  // namespace

const char* md_block_kind_name(MD_Block_Kind kind) {
    // The enumerator's value is the index, so the names must stay in the order of the enum:
    // Code_Block is 3 and finds the fourth entry. The other name tables below depend on the same
    // match.
    static const char* const names[] = {"Document", "Paragraph", "Heading", "Code_Block", "Quote",
                                        "List", "List_Item", "Table", "Table_Row", "Table_Cell",
                                        "Horizontal_Rule", "Raw_HTML", "Thematic_Break"};
    return name_of(kind, names);
}

const char* md_span_kind_name(MD_Span_Kind kind) {
    static const char* const names[] = {"Normal", "Emphasis", "Strong", "Code",
                                        "Link", "Image", "Strikethrough", "Underline"};
    return name_of(kind, names);
}

const char* md_align_name(MD_Align align) {
    static const char* const names[] = {"Default", "Left", "Center", "Right"};
    return name_of(align, names);
}

const char* token_kind_name(Token_Kind kind) {
    static const char* const names[] = {
        "Normal", "Keyword", "Keyword_Control", "Keyword_Type", "Keyword_Operator", "Function",
        "Function_Builtin", "Function_Method", "Variable", "Variable_Builtin", "Variable_Parameter",
        "Constant", "Constant_Builtin", "String", "String_Escape", "String_Special", "Number", "Comment",
        "Comment_Doc", "Operator", "Punctuation", "Type", "Type_Builtin", "Attribute", "Namespace", "Label",
        "Tag", "Property", "Error"};
    return name_of(kind, names);
}

MD_Document* document_create() { return new MD_Document(); }

// Deleting the document frees its chunks through their unique_ptrs. The pointers in `blocks` and
// `children` own nothing, so any block pointer still held elsewhere dangles afterwards.
void document_destroy(MD_Document* document) { delete document; }

MD_Block* block_create(MD_Block_Kind kind) {
    MD_Block* block = new MD_Block();
    block->kind = kind;
    return block;
}

void block_add_child(MD_Block* parent, MD_Block* child) {
    // Three pointers take the allocator's smallest chunk, as one does: a
    // table row's cells or a short list then need one allocation, not three.
    if (parent->children.capacity() == 0) parent->children.reserve(3);
    parent->children.push_back(child);
}

void block_set_language(MD_Block* block, std::string_view language) { block->language.assign(language); }

MD_Block* document_new_block(MD_Document* document, MD_Block_Kind kind) {
    constexpr size_t chunk = 256;
    // True for the first block and again whenever the last chunk is full: block 257 opens a second
    // chunk and takes slot 0 there. Chunks are never resized, and growing `block_chunks` moves
    // only the owning pointers, so block addresses stay fixed.
    if (document->block_chunks.empty() || document->chunk_used == chunk) {
        // Every field has its own initializer: default-initialising skips
        // the zeroing pass of value-initialisation over the whole chunk.
        document->block_chunks.push_back(std::make_unique_for_overwrite<MD_Block[]>(chunk));
        document->chunk_used = 0;
    }
    document->blocks.push_back(&document->block_chunks.back()[document->chunk_used]);
    MD_Block* block = document->blocks.back();
    ++document->chunk_used;
    block->kind = kind;
    // Taken after the push, so the index equals the block's position in `blocks`; the root, made
    // first, gets 0.
    block->flat_index = static_cast<int64_t>(document->blocks.size()) - 1;
    return block;
}
