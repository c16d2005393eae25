// Truncated and mutated copies of the built-in markup: every input must give
// either a document without errors or recorded errors, never a crash, a hang
// or a failure without a message. Fixed seeds keep runs repeatable.
#include "vxui_markup_load.h"
#include "vxui_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Parses `text` into `state` and checks the outcome and the tree.
void check_tree_or_errors(VXUI_State* state, const std::string& text) {
    vxui_clear_widgets(state);
    VXUI_Parse_Context* ctx = vxui_parse_context_create(state, text);
    bool parsed = vxui_grammar_parse(text.data(), static_cast<int64_t>(text.size()), ctx, nullptr);
    if (!parsed) {
        ASSERT_GE(ctx->error_count, 1) << text;
        ASSERT_EQ(state->widgets.handles.size(), 0) << text;
    }
    ASSERT_EQ(std::min(ctx->error_count, vxui_parse_errors_kept), static_cast<int64_t>(ctx->errors.size()));
    for (const VXUI_Parse_Error& e : ctx->errors) {
        ASSERT_GE(e.line, 1);
        ASSERT_GE(e.column, 1);
        ASSERT_FALSE(e.message.empty());
    }
    EXPECT_TRUE(ctx->widget_stack.empty());
    vxui_parse_context_destroy(ctx);
    // Whatever was built is a consistent tree.
    VXUI_Tree& tree = state->widgets;
    for (int64_t h = 0; h < tree.handles.size(); ++h) {
        const VXUI_Handle& handle = tree.handles[h];
        ASSERT_NE(vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(h)), nullptr);
        for (VXUI_HandleId c : handle.child_indices) {
            ASSERT_GE(c, 0);
            ASSERT_LT(c, tree.handles.size());
            ASSERT_EQ(tree.handles[c].parent_index, h);
        }
    }
}

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// Bytes that matter to the grammar, so mutations reach its corners.
constexpr char k_interesting[] = "{}:,\"\\/*@#$[]-.%\n widgetWindowtrue0123456789uaz_";

}  // namespace

TEST(VxuiMarkupFuzz, TruncatedBuiltinMarkupGivesTreeOrErrors) {
    VXUI_State* state = vxui_init();
    const std::string full(vxui_builtin_markup);
    for (size_t len = 0; len <= full.size(); len += 3) {
        check_tree_or_errors(state, full.substr(0, len));
        if (testing::Test::HasFatalFailure()) break;
    }
    vxui_destroy(state);
}

namespace {

// One random edit of `text`.
void mutate(Rng& rng, std::string& text) {
    size_t at = rng.below(text.size() + 1);
    switch (rng.below(5)) {
    case 0:  // replace a byte, sometimes with any byte value
        if (at < text.size()) {
            text[at] = rng.below(4) == 0 ? static_cast<char>(rng.below(256))
                                         : k_interesting[rng.below(sizeof k_interesting - 1)];
        }
        break;
    case 1: text.insert(at, 1, k_interesting[rng.below(sizeof k_interesting - 1)]); break;
    case 2: text.erase(at, 1 + rng.below(16)); break;
    case 3: {  // repeat a slice: deepens nesting or duplicates names
        size_t n = 1 + rng.below(200);
        if (at + n <= text.size()) text.insert(at, text.substr(at, n));
        break;
    }
    default: {  // open many comments or widgets at once
        std::string opener = rng.below(2) ? "/*" : "widget q: VBox {";
        std::string run;
        for (size_t i = 0, n = rng.below(300); i < n; ++i) run += opener;
        text.insert(at, run);
        break;
    }
    }
}

}  // namespace

TEST(VxuiMarkupFuzz, MutatedBuiltinMarkupGivesTreeOrErrors) {
    VXUI_State* state = vxui_init();
    const std::string full(vxui_builtin_markup);
    Rng rng{0x9e3779b97f4a7c15ull};
    for (int round = 0; round < 4000 && !testing::Test::HasFatalFailure(); ++round) {
        std::string text = full;
        for (int e = 0, edits = 1 + static_cast<int>(rng.below(8)); e < edits; ++e) mutate(rng, text);
        check_tree_or_errors(state, text);
    }
    vxui_destroy(state);
}

// Two windows, each with its own state: a failed document keeps none, a good
// one keeps every window it declared.
TEST(VxuiMarkupFuzz, MutatedMultiWindowDocumentsGiveWindowsOrErrors) {
    std::string second(vxui_builtin_markup);
    second.replace(second.find("main_window"), 11, "main");
    const std::string full = std::string(vxui_builtin_markup) + second;
    Rng rng{0x2545f4914f6cdd1dull};
    for (int round = 0; round < 300; ++round) {
        std::string text = full;
        for (int e = 0, edits = 1 + static_cast<int>(rng.below(4)); e < edits; ++e) mutate(rng, text);
        Multi_Window_Result result;
        testing::internal::CaptureStderr();
        bool ok = vxui_parse_markup_windows(text, &result);
        std::string err = testing::internal::GetCapturedStderr();
        if (ok) {
            EXPECT_EQ(err, "");
            EXPECT_FALSE(result.windows.empty());
        } else {
            EXPECT_NE(err.find("Parse error at "), std::string::npos);
            EXPECT_TRUE(result.windows.empty());
        }
        for (Multi_Window_Entry& w : result.windows) vxui_destroy(w.state);
    }
}
