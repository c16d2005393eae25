// A parsed diff text: the git file entries found in it, every hunk of every
// file in text order with its numbered lines, the paths of the last file
// header, line totals and the parse errors.
//
// Every text in a document is a view into memory the document owns: its copy
// of the parsed text (line contents point into it) or its text store (paths,
// headers, messages). Lines live in large shared blocks, each hunk's lines
// side by side. A document of a million lines costs a few large blocks
// instead of a million small allocations; diff_document_destroy releases
// them all.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

// Memory for a document's large parts. Blocks of 64 KiB and more are
// faulted in with one call (huge pages from 2 MiB on) and wait in a small
// per-thread cache for the next document once their document is destroyed.
// bytes must be the size the block was asked for.
void* diff_block_alloc(int64_t bytes);
void diff_block_free(void* block, int64_t bytes);
// The same, for a size that is only an upper bound: the block's pages are
// faulted in as they are first written, not all at once.
void* diff_block_reserve(int64_t bytes);

// The document's arrays allocate through the block cache, so a document
// that replaces another reuses its pages instead of faulting in new ones;
// a reserved capacity is faulted in only as far as it is filled.
template <class T>
struct Diff_Block_Allocator {
    using value_type = T;
    Diff_Block_Allocator() = default;
    template <class U>
    Diff_Block_Allocator(const Diff_Block_Allocator<U>&) {}
    T* allocate(size_t n) {
        void* p = diff_block_reserve(static_cast<int64_t>(n * sizeof(T)));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) { diff_block_free(p, static_cast<int64_t>(n * sizeof(T))); }
    template <class U>
    bool operator==(const Diff_Block_Allocator<U>&) const {
        return true;
    }
};
template <class T>
using Diff_Array = std::vector<T, Diff_Block_Allocator<T>>;

enum class Diff_Line_Type : uint8_t {
    Context = 0,
    Addition = 1,
    Deletion = 2,
    Hunk_Header = 3,
    File_Header = 4,
};

enum class Diff_Side : int64_t {
    Left = 0,
    Right = 1,
    Unified = 2,
};

// Chained blocks that hold the texts of one document. source is the
// document's copy of the parsed text; views into it are kept without a copy.
struct Diff_Text_Store {
    std::vector<char*> blocks;
    std::vector<int64_t> block_sizes;  // bytes, beside blocks
    int64_t used = 0;      // bytes used in the last block
    int64_t capacity = 0;  // size of the last block
    const char* source = nullptr;
    int64_t source_size = 0;
};

// The two small fields sit together so a line takes 56 bytes, not 64: a
// large diff holds a million of them.
struct Diff_Line {
    Diff_Line_Type type = Diff_Line_Type::Context;
    bool no_newline = false;   // the no-newline marker line followed it
    std::string_view content;  // without the marker and the line end
    int64_t old_line_num = -1;
    int64_t new_line_num = -1;
    int64_t hunk_index = 0;
    int64_t byte_offset = 0;  // where the line starts in the text
};
static_assert(sizeof(Diff_Line) == 56);

// A hunk's lines: a run inside the document's line blocks. It grows only
// while its hunk is the one being parsed.
struct Diff_Line_Span {
    Diff_Line* data = nullptr;
    int64_t count = 0;

    int64_t size() const { return count; }
    bool empty() const { return count == 0; }
    Diff_Line* begin() const { return data; }
    Diff_Line* end() const { return data + count; }
    Diff_Line& operator[](int64_t i) const { return data[i]; }
    Diff_Line& back() const { return data[count - 1]; }
};

// Blocks that hold every line of a document.
struct Diff_Line_Blocks {
    std::vector<Diff_Line*> blocks;
    std::vector<int64_t> block_sizes;  // bytes, beside blocks
    int64_t used = 0;      // lines used in the last block
    int64_t capacity = 0;  // lines the last block holds
};

struct Diff_Hunk {
    int64_t old_start = 0;
    int64_t old_count = 0;
    int64_t new_start = 0;
    int64_t new_count = 0;
    std::string_view header;        // "@@ -%d,%d +%d,%d @@", counts always written
    std::string_view func_context;  // text after the closing "@@", leading space kept
    Diff_Line_Span lines;
    int64_t byte_offset = 0;  // where the hunk header starts in the text
};

struct Diff_File_Info {
    std::string_view old_path, new_path;  // "a/" and "b/" prefixes kept
    std::string_view old_hash, new_hash;
    std::string_view old_mode, new_mode;
    bool is_rename = false;
    bool is_copy = false;
    std::string_view rename_from, rename_to;  // copies use the same two fields
    bool is_binary = false;
    bool is_new = false;
    bool is_deleted = false;
    // Index of the entry's first hunk in the document's hunks; its hunks run
    // up to the next entry's hunk_begin (or the end).
    int64_t hunk_begin = 0;
};

struct Diff_Parse_Error {
    int64_t line = 0;    // from 1
    int64_t column = 0;  // from 1, in bytes
    int64_t byte_offset = 0;
    std::string_view message;
};

struct Diff_Document {
    Diff_Array<Diff_File_Info> files;  // git entries only
    Diff_Array<Diff_Hunk> hunks;       // all files, text order
    std::string_view old_file, new_file;  // last "--- " / "+++ " paths, cut at the first tab
    int64_t total_lines = 0;
    int64_t additions = 0;
    int64_t deletions = 0;
    bool has_errors = false;
    std::vector<Diff_Parse_Error> errors;
    Diff_Text_Store store;
    Diff_Line_Blocks line_blocks;
};

struct Diff_Parse_Result {
    Diff_Document doc;
    bool ok = false;
};

Diff_Document diff_document_create();

// Parses a diff text. The document comes back in every case and must be
// destroyed by the caller; a failed parse leaves no files and no hunks and
// exactly one error.
Diff_Parse_Result diff_parse_unified(std::string_view text);

// The same for a text the caller hands over instead of having it copied:
// buffer comes from diff_block_alloc(capacity) and holds length bytes of
// text; with capacity at least length + DIFF_ADOPT_SPARE the text is
// matched where it lies. The document owns the buffer from then on,
// whatever the outcome (a null buffer gives the result of the empty text).
constexpr int64_t DIFF_ADOPT_SPARE = 1024;
Diff_Parse_Result diff_parse_unified_adopt(char* buffer, int64_t length, int64_t capacity);

// Releases everything the document owns and empties it. Null does nothing.
void diff_document_destroy(Diff_Document* doc);

// Copies a text into the document's store (a view into the store's source is
// kept as it is); the view stays valid until the document is destroyed. An
// allocation failure gives the empty text.
std::string_view diff_store_copy(Diff_Text_Store* store, std::string_view text);

// Appends a line to the hunk, which must be the document's last; false when
// memory ran out (the line is dropped).
bool diff_hunk_append_line(Diff_Document* doc, Diff_Hunk* hunk, const Diff_Line& line);

// Line and column (both from 1, columns in bytes) of a byte offset.
void diff_line_column(std::string_view text, int64_t offset, int64_t* line, int64_t* column);
