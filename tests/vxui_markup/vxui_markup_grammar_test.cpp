// The grammar: what it accepts, where a rejected document is reported, and
// that actions run only after the whole document matched.
#include "vxui_markup_support.h"

#include <cstring>

namespace {

// Drives the markup grammar in two ways. A table of texts goes straight to vxui_grammar_parse with
// no context, which shows whether each text matches and how far the parser got. The fixture tests
// go through parse() and then read the widgets in state and the collected errors, so they also see
// what the actions did. Generated texts probe the nesting limit and the cost of long input.
struct Grammar_Case {
    const char* text;
    bool accepted;
    int64_t error_offset;  // when rejected: the furthest byte the parser reached
};

// Offsets count bytes from 0. In the case with 12 px the unit does not touch the number, so px is
// read as a property name and the parse fails at byte 28, where a colon is needed. A comma may
// follow a map entry but not a property: the text with a: 1, fails at byte 23, the comma.
const Grammar_Case k_cases[] = {
    {"", true, 0},
    {"  // only a comment", true, 0},
    {"/* a /* b */ c */", true, 0},
    {"/* a /* b */ c", false, 14},
    {"widget a: Window {}", true, 0},
    {"widget a: Window {} // last line without a line break", true, 0},
    {"@version 1.9 widget a: Window {}", true, 0},
    {"widget a: Window {} @version 1", false, 20},
    {"@version 1 @version 1", false, 11},
    {"widget a: Window { widget: x }", true, 0},
    {"widget a: Window { widgetx: 1 }", true, 0},
    {"widget a: Window { w: 50% h: 2.5em i: -3 }", true, 0},
    {"widget a: Window { w: 12 px }", false, 28},
    {"widget a: Window { w: 1. }", false, 24},
    {"widget a: Window { w: - 3 }", false, 23},
    {"widget a: Window { c: #abcd d: #abcdef12 e: #abc f: #abcdef }", true, 0},
    {"widget a: Window { c: #abcde }", false, 29},
    {"widget a: Window { c: # abc }", false, 23},
    {"widget a: Window { r: @ x }", false, 23},
    {"widget a: Window { m: { name: x, max: 20, } }", true, 0},
    {"widget a: Window { m: { name: x,, max: 20 } }", false, 32},
    {"widget a: Window { m: { v: ${x} } }", false, 27},
    {"widget a: Window { a: 1, b: 2 }", false, 23},
    {"widget a: Window { a: 1 b: 2 }", true, 0},
    {"widget a: Window { e: trueish f: true g: false_ }", true, 0},
    {"widget a: Window { s: \"a\\\"b\" t: \"\"\"x \"y\" z\"\"\" }", true, 0},
    {"widget a: Window { s: \"new\nline\" }", true, 0},
    {"widget a: Window { s: \"x\\", false, 25},
    {"widget a: Window { x: ${a} y: [1, 2] }", true, 0},
    {"widget a: Window {", false, 18},
    {"widget a: Window {}}", false, 19},
    {"widget : Window {}", false, 7},
    {"Window {}", false, 0},
    {"widget a: Window { widget b: Label {} }", true, 0},
};

}  // namespace

TEST(VxuiGrammar, AcceptsAndRejectsAsTheLanguageSays) {
    for (const Grammar_Case& c : k_cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that the 0 expected for an accepted text must have been written by the
        // parser.
        int64_t offset = -1;
        bool ok = vxui_grammar_parse(c.text, static_cast<int64_t>(std::strlen(c.text)), nullptr, &offset);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(offset, c.accepted ? 0 : c.error_offset);
    }
}

