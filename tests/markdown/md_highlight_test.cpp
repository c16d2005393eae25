// Code highlighting: language words, capture names, tokens and their cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "log.h"
#include "md_highlight.h"

namespace {

namespace fs = std::filesystem;

// VX_BUILD_DIR must be set before the tests run, because getenv gives null for an unset variable
// and a std::string cannot be built from null. Tests that use this root read the query files of
// the real build; the others write their own.
std::string built_root() { return std::string(std::getenv("VX_BUILD_DIR")) + "/" + HIGHLIGHT_QUERIES_SUBDIR; }

// Owns a highlight context for one test. The destructor releases it even when a failed ASSERT
// leaves the test body early.
struct Context {
    Highlight_Context ctx;
    explicit Context(std::string root) { ctx.queries_dir = std::move(root); }
    ~Context() { highlight_context_destroy(&ctx); }
};

// Where a dotted name has a kind of its own, the suffix decides: "keyword.return" gives
// Keyword_Control, not Keyword. Other suffixes fall back to the first part, as "tag.attribute"
// gives Tag. Names that match nothing, the empty one included, give Normal.
TEST(MdHighlight, CaptureNamesSelectTokenKinds) {
    using K = Token_Kind;
    struct Case {
        const char* name;
        Token_Kind kind;
    } cases[] = {
        {"keyword", K::Keyword},
        {"keyword.return", K::Keyword_Control},
        {"keyword.conditional", K::Keyword_Control},
        {"keyword.type", K::Keyword_Type},
        {"keyword.operator", K::Keyword_Operator},
        {"function", K::Function},
        {"function.method", K::Function_Method},
        {"function.builtin", K::Function_Builtin},
        {"variable.parameter", K::Variable_Parameter},
        {"variable.builtin", K::Variable_Builtin},
        {"constant.builtin", K::Constant_Builtin},
        {"string.regex", K::String_Special},
        {"string.escape", K::String_Escape},
        {"comment.documentation", K::Comment_Doc},
        {"type.builtin", K::Type_Builtin},
        {"number", K::Number},
        {"punctuation.bracket", K::Punctuation},
        {"module", K::Namespace},
        {"namespace", K::Namespace},
        {"module.builtin", K::Normal},  // "module" counts only alone
        {"label", K::Label},
        {"tag.attribute", K::Tag},
        {"property", K::Property},
        {"error", K::Error},
        {"embedded", K::Normal},
        {"", K::Normal},
    };
    for (const Case& c : cases) EXPECT_EQ(token_kind_from_capture_name(c.name), c.kind) << c.name;
}

// Spaces and tabs around the word are dropped, but the case has to match a listed spelling: "py"
// is known and "Py" is not, "JSON" is known and "Json" is not. A capital form is not implied by
// the small one, since "shell" is known and "SHELL" is not.
TEST(MdHighlight, LanguageWordsAreExactApartFromSurroundingSpace) {
    struct Case {
        const char* word;
        bool known;
        TS_Language_Kind kind;
    } cases[] = {
        {"py", true, TS_Language_Kind::Python},   {" python\t", true, TS_Language_Kind::Python},
        {"Py", false, {}},                         {"sh", true, TS_Language_Kind::Bash},
        {"shell", true, TS_Language_Kind::Bash},  {"SHELL", false, {}},
        {"C", true, TS_Language_Kind::C},         {"c++", false, {}},
        {"JSON", true, TS_Language_Kind::JSON},   {"Json", false, {}},
        {"ODIN", true, TS_Language_Kind::Odin},   {"", false, {}},
    };
    for (const Case& c : cases) {
        TS_Language_Kind kind = TS_Language_Kind::Bash;
        EXPECT_EQ(highlight_language_from_word(c.word, &kind), c.known) << c.word;
        // For an unknown word the table's kind is only a filler, so it is not compared.
        if (c.known) {
            EXPECT_EQ(kind, c.kind) << c.word;
        }
    }
}

TEST(MdHighlight, EveryLanguageYieldsTokensOverItsCode) {
    // All languages share this one context, so the count at the end of the test shows that each
    // language added one entry and kept it.
    Context c(built_root());
    struct Case {
        const char* word;
        std::string code;
        // Compared with the exact bytes of a token, so it must be the whole token. For json, "1"
        // is the range [7,8) of the code.
        std::string keyword;  // text of a token that must be there
    } cases[] = {
        {"bash", "if true; then echo hi; fi\n", "echo"},
        {"c", "int main(void) { return 0; }\n", "return"},
        {"json", "{\"a\": [1, true]}\n", "1"},
        {"odin", "package main\nmain :: proc() { x := 1 }\n", "proc"},
        {"py", "def f(a):\n    return a + 1\n", "def"},
    };
    for (const Case& k : cases) {
        const std::vector<Highlight_Token> tokens = highlight_code(&c.ctx, k.code, k.word);
        ASSERT_FALSE(tokens.empty()) << k.word;
        bool found = false;
        for (const Highlight_Token& t : tokens) {
            // These two checks are ASSERTs because substr below relies on them: a start past the
            // end of the code would throw, and an end before the start would wrap to a huge
            // length.
            ASSERT_LE(t.start, t.end);
            ASSERT_LE(t.end, k.code.size()) << k.word;
            // A match of kind Normal does not count, since it would say nothing about the query
            // having classified the text.
            found |= k.code.substr(t.start, t.end - t.start) == k.keyword && t.kind != Token_Kind::Normal;
        }
        EXPECT_TRUE(found) << k.word << " has no token for " << k.keyword;
    }
    // An unknown word and empty code both give an empty result and add no context, so the count
    // below stays at five.
    EXPECT_TRUE(highlight_code(&c.ctx, "x = 1\n", "Py").empty());
    EXPECT_TRUE(highlight_code(&c.ctx, "", "py").empty());
    EXPECT_EQ(c.ctx.contexts.size(), 5u) << "one context per language, kept";
}

TEST(MdHighlight, TwoCapturesOfOneNodeGiveTwoTokensWithTheSameRange) {
    Context c(built_root());
    // Python's query captures an identifier as a variable and, by pattern,
    // as other kinds as well; every capture is kept.
    const std::vector<Highlight_Token> tokens = highlight_code(&c.ctx, "x = 1\n", "python");
    int on_x = 0;
    // Each comparison adds 0 or 1, so on_x counts the tokens whose range is exactly [0,1), the
    // single byte of x.
    for (const Highlight_Token& t : tokens) on_x += t.start == 0 && t.end == 1;
    EXPECT_GE(on_x, 2);
}

TEST(MdHighlight, AMissingQueryFileIsTriedAgainOnTheNextRequest) {
    // The process id keeps test programs running at the same time apart, and the removal below
    // clears what an earlier run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("md_highlight_" + std::to_string(::getpid()));
    fs::remove_all(root);
    Context c(root.string());
    // The root does not exist yet, so the query file cannot be read. The request must give no
    // tokens and must not store an entry, or the later request would never look at the file again.
    EXPECT_TRUE(highlight_code(&c.ctx, "x = 1\n", "py").empty());
    EXPECT_TRUE(c.ctx.contexts.empty()) << "a failure is not remembered";

    // The path is asked from highlight_query_path rather than spelled out here, so the test does
    // not depend on the folder layout below the root.
    const std::string query_path = highlight_query_path(root.string(), TS_Language_Kind::Python);
    fs::create_directories(fs::path(query_path).parent_path());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the highlighter reads it.
    std::ofstream(query_path) << "(integer) @number\n(identifier) @variable\n";
    const std::vector<Highlight_Token> tokens = highlight_code(&c.ctx, "x = 1\n", "py");
    ASSERT_EQ(tokens.size(), 2u);
    // Tokens come in the order of the code, not of the patterns: the query names integers first,
    // yet x at byte 0 comes before 1 at byte 4.
    EXPECT_EQ(tokens[0].kind, Token_Kind::Variable);
    EXPECT_EQ(tokens[1].kind, Token_Kind::Number);
    EXPECT_EQ(tokens[1].start, 4u);

    // A query that does not compile gives no tokens and no context either.
    fs::create_directories(fs::path(highlight_query_path(root.string(), TS_Language_Kind::C)).parent_path());
    // The pattern names a node that the C grammar does not have, so the file is found and read but
    // the query fails to compile.
    std::ofstream(highlight_query_path(root.string(), TS_Language_Kind::C)) << "(no_such_node) @x\n";
    EXPECT_TRUE(highlight_code(&c.ctx, "int x;\n", "c").empty());
    EXPECT_EQ(c.ctx.contexts.count(TS_Language_Kind::C), 0u);
    fs::remove_all(root);
}

// Lines caught by capture_log. The sink ignores its user pointer, so the lines go through this
// global, and a test must clear it before installing the sink.
std::vector<std::string> g_logged;
// Stores a copy of the text, so an entry does not depend on the buffer behind the view.
void capture_log(Log_Level, std::string_view line, void*) { g_logged.emplace_back(line); }

TEST(MdHighlight, BlockTokensAreCachedPerRevisionBelowTheBlockCap) {
    Context c(built_root());
    MD_Block block;
    block.kind = MD_Block_Kind::Code_Block;
    // Well below the cap, so the tokens are kept in the block and the scratch vector is not what
    // comes back.
    block.flat_index = 3;
    block.text = "def f():\n    return 1\n";
    block.language = "py";
    bool warned = false;
    std::vector<Highlight_Token> scratch;

    const auto& first = highlight_block_tokens(&c.ctx, &block, 7, &warned, &scratch);
    ASSERT_FALSE(first.empty());
    // The result is a reference to the block's own vector, not a copy, so its contents change when
    // the block is highlighted again.
    EXPECT_EQ(&first, &block.highlight_tokens);
    EXPECT_TRUE(block.highlight_tokens_valid);
    EXPECT_EQ(block.highlight_revision, 7u);

    // The same revision uses the stored tokens even when the text changed
    // behind the cache's back; a new revision highlights again.
    block.text = "x\n";
    EXPECT_EQ(highlight_block_tokens(&c.ctx, &block, 7, &warned, &scratch).size(), first.size());
    // Only the size is kept, as a plain number, because the next call replaces the tokens in the
    // same vector.
    const size_t fresh = highlight_block_tokens(&c.ctx, &block, 8, &warned, &scratch).size();
    // The text is now a single identifier, so a handful of tokens at most shows that revision 8
    // read the new text.
    EXPECT_LT(fresh, 5u);
    EXPECT_EQ(block.highlight_revision, 8u);

    // No language: nothing to highlight, but the result is still valid.
    block.language.clear();
    // An empty result still has to be marked valid; otherwise a block without a language would be
    // worked on again at each request.
    EXPECT_TRUE(highlight_block_tokens(&c.ctx, &block, 9, &warned, &scratch).empty());
    EXPECT_TRUE(block.highlight_tokens_valid);
    EXPECT_FALSE(warned);
}

// Highlighting runs inside a frame, so a block has a budget: one past the
// size limit is not even parsed, and one whose parse or captures run long
// (one expression of a hundred thousand terms) is drawn plain. Below the
// limit the same kinds of code are coloured, and a parse given up leaves
// the parser ready for the next block.
TEST(MdHighlight, CodePastTheBudgetIsDrawnPlain) {
    // The order of the cases matters: the short C block directly follows the long sum and uses the
    // same context, which is how a parser left in a bad state would show.
    Context c(built_root());
    struct Case {
        const char* what;
        const char* word;
        std::string code;
        bool coloured;
    };
    std::string sum = "int x = a";
    // In C, a+a+a groups as (a+a)+a, so every added term nests the expression one level deeper.
    // The finished text is about 200,000 bytes long.
    for (int i = 0; i < 100000; ++i) sum += "+a";
    sum += ";\n";
    // The first comment is HIGHLIGHT_MAX_CODE_BYTES + 3 bytes long, counting "# " and the line
    // feed. The second has 100,003 bytes and the same shape, so only the length separates the two.
    const Case cases[] = {
        {"one comment past the size limit", "py", "# " + std::string(HIGHLIGHT_MAX_CODE_BYTES, 'a') + "\n", false},
        {"one comment below it", "py", "# " + std::string(100000, 'a') + "\n", true},
        {"a sum of 100,000 terms", "c", sum, false},
        {"a short block after it", "c", "int y = a + b;\n", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MD_Block block;
        block.kind = MD_Block_Kind::Code_Block;
        block.flat_index = 1;
        block.text = k.code;
        block.language = k.word;
        bool warned = false;
        std::vector<Highlight_Token> scratch;
        const auto& tokens = highlight_block_tokens(&c.ctx, &block, 1, &warned, &scratch);
        // No tokens is how the highlighter says that the block is drawn plain; there is no
        // separate error result.
        EXPECT_EQ(!tokens.empty(), k.coloured);
        EXPECT_TRUE(block.highlight_tokens_valid) << "not tried again in the next frame";
    }
}

TEST(MdHighlight, BlocksPastTheCapAreHighlightedEveryTimeAndLoggedOnce) {
    Context c(built_root());
    g_logged.clear();
    log_set_sink(capture_log, nullptr);
    MD_Block block;
    block.kind = MD_Block_Kind::Code_Block;
    // The cap is exclusive: the block whose index equals it is already past it.
    block.flat_index = HIGHLIGHT_CACHE_MAX_BLOCK;
    block.text = "x = 1\n";
    block.language = "py";
    // Seeds the block with a stored result for revision 4, the revision asked for below. A lookup
    // that ignored the cap would return this Keyword token; instead each call must clear all three
    // cache fields.
    block.highlight_tokens = {{0, 1, Token_Kind::Keyword}};
    block.highlight_tokens_valid = true;
    block.highlight_revision = 4;
    bool warned = false;
    std::vector<Highlight_Token> scratch;
    // The flag is carried from call to call. The first call sets it and logs, and the later ones
    // find it set and stay quiet.
    for (int i = 0; i < 3; ++i) {
        const auto& tokens = highlight_block_tokens(&c.ctx, &block, 4, &warned, &scratch);
        // Past the cap the tokens live in the caller's scratch vector, so they last only until
        // that vector is filled again.
        EXPECT_EQ(&tokens, &scratch);
        EXPECT_FALSE(tokens.empty());
        EXPECT_TRUE(block.highlight_tokens.empty());
        EXPECT_FALSE(block.highlight_tokens_valid);
        EXPECT_EQ(block.highlight_revision, 0u);
    }
    // Takes the sink out again so that later tests do not write to g_logged.
    log_set_sink(nullptr, nullptr);
    EXPECT_TRUE(warned);
    // The sink also receives whatever else is logged meanwhile, so only lines holding this text
    // are counted.
    int messages = 0;
    for (const std::string& line : g_logged)
        messages += line.find("Markdown highlight cache cap reached at block 200000") != std::string::npos;
    EXPECT_EQ(messages, 1);
}

}  // namespace

namespace {

// Creates the missing parent folders first, since ofstream does not. An existing file is
// overwritten, and the file is closed when the call returns.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

// Queries come from VX_ROOT's build folder or from beside the program, and
// from nowhere else; a VX_ROOT without queries falls back to the program's.
TEST(MdHighlight, TheQueriesFolderComesOnlyFromVxRootOrBesideTheProgram) {
    const fs::path base = fs::temp_directory_path() / ("md_queries_" + std::to_string(::getpid()));
    fs::remove_all(base);
    // Three trees: root holds queries below build/, install holds them directly as an installed
    // program would, and empty holds none.
    const fs::path root = base / "root", install = base / "install", empty = base / "empty";
    fs::create_directories(root / "build" / HIGHLIGHT_QUERIES_SUBDIR);
    fs::create_directories(install / HIGHLIGHT_QUERIES_SUBDIR);
    fs::create_directories(empty);
    struct Case {
        // A pointer rather than a string, so that an unset variable (null) and one set to nothing
        // ("") are separate cases.
        const char* vx_root;
        std::string program;
        std::string want;
    };
    // The cases keep r.c_str() and e.c_str(), so these strings have to live as long as the table.
    const std::string r = root.string(), i = install.string(), e = empty.string();
    // The first case has queries in both places and VX_ROOT wins. The next three fall back to the
    // program's folder, and with no queries in either place the answer is an empty string.
    const Case cases[] = {
        {r.c_str(), i, r + "/build/" + HIGHLIGHT_QUERIES_SUBDIR},
        {e.c_str(), i, i + "/" + HIGHLIGHT_QUERIES_SUBDIR},
        {"", i, i + "/" + HIGHLIGHT_QUERIES_SUBDIR},
        {nullptr, i, i + "/" + HIGHLIGHT_QUERIES_SUBDIR},
        {nullptr, e, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vx_root ? c.vx_root : "(unset)") + " / " + c.program);
        EXPECT_EQ(highlight_queries_dir_search(c.vx_root, c.program), c.want);
    }
    fs::remove_all(base);
}

// Started inside a tree that looks like a source tree (a build file, src/
// and bin/), the highlighter does not take that tree's queries: any cloned
// repository could plant them there.
TEST(MdHighlight, QueriesPlantedAboveTheWorkingFolderAreNotUsed) {
    const fs::path planted = fs::temp_directory_path() / ("md_planted_" + std::to_string(::getpid()));
    fs::remove_all(planted);
    put(planted / "Makefile", "all:\n");
    fs::create_directories(planted / "src");
    fs::create_directories(planted / "bin");
    // The planted query marks identifiers as errors, which the real one would not do for this
    // code, so any use of it shows up as "token Error" in the output.
    put(planted / "build" / HIGHLIGHT_QUERIES_SUBDIR / "python" / "highlights.scm", "(identifier) @error\n");
    put(planted / "docs" / "code.md", "```python\ndef f(): pass\n```\n");
    // Runs the real program from docs/, one level below the planted build folder, so a search
    // upwards would meet it. VX_ROOT is removed for the child so that it cannot decide the result,
    // and error output is merged in so that a failure message shows in the test report.
    const std::string command = "cd '" + (planted / "docs").string() + "' && env -u VX_ROOT '" + MD_DUMP_PATH +
                                "' code.md --width 600 2>&1";
    std::string out;
    // If the command cannot be started, out stays empty and the check for the Keyword token fails.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    fs::remove_all(planted);
    // This check gives the next one its meaning: a run that printed no tokens at all would also
    // contain no "token Error".
    EXPECT_NE(out.find("token Keyword [0,3) \"def\""), std::string::npos) << out;
    EXPECT_EQ(out.find("token Error"), std::string::npos) << out;
}
