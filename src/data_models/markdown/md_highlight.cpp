// tree-sitter contexts per language, capture names to token kinds, and the
// per-block token cache.
#include "md_highlight.h"

#include <tree_sitter/api.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "log.h"
#include "named_file.h"
#include "program_folder.h"

extern "C" {
// Declared by hand with C linkage so that the linker finds the grammars' unmangled names. A
// further language needs a declaration here, a case in grammar_of and in highlight_language_name,
// and its words in highlight_language_from_word.
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_json(void);
const TSLanguage* tree_sitter_odin(void);
const TSLanguage* tree_sitter_python(void);
}

namespace {

// substr clamps its length, so a text shorter than the word compares unequal instead of throwing.
bool starts_with(std::string_view s, std::string_view word) { return s.substr(0, word.size()) == word; }
bool contains(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }

const TSLanguage* grammar_of(TS_Language_Kind kind) {
    switch (kind) {
    case TS_Language_Kind::Bash: return tree_sitter_bash();
    case TS_Language_Kind::C: return tree_sitter_c();
    case TS_Language_Kind::JSON: return tree_sitter_json();
    case TS_Language_Kind::Odin: return tree_sitter_odin();
    case TS_Language_Kind::Python: return tree_sitter_python();
    }
    return nullptr;
}

// stat follows symbolic links, so a link to a folder counts as one; any failure of stat counts as
// no folder.
bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result is a view into the argument's characters, not a copy, and is empty when there is
// nothing but white space.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Whether the tree nests deeper than `limit`; the walk stops as soon as it
// does.
bool deeper_than(TSNode root, uint32_t limit) {
    // The walk uses a cursor and a counter instead of recursion, so a very deep tree cannot
    // exhaust the call stack. Depth counts steps below the root: with a limit of 1, a child of the
    // root passes and a grandchild is too deep.
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    uint32_t depth = 0;
    bool deep = false;
    while (!deep) {
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            deep = ++depth > limit;
            continue;
        }
        // With no child left to enter, climb until some ancestor has a next sibling. Reaching
        // depth 0 without one means the whole tree was walked within the limit.
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (depth == 0 || !ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return false;
            }
            --depth;
        }
    }
    ts_tree_cursor_delete(&cursor);
    return true;
}

}  // namespace

// Matching is exact and case-sensitive against the table: "json" and "JSON" are found, "Json" is
// not. On false, `*out` is left unwritten, so callers must test the result before using it.
bool highlight_language_from_word(std::string_view word, TS_Language_Kind* out) {
    struct Word {
        std::string_view word;
        TS_Language_Kind kind;
    };
    static constexpr Word words[] = {
        {"c", TS_Language_Kind::C},          {"C", TS_Language_Kind::C},
        {"sh", TS_Language_Kind::Bash},      {"bash", TS_Language_Kind::Bash},
        {"Bash", TS_Language_Kind::Bash},    {"shell", TS_Language_Kind::Bash},
        {"json", TS_Language_Kind::JSON},    {"JSON", TS_Language_Kind::JSON},
        {"odin", TS_Language_Kind::Odin},    {"Odin", TS_Language_Kind::Odin},
        {"ODIN", TS_Language_Kind::Odin},    {"python", TS_Language_Kind::Python},
        {"Python", TS_Language_Kind::Python}, {"PYTHON", TS_Language_Kind::Python},
        {"py", TS_Language_Kind::Python},
    };
    word = trim(word);
    for (const Word& w : words) {
        if (w.word == word) {
            *out = w.kind;
            return true;
        }
    }
    return false;
}

const char* highlight_language_name(TS_Language_Kind kind) {
    switch (kind) {
    case TS_Language_Kind::Bash: return "bash";
    case TS_Language_Kind::C: return "c";
    case TS_Language_Kind::JSON: return "json";
    case TS_Language_Kind::Odin: return "odin";
    case TS_Language_Kind::Python: return "python";
    }
    return "";
}

std::string highlight_query_path(std::string_view queries_dir, TS_Language_Kind kind) {
    return std::string(queries_dir) + "/" + highlight_language_name(kind) + "/highlights.scm";
}

