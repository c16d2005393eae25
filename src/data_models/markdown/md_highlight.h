// Highlighting of fenced code with tree-sitter: one parser and compiled
// highlight query per language, made on first use and kept until the owner
// destroys the context, and the token kind of every capture of the query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "md_document.h"

struct TSParser;
struct TSLanguage;
struct TSQuery;

enum class TS_Language_Kind : int64_t { Bash = 0, C = 1, JSON = 2, Odin = 3, Python = 4 };

struct TS_Context {
    TSParser* parser = nullptr;
    const TSLanguage* language = nullptr;
    TSQuery* query = nullptr;
    std::string query_text;
    TS_Language_Kind lang_kind = TS_Language_Kind::Bash;
};

struct Highlight_Context {
    std::unordered_map<TS_Language_Kind, TS_Context> contexts;
    std::unordered_map<TS_Language_Kind, std::vector<Token_Kind>> capture_kinds;
    // The folder holding <language>/highlights.scm (highlight_queries_dir).
    std::string queries_dir;
};

// Where a build folder (or an installation's prefix) keeps the queries.
inline constexpr const char* HIGHLIGHT_QUERIES_SUBDIR = "linux_x86_64_dist_gnu/data/queries";

// The queries folder from trusted places only, never from a folder found
// by walking up from the working folder (any cloned tree could plant
// queries there): VX_ROOT's build/<HIGHLIGHT_QUERIES_SUBDIR> when `vx_root`
// is set and that folder exists, else <HIGHLIGHT_QUERIES_SUBDIR> below
// `program_dir` (the folder above the program's bin/) when it exists.
// Empty when neither does.
std::string highlight_queries_dir_search(const char* vx_root, const std::string& program_dir);
// highlight_queries_dir_search over VX_ROOT and the running program's root,
// worked out once per process.
const std::string& highlight_queries_dir();

// Tokens cached per block only below this flat index, and at most this many
// tokens are used for one block.
inline constexpr int64_t HIGHLIGHT_CACHE_MAX_BLOCK = 200000;
inline constexpr size_t HIGHLIGHT_MAX_TOKENS = 16384;
// Highlighting runs on the UI thread inside a frame, so it has a budget: a
// code block above this size is not parsed at all, a parse that takes
// longer than its time is abandoned, and so is a syntax tree nested deeper
// than the depth limit (tree-sitter's capture walk keeps a match in
// progress per level, and one step of it can take minutes on an
// expression of a hundred thousand terms); such a block is drawn plain.
// The match limit bounds the matches kept in progress, and the capture
// time is checked between captures as well.
inline constexpr size_t HIGHLIGHT_MAX_CODE_BYTES = 256 * 1024;
inline constexpr uint64_t HIGHLIGHT_PARSE_BUDGET_US = 100 * 1000;
inline constexpr uint32_t HIGHLIGHT_MAX_TREE_DEPTH = 1000;
inline constexpr uint64_t HIGHLIGHT_CAPTURE_BUDGET_US = 100 * 1000;
inline constexpr uint32_t HIGHLIGHT_MATCH_LIMIT = 64;

// The language of a code block's word (white space around it removed);
// false for a word outside the table.
bool highlight_language_from_word(std::string_view word, TS_Language_Kind* out);
// "bash", "c", "json", "odin", "python".
const char* highlight_language_name(TS_Language_Kind kind);
// The highlight query file of a language in a queries folder.
std::string highlight_query_path(std::string_view queries_dir, TS_Language_Kind kind);
// Query files are small; anything larger is not read.
inline constexpr uint64_t HIGHLIGHT_MAX_QUERY_BYTES = uint64_t(4) << 20;
Token_Kind token_kind_from_capture_name(std::string_view name);

bool context_create_with_root(TS_Language_Kind kind, std::string_view queries_dir, TS_Context* out);
void ts_context_destroy(TS_Context* context);
// The cached context of the language, made on first use; nil when it cannot
// be made (a later request tries again).
TS_Context* get_or_create_ts_context(Highlight_Context* ctx, TS_Language_Kind kind);
// One token per capture, in tree-sitter's capture order; empty when nothing
// can be highlighted or the block is past the budget. The walk stops once
// it has more than HIGHLIGHT_MAX_TOKENS tokens: a result that long is not
// drawn in full anyway.
std::vector<Highlight_Token> highlight_code(Highlight_Context* ctx, std::string_view code, std::string_view language);
void highlight_tokens_destroy(MD_Block* block);
void highlight_context_destroy(Highlight_Context* ctx);

// The tokens a code-block emitter draws with: the block's cached tokens when
// they belong to `revision`, else freshly made (and cached below the block
// cap). Past the cap the tokens go to `scratch` every time and the first such
// block of a widget logs once (`cap_warning_shown`). Returns the tokens to
// use; empty when the block has none or more than the token cap.
const std::vector<Highlight_Token>& highlight_block_tokens(Highlight_Context* ctx, MD_Block* block,
                                                           uint64_t revision, bool* cap_warning_shown,
                                                           std::vector<Highlight_Token>* scratch);
