// Random damage to real-looking diffs, under the sanitizers: the parser
// either builds a consistent document or reports exactly one error inside
// the text, and nothing of one call leaks into the next.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diff_document.h"

namespace {

// Four valid inputs: a plain diff, a git diff with a rename and a binary file, one with CRLF line
// ends and no-newline markers, and two files without git headers. They are the texts to damage,
// the pieces spliced into others and the reference for a clean parse, so each must parse
// undamaged.
const char* const k_corpus[] = {
    "--- a/hello.txt\n+++ b/hello.txt\n@@ -1,3 +1,4 @@\n Hello\n+World\n This is a test\n Goodbye\n",
    "diff --git a/src/x.c b/src/y.c\nsimilarity index 90%\nrename from src/x.c\nrename to src/y.c\n"
    "index abc1234..def5678 100644\n--- a/src/x.c\t2024-01-01\n+++ b/src/y.c\n@@ -10,3 +10,4 @@ int f()\n"
    " a\n-b\n+c\n+d\n c\n"
    "diff --git a/img b/img\nnew file mode 100644\nindex 0000000..1111111\nBinary files /dev/null and b/img differ\n",
    "--- a/f\r\n+++ b/f\r\n@@ -1 +1 @@\r\n-x\r\n\\ No newline at end of file\r\n+y\r\n\\ No newline at end of file",
    "--- a/one\n+++ b/one\n@@ -1,2 +1,2 @@\n x\n-y\n+z\n--- a/two\n+++ b/two\n@@ -1 +1 @@\n-p\n+q\n",
};

// One line per hunk line, to compare whole documents.
std::string dump(const Diff_Document& d) {
    // Names, file count, headers, line types, numbers and contents go into the string, with "$"
    // for a line without a final newline. Byte offsets are left out; check_document compares those
    // with the text.
    std::string s = std::string(d.old_file) + "|" + std::string(d.new_file) + "|" + std::to_string(d.files.size()) + "\n";
    for (const Diff_Hunk& h : d.hunks) {
        s += std::string(h.header) + std::string(h.func_context) + "\n";
        for (const Diff_Line& l : h.lines)
            s += std::to_string(static_cast<int>(l.type)) + ":" + std::to_string(l.old_line_num) + ":" +
                 std::to_string(l.new_line_num) + ":" + std::string(l.content) + (l.no_newline ? "$" : "") + "\n";
    }
    return s;
}

// The text must be the very string that was parsed, since offsets are looked up in it. An ASSERT
// here leaves only this helper, so callers ask HasFailure() before they go on.
void check_document(const std::string& text, const Diff_Parse_Result& r) {
    if (r.ok) {
        EXPECT_FALSE(r.doc.has_errors);
        EXPECT_TRUE(r.doc.errors.empty());
        // The lines are counted afresh here, so the document's stored totals are compared with its
        // actual hunks.
        int64_t lines = 0, added = 0, deleted = 0;
        for (size_t k = 0; k < r.doc.hunks.size(); ++k) {
            for (const Diff_Line& l : r.doc.hunks[k].lines) {
                ++lines;
                added += l.type == Diff_Line_Type::Addition;
                deleted += l.type == Diff_Line_Type::Deletion;
                EXPECT_EQ(l.hunk_index, static_cast<int64_t>(k));
                // A line ends at its line end; a CR inside it (after a hunk
                // header ended by LF) is text, one that ends it is not. An
                // empty context line that lost its blank is only a line end.
                EXPECT_EQ(l.content.find('\n'), std::string_view::npos);
                // The offset points at the marker character, and the content starts one byte
                // later.
                const size_t at = static_cast<size_t>(l.byte_offset);
                const bool bare = l.type == Diff_Line_Type::Context && l.content.empty() && at < text.size() &&
                                  (text[at] == '\n' || text[at] == '\r');
                // For " Hello" at offset 40 this is 40 + 1 + 5 = 46, where the line end must
                // stand. A bare line has no marker, so its own offset is already the line end.
                const size_t after = at + (bare ? 0 : 1) + l.content.size();
                // The last line may end with the text instead of a line end.
                EXPECT_TRUE(after == text.size() || text[after] == '\n' || text[after] == '\r');
                ASSERT_GE(l.byte_offset, 0);
                ASSERT_LT(l.byte_offset, static_cast<int64_t>(text.size()));
                if (!bare) {
                    EXPECT_EQ(text.compare(at + 1, l.content.size(), l.content), 0);
                }
            }
        }
        EXPECT_EQ(lines, r.doc.total_lines);
        EXPECT_EQ(added, r.doc.additions);
        EXPECT_EQ(deleted, r.doc.deletions);
    } else {
        EXPECT_TRUE(r.doc.has_errors);
        // Fatal, because errors[0] is read below.
        ASSERT_EQ(r.doc.errors.size(), 1u);
        // A failure keeps nothing of what was parsed before it, even when whole hunks came first.
        EXPECT_TRUE(r.doc.hunks.empty());
        EXPECT_TRUE(r.doc.files.empty());
        const Diff_Parse_Error& e = r.doc.errors[0];
        EXPECT_GE(e.byte_offset, 0);
        // The offset may equal the text size: an error can lie at the very end, after the last
        // byte.
        EXPECT_LE(e.byte_offset, static_cast<int64_t>(text.size()));
        int64_t line = 0, column = 0;
        // Line and column are worked out again from the offset, so the three values in an error
        // cannot disagree.
        diff_line_column(text, e.byte_offset, &line, &column);
        EXPECT_EQ(e.line, line);
        EXPECT_EQ(e.column, column);
        EXPECT_EQ(e.message, "syntax error");
    }
}

TEST(DiffFuzz, DamagedDiffsGiveADocumentOrOneError) {
    std::mt19937_64 rng(77);
    // Dumps of the undamaged texts, in corpus order, so that baseline[pick] belongs to
    // k_corpus[pick].
    std::vector<std::string> baseline;
    for (const char* text : k_corpus) {
        Diff_Parse_Result r = diff_parse_unified(text);
        ASSERT_TRUE(r.ok) << text;
        baseline.push_back(dump(r.doc));
        diff_document_destroy(&r.doc);
    }
    // A char array rather than a string literal: it holds a zero byte, and std::size then counts
    // just these characters with no terminator added.
    const char pieces[] = {'\n', '\r', ' ', '+', '-', '@', '\\', '\t', ',', '0', '9', '\0', '\xFF'};
    int accepted = 0, rejected = 0;
    for (int round = 0; round < 4000; ++round) {
        size_t pick = rng() % std::size(k_corpus);
        std::string text = k_corpus[pick];
        int edits = 1 + static_cast<int>(rng() % 4);
        // Up to four edits build on each other. Erasing can empty the text, and the remainder by
        // its size would then divide by zero, so the loop stops there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0: text[at] = pieces[rng() % std::size(pieces)]; break;
            case 1: text.insert(at, 1, pieces[rng() % std::size(pieces)]); break;
            // Asks for 1 to 8 bytes; erase takes fewer when the text ends sooner.
            case 2: text.erase(at, 1 + rng() % 8); break;
            // Splices a whole valid diff into the middle, which puts file and hunk headers where a
            // hunk may still be open.
            case 3: text.insert(at, k_corpus[rng() % std::size(k_corpus)]); break;
            default: text[at] = static_cast<char>(rng()); break;
            }
        }
        Diff_Parse_Result r = diff_parse_unified(text);
        check_document(text, r);
        (r.ok ? accepted : rejected) += 1;
        // Destroyed before the early return below, so a failing round does not add a leak report
        // of its own.
        diff_document_destroy(&r.doc);
        // Stops at the first bad input and prints it with unprintable bytes escaped, instead of
        // repeating the failure for thousands of rounds.
        if (HasFailure()) {
            ADD_FAILURE() << "input: " << testing::PrintToString(text);
            return;
        }
        // The next call starts clean whatever this one left.
        Diff_Parse_Result again = diff_parse_unified(k_corpus[pick]);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(dump(again.doc), baseline[pick]);
        diff_document_destroy(&again.doc);
    }
    // Both outcomes were exercised.
    EXPECT_GT(accepted, 100);
    // If damage nearly always had the same outcome, one branch of check_document would hardly run;
    // a change to the edits or the seed has to keep both above 100.
    EXPECT_GT(rejected, 100);
}

TEST(DiffFuzz, RandomBytesAreRejectedWithOneError) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 1 to 600, so the text is never empty. The zero bytes are placeholders
        // that the loop below overwrites with arbitrary values, zero included.
        std::string text(1 + rng() % 600, '\0');
        for (char& c : text) c = static_cast<char>(rng());
        Diff_Parse_Result r = diff_parse_unified(text);
        check_document(text, r);
        diff_document_destroy(&r.doc);
        // The document is already released at this point, so leaving early leaks nothing.
        if (HasFailure()) return;
    }
}

}  // namespace