std::string highlight_queries_dir_search(const char* vx_root, const std::string& program_dir) {
    // An empty VX_ROOT counts as unset; otherwise the path would begin at the file system's root.
    // A root that is set but lacks the folder falls through to `program_dir`.
    if (vx_root != nullptr && *vx_root != '\0') {
        const std::string dir = std::string(vx_root) + "/build/" + HIGHLIGHT_QUERIES_SUBDIR;
        if (is_directory(dir)) return dir;
    }
    if (!program_dir.empty()) {
        const std::string dir = program_dir + "/" + HIGHLIGHT_QUERIES_SUBDIR;
        if (is_directory(dir)) return dir;
    }
    return {};
}

const std::string& highlight_queries_dir() {
    static std::once_flag once;
    static std::string dir;
    // call_once lets threads race to the first call. The result is kept even when empty, so a
    // later change of VX_ROOT or a folder created afterwards goes unnoticed by this process.
    std::call_once(once, [] { dir = highlight_queries_dir_search(std::getenv("VX_ROOT"), program_root()); });
    return dir;
}

// The first part of a capture name picks the family and later parts refine it, so the order of
// tests decides: "keyword.operator" becomes Keyword_Operator and never reaches the operator test,
// and a variable name with both "builtin" and "parameter" becomes Variable_Builtin. "module",
// "label" and "error" must match whole; names that fit nothing give Normal.
Token_Kind token_kind_from_capture_name(std::string_view n) {
    using K = Token_Kind;
    if (starts_with(n, "keyword")) {
        if (contains(n, "control") || contains(n, "conditional") || contains(n, "repeat") || contains(n, "return"))
            return K::Keyword_Control;
        if (contains(n, "type")) return K::Keyword_Type;
        if (contains(n, "operator")) return K::Keyword_Operator;
        return K::Keyword;
    }
    if (starts_with(n, "function")) {
        if (contains(n, "builtin")) return K::Function_Builtin;
        if (contains(n, "method")) return K::Function_Method;
        return K::Function;
    }
    if (starts_with(n, "variable")) {
        if (contains(n, "builtin")) return K::Variable_Builtin;
        if (contains(n, "parameter")) return K::Variable_Parameter;
        return K::Variable;
    }
    if (starts_with(n, "constant")) return contains(n, "builtin") ? K::Constant_Builtin : K::Constant;
    if (starts_with(n, "string")) {
        if (contains(n, "escape")) return K::String_Escape;
        if (contains(n, "special") || contains(n, "regex")) return K::String_Special;
        return K::String;
    }
    if (starts_with(n, "comment")) return contains(n, "doc") ? K::Comment_Doc : K::Comment;
    if (starts_with(n, "type")) return contains(n, "builtin") ? K::Type_Builtin : K::Type;
    if (starts_with(n, "number")) return K::Number;
    if (starts_with(n, "operator")) return K::Operator;
    if (starts_with(n, "punctuation")) return K::Punctuation;
    if (starts_with(n, "attribute")) return K::Attribute;
    if (starts_with(n, "namespace") || n == "module") return K::Namespace;
    if (n == "label") return K::Label;
    if (starts_with(n, "tag")) return K::Tag;
    if (starts_with(n, "property")) return K::Property;
    if (n == "error") return K::Error;
    return K::Normal;
}

// On success `out` owns the parser and the query, to be released with ts_context_destroy. On
// failure the parser is deleted here and `out` stays empty, so there is nothing to release.
bool context_create_with_root(TS_Language_Kind kind, std::string_view queries_dir, TS_Context* out) {
    *out = TS_Context{};
    const TSLanguage* language = grammar_of(kind);
    if (!language) return false;
    TSParser* parser = ts_parser_new();
    // tree-sitter refuses a grammar whose ABI version it does not support. An empty folder is
    // refused as well, since the query path would then start at the file system's root.
    if (!ts_parser_set_language(parser, language) || queries_dir.empty()) {
        ts_parser_delete(parser);
        return false;
    }
    std::string text;
    if (!named_file_read(highlight_query_path(queries_dir, kind), HIGHLIGHT_MAX_QUERY_BYTES, &text).ok()) {
        ts_parser_delete(parser);
        return false;
    }
    uint32_t error_offset = 0;
    TSQueryError error_type = TSQueryErrorNone;
    TSQuery* query = ts_query_new(language, text.data(), static_cast<uint32_t>(text.size()), &error_offset,
                                  &error_type);
    // The query is null when its text has a syntax error or names a node, field or capture the
    // grammar does not know.
    if (!query) {
        ts_parser_delete(parser);
        return false;
    }
    out->parser = parser;
    out->language = language;
    out->query = query;
    out->query_text = std::move(text);
    out->lang_kind = kind;
    return true;
}

