// The parsed Markdown document: a tree of blocks, each with its own inline
// text and the spans over it. Highlighting, layout and geometry write their
// results into the blocks; none of them adds or removes blocks.
//
// Sections: enumerations, records, building, parsing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "md_line_array.h"

// ------------------------------------------------------------ enumerations

enum class MD_Block_Kind : uint8_t {
    Document = 0, Paragraph = 1, Heading = 2, Code_Block = 3, Quote = 4, List = 5, List_Item = 6,
    Table = 7, Table_Row = 8, Table_Cell = 9, Horizontal_Rule = 10, Raw_HTML = 11, Thematic_Break = 12,
};

enum class MD_Span_Kind : uint8_t {
    Normal = 0, Emphasis = 1, Strong = 2, Code = 3, Link = 4, Image = 5, Strikethrough = 6, Underline = 7,
};

enum class MD_Text_Style : uint8_t {
    Body = 0, Body_Bold = 1, Body_Italic = 2, Code = 3, Code_Bold = 4, Code_Italic = 5,
    Heading1 = 6, Heading2 = 7, Heading3 = 8, Heading4 = 9, Heading5 = 10, Heading6 = 11,
};

enum class MD_Align : uint8_t { Default = 0, Left = 1, Center = 2, Right = 3 };

enum class Token_Kind : uint8_t {
    Normal = 0, Keyword = 1, Keyword_Control = 2, Keyword_Type = 3, Keyword_Operator = 4, Function = 5,
    Function_Builtin = 6, Function_Method = 7, Variable = 8, Variable_Builtin = 9, Variable_Parameter = 10,
    Constant = 11, Constant_Builtin = 12, String = 13, String_Escape = 14, String_Special = 15, Number = 16,
    Comment = 17, Comment_Doc = 18, Operator = 19, Punctuation = 20, Type = 21, Type_Builtin = 22,
    Attribute = 23, Namespace = 24, Label = 25, Tag = 26, Property = 27, Error = 28,
};

const char* md_block_kind_name(MD_Block_Kind kind);
const char* md_span_kind_name(MD_Span_Kind kind);
const char* md_align_name(MD_Align align);
const char* token_kind_name(Token_Kind kind);

// ----------------------------------------------------------------- records

// Byte range [start, end) of a code block's text; end exclusive.
struct Highlight_Token {
    uint32_t start;
    uint32_t end;
    Token_Kind kind;
};

// A span is open while end equals start; offsets count from the start of
// the owning block's text.
struct MD_Span {
    MD_Span_Kind kind = MD_Span_Kind::Normal;
    int64_t start = 0;
    int64_t end = 0;
    std::string href;   // link destination, image source
    std::string title;
};

// Fields are ordered by use: what layout reads and writes for every block
// comes first, in the record's first cache lines; the fields of particular
// kinds (tables, code blocks, lists) and those the layout never reads
// follow. A large document holds hundreds of thousands of blocks, and a
// full layout walks them all.
struct MD_Block {
    MD_Block_Kind kind = MD_Block_Kind::Document;
    uint8_t level = 0;
    MD_Align cell_align = MD_Align::Default;
    bool dirty = true;
    float image_height = 0;
    std::string text;
    std::vector<MD_Span> spans;
    std::vector<MD_Block*> children;  // not owning: the document's `blocks` owns them
    float computed_y = 0;
    float computed_h = 0;
    int64_t computed_lines = 0;
    MD_Line_Array<int64_t> wrap_line_starts;
    MD_Line_Array<int64_t> wrap_line_ends;
    MD_Line_Array<float> wrap_line_widths;
    int64_t flat_index = -1;
    int64_t table_column_count = 0;
    int64_t table_header_rows = 0;
    int64_t table_body_rows = 0;
    std::vector<MD_Align> table_align;
    std::vector<float> table_column_widths;
    std::vector<float> table_row_heights;
    bool list_ordered = false;
    bool highlight_tokens_valid = false;
    int32_t geometry_alloc = -1;
    int64_t list_start = 0;
    std::string language;
    std::vector<Highlight_Token> highlight_tokens;
    uint64_t highlight_revision = 0;
    int32_t text_alloc = -1;
    // Where the block's pictures start, below its own lines of text: an
    // offset from `computed_y`, set by layout for the kinds that show them.
    float image_top = 0;
};

struct MD_Document {
    MD_Block* root = nullptr;
    std::vector<MD_Block*> blocks;  // creation order (pre-order), root first
    float total_height = 0;
    int64_t block_count = 0;
    // Storage of the blocks, in chunks, so that a large document does not
    // make one allocation per block.
    std::vector<std::unique_ptr<MD_Block[]>> block_chunks;
    size_t chunk_used = 0;
};

// ---------------------------------------------------------------- building

MD_Document* document_create();
// Frees the document and every block; nothing for nil.
void document_destroy(MD_Document* document);
// A block on its own (the caller deletes it); documents make theirs with
// document_new_block.
MD_Block* block_create(MD_Block_Kind kind);
void block_add_child(MD_Block* parent, MD_Block* child);
void block_set_language(MD_Block* block, std::string_view language);
// A new block owned by the document, appended to its list with its flat
// index.
MD_Block* document_new_block(MD_Document* document, MD_Block_Kind kind);

// ----------------------------------------------------------------- parsing

// The md4c dialect used for every document: permissive URL, e-mail and www
// autolinks, tables, strike-through and task lists.
inline constexpr unsigned MD_PARSE_FLAGS = 0x0F0C;
// How many quotes and lists a document nests; deeper ones make no blocks,
// their content joins the deepest block made (see md_parse.cpp).
inline constexpr int MD_MAX_NESTING = 8;
// The largest document file the programs read; a larger one, like a name
// that is not a regular file, is refused before anything is read.
inline constexpr uint64_t MD_MAX_DOCUMENT_BYTES = uint64_t(256) << 20;

// A new document, or nil when md4c reports a failure.
MD_Document* parse_document(std::string_view text);