TEST_F(Vxui_Markup_Test, SyntaxErrorRunsNoActionAndIsReportedOnce) {
    EXPECT_FALSE(parse("widget a: Window { widget b: Foo {} }\nwidget c: Window { x: 1, }"));
    EXPECT_EQ(state->widgets.handles.size(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "2:24: syntax error");
}

TEST_F(Vxui_Markup_Test, FailedParseDoesNotLeakIntoTheNextOne) {
    EXPECT_FALSE(parse("widget a: Window { x: \"never closed"));
    EXPECT_TRUE(parse("widget b: Window {}"));
    EXPECT_EQ(state->widgets.handles.size(), 1);
    // Index 0 means b took the first slot, with nothing left over from a.
    EXPECT_EQ(find("b"), 0);
    EXPECT_EQ(error_offset, 0);
}

TEST_F(Vxui_Markup_Test, ErrorsOfActionsCarryTheirOwnPositions) {
    EXPECT_FALSE(parse("widget a: Window {\n"
                       "  x: ${one}\n"
                       "  widget b: Label { text: \"\\q\" }\n"
                       "    widget c: Nope {}\n"
                       "  y: [two]\n"
                       "}\n"));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "2:6: expression syntax ${...} is reserved but not yet supported",
                          "3:28: invalid escape sequence",
                          "4:5: Unknown widget type: Nope",
                          "5:6: list syntax [...] is reserved but not yet supported",
                      }));
}

TEST_F(Vxui_Markup_Test, NestingIsBoundedWhereTheLimitIsCrossed) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "widget w" + std::to_string(i) + ": VBox {\n";
        for (int i = 0; i < depth; ++i) s += "}\n";
        return s;
    };
    EXPECT_TRUE(parse(nested(VXUI_MARKUP_MAX_NESTING)));
    EXPECT_EQ(state->widgets.handles.size(), VXUI_MARKUP_MAX_NESTING);

    // Far deeper than the C stack could follow without the bound.
    EXPECT_FALSE(parse(nested(200000)));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "257:19: nesting deeper than 256 levels");
    EXPECT_EQ(state->widgets.handles.size(), 0);

    std::string comments = "widget a: Window {}\n" + std::string(2 * 100000, '/');
    for (size_t i = 21; i < comments.size(); i += 2) comments[i] = '*';
    EXPECT_FALSE(parse(comments));
    EXPECT_EQ(errors, std::vector<std::string>{"2:513: nesting deeper than 256 levels"});

    std::string closed(256 * 2, '/');
    for (size_t i = 1; i < closed.size(); i += 2) closed[i] = '*';
    std::string ends(256 * 2, '/');
    for (size_t i = 0; i < ends.size(); i += 2) ends[i] = '*';
    // Exactly 256 openers with 256 closers must still pass.
    EXPECT_TRUE(parse(closed + ends + " widget a: Window {}"));
}

TEST_F(Vxui_Markup_Test, UnclosedNestedCommentsFailWithoutRescanningForever) {
    // Each opener that never closes would otherwise be retried from every
    // enclosing comment: exponential in the number of openers.
    std::string text;
    // 200 openers stay under the nesting limit of 256, so the error comes from the missing
    // closers.
    for (int i = 0; i < 200; ++i) text += "/* x ";
    text += "*/ widget a: Window {}";
    EXPECT_FALSE(parse(text));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Vxui_Markup_Test, LongTextsDoNotMakeLaterCommentsExpensive) {
    // The generated code copies the current capture before each predicate;
    // a long text followed by many comments must not be copied for each.
    std::string text = "widget a: Window { text: \"" + std::string(1 << 20, 'x') + "\"";
    for (int i = 0; i < 100000; ++i) text += " /**/";
    text += " \"\"\"" + std::string(1 << 20, 'y');  // never closed: fails, then scans comments
    for (int i = 0; i < 100000; ++i) text += " /**/";
    EXPECT_FALSE(parse(text));
    EXPECT_EQ(errors.size(), 1u);
    // The same text, cut before the unclosed part and given a closing brace, parses, so the
    // failure came from that part alone.
    EXPECT_TRUE(parse(text.substr(0, text.find(" \"\"\"")) + " }"));
}