// The language is static data of its grammar and is not deleted. Resetting the record afterwards
// makes a second call harmless.
void ts_context_destroy(TS_Context* context) {
    if (context->query) ts_query_delete(context->query);
    if (context->parser) ts_parser_delete(context->parser);
    *context = TS_Context{};
}

TS_Context* get_or_create_ts_context(Highlight_Context* ctx, TS_Language_Kind kind) {
    auto it = ctx->contexts.find(kind);
    // Elements of an unordered_map keep their address when others are inserted, so the returned
    // pointer holds until highlight_context_destroy.
    if (it != ctx->contexts.end()) return &it->second;
    TS_Context created;
    if (!context_create_with_root(kind, ctx->queries_dir, &created)) return nullptr;
    const uint32_t count = ts_query_capture_count(created.query);
    // Capture names are classified once per language, indexed by capture id, so highlight_code
    // needs only a lookup per capture and no string tests.
    std::vector<Token_Kind> kinds(count);
    for (uint32_t id = 0; id < count; ++id) {
        uint32_t length = 0;
        const char* name = ts_query_capture_name_for_id(created.query, id, &length);
        kinds[id] = token_kind_from_capture_name(std::string_view(name, length));
    }
    // Stored before the context, so that a context found in the map has its kinds beside it;
    // highlight_code relies on the pair.
    ctx->capture_kinds[kind] = std::move(kinds);
    // TS_Context has no destructor, so the pointers copied out of `created` are not freed when it
    // goes out of scope.
    return &(ctx->contexts[kind] = std::move(created));
}

std::vector<Highlight_Token> highlight_code(Highlight_Context* ctx, std::string_view code, std::string_view language) {
    TS_Language_Kind kind;
    if (code.empty() || !highlight_language_from_word(language, &kind)) return {};
    // Checked before any parsing: the parse alone of a large block costs
    // seconds and gigabytes.
    if (code.size() > HIGHLIGHT_MAX_CODE_BYTES) return {};
    TS_Context* ts = get_or_create_ts_context(ctx, kind);
    if (!ts) return {};
    // The parser is shared by all blocks of the language; the budget applies to each parse
    // separately.
    ts_parser_set_timeout_micros(ts->parser, HIGHLIGHT_PARSE_BUDGET_US);
    // No old tree is passed, so this is a full parse. The size check above keeps the length well
    // within 32 bits, and so the token offsets too.
    TSTree* tree = ts_parser_parse_string(ts->parser, nullptr, code.data(), static_cast<uint32_t>(code.size()));
    if (!tree) {
        // A parse stopped by the budget would otherwise resume on the next
        // call, whatever text that call brings.
        ts_parser_reset(ts->parser);
        VX_LOG_INFO("Code block of %zu bytes drawn without highlighting: its parse passed the budget", code.size());
        return {};
    }
    const TSNode root = ts_tree_root_node(tree);
    if (ts_node_is_null(root)) {
        ts_tree_delete(tree);
        return {};
    }
    // Checked before the query runs, because the capture budget is only tested between captures
    // and could not interrupt one long step.
    if (deeper_than(root, HIGHLIGHT_MAX_TREE_DEPTH)) {
        VX_LOG_INFO("Code block of %zu bytes drawn without highlighting: it nests deeper than %u levels",
                    code.size(), HIGHLIGHT_MAX_TREE_DEPTH);
        ts_tree_delete(tree);
        return {};
    }
    const std::vector<Token_Kind>& kinds = ctx->capture_kinds[kind];
    std::vector<Highlight_Token> tokens;
    TSQueryCursor* cursor = ts_query_cursor_new();
    ts_query_cursor_set_match_limit(cursor, HIGHLIGHT_MATCH_LIMIT);
    ts_query_cursor_exec(cursor, ts->query, root);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(HIGHLIGHT_CAPTURE_BUDGET_US);
    TSQueryMatch match;
    uint32_t capture_index = 0;
    uint32_t steps = 0;
    // Captures arrive ordered by where they start, but they can nest or cover the same bytes, so
    // the tokens may overlap.
    while (ts_query_cursor_next_capture(cursor, &match, &capture_index)) {
        // The clock is read every few hundred captures only.
        if ((++steps & 255) == 0 && Clock::now() > deadline) {
            VX_LOG_INFO("Code block of %zu bytes drawn without highlighting: its captures passed the budget",
                        code.size());
            // Dropping what was gathered leaves the block plain instead of coloured partway. The
            // loop is left with a break, not a return, so the cursor and tree are still freed
            // below.
            tokens.clear();
            break;
        }
        if (capture_index >= match.capture_count) continue;
        const TSQueryCapture& capture = match.captures[capture_index];
        const uint32_t id = capture.index;
        // Offsets are bytes from the start of `code`. Tokens hold no nodes, so they outlive the
        // tree.
        tokens.push_back({ts_node_start_byte(capture.node), ts_node_end_byte(capture.node),
                          id < kinds.size() ? kinds[id] : Token_Kind::Normal});
        // Stops with one token over the cap, 16385 for a cap of 16384; the extra one is how
        // highlight_block_tokens recognises an overlong result.
        if (tokens.size() > HIGHLIGHT_MAX_TOKENS) break;
    }
    ts_query_cursor_delete(cursor);
    ts_tree_delete(tree);
    return tokens;
}

void highlight_tokens_destroy(MD_Block* block) {
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back. The valid flag is
    // not touched here, so the caller has to set it.
    block->highlight_tokens.clear();
    block->highlight_tokens.shrink_to_fit();
}

void highlight_context_destroy(Highlight_Context* ctx) {
    // Parsers and queries are raw pointers, so they must be released before the map is cleared.
    // `queries_dir` stays, so a later request can build the contexts again.
    for (auto& [kind, context] : ctx->contexts) ts_context_destroy(&context);
    ctx->contexts.clear();
    ctx->capture_kinds.clear();
}

const std::vector<Highlight_Token>& highlight_block_tokens(Highlight_Context* ctx, MD_Block* block,
                                                           uint64_t revision, bool* cap_warning_shown,
                                                           std::vector<Highlight_Token>* scratch) {
    // A block made by block_create keeps flat index -1 and so is cached as well.
    if (block->flat_index < HIGHLIGHT_CACHE_MAX_BLOCK) {
        if (block->highlight_tokens_valid && block->highlight_revision == revision) return block->highlight_tokens;
        highlight_tokens_destroy(block);
        if (!block->text.empty() && !block->language.empty()) {
            std::vector<Highlight_Token> tokens = highlight_code(ctx, block->text, block->language);
            // An overlong result is dropped whole, leaving the block with an empty list.
            if (tokens.size() <= HIGHLIGHT_MAX_TOKENS) block->highlight_tokens = std::move(tokens);
        }
        // Set even when no tokens came out, so a block with an unknown language or a spent budget
        // is not tried again on every call, only when `revision` changes.
        block->highlight_tokens_valid = true;
        block->highlight_revision = revision;
        return block->highlight_tokens;
    }
    if (!*cap_warning_shown) {
        VX_LOG_WARN("Markdown highlight cache cap reached at block %d", static_cast<int>(block->flat_index));
        *cap_warning_shown = true;
    }
    // Past the cap the block keeps no tokens and no valid mark, so each call highlights it afresh.
    highlight_tokens_destroy(block);
    block->highlight_tokens_valid = false;
    block->highlight_revision = 0;
    // The returned reference is to `scratch` itself, so the tokens must be used before the next
    // call that passes the same vector.
    scratch->clear();
    if (!block->text.empty() && !block->language.empty()) *scratch = highlight_code(ctx, block->text, block->language);
    if (scratch->size() > HIGHLIGHT_MAX_TOKENS) scratch->resize(HIGHLIGHT_MAX_TOKENS);
    return *scratch;
}
