// The unified-diff grammar and the document its actions build.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diff_callbacks.h"
#include "diff_document.h"

namespace {

// Ties a parse result to a scope: the constructor parses, the destructor destroys the document.
// The ASSERT_ macros leave a test by returning, so a failed check in the middle of a test still
// releases the document. The tests that call the parser or the callbacks directly have no such
// holder and call diff_document_destroy themselves.
struct Parsed {
    Diff_Parse_Result r;
    explicit Parsed(std::string_view text) : r(diff_parse_unified(text)) {}
    ~Parsed() { diff_document_destroy(&r.doc); }
    const Diff_Document& doc() const { return r.doc; }
};

// "type:old:new:content" per line, one string per hunk, to compare whole
// hunks at once.
std::string dump_hunk(const Diff_Hunk& h) {
    std::string out;
    for (const Diff_Line& l : h.lines) {
        // The line type indexes the string, so this relies on the enum values being context 0,
        // addition 1 and deletion 2. Reordering the enum would swap letters in every expected
        // string below.
        out += "CAD"[static_cast<int>(l.type)];
        out += ":" + std::to_string(l.old_line_num) + ":" + std::to_string(l.new_line_num) + ":";
        out += l.content;
        // The dollar sign marks a line that lost its final newline. The bar after it closes every
        // line, so a line with an empty body still shows up, as in "C:1:1:|".
        if (l.no_newline) out += "$";
        out += "|";
    }
    return out;
}

const char* k_hello =
    "--- a/hello.txt\n+++ b/hello.txt\n@@ -1,3 +1,4 @@\n Hello\n+World\n This is a test\n Goodbye\n";

TEST(DiffParse, PlainDiffBuildsNumberedLines) {
    Parsed p(k_hello);
    ASSERT_TRUE(p.r.ok);
    EXPECT_EQ(p.doc().old_file, "a/hello.txt");
    EXPECT_EQ(p.doc().new_file, "b/hello.txt");
    EXPECT_TRUE(p.doc().files.empty());
    ASSERT_EQ(p.doc().hunks.size(), 1u);
    const Diff_Hunk& h = p.doc().hunks[0];
    EXPECT_EQ(h.header, "@@ -1,3 +1,4 @@");
    EXPECT_EQ(h.func_context, "");
    // A context line advances both counters and an addition advances the new one alone, so after
    // World the old number is 2 and the new one 3. The side on which a line does not exist gets
    // -1.
    EXPECT_EQ(dump_hunk(h), "C:1:1:Hello|A:-1:2:World|C:2:3:This is a test|C:3:4:Goodbye|");
    EXPECT_EQ(p.doc().total_lines, 4);
    EXPECT_EQ(p.doc().additions, 1);
    EXPECT_EQ(p.doc().deletions, 0);
    // Positions are where each line (and the hunk header) starts.
    EXPECT_EQ(h.byte_offset, 32);
    // Two file header lines of 16 bytes put the hunk header at 32, its own 16 bytes put the first
    // body line at 48, and " Hello" with its newline takes 7, giving 55. The offset is that of the
    // '+' marker, not of the content after it.
    EXPECT_EQ(h.lines[1].byte_offset, 55);
}

TEST(DiffParse, GitEntryWithExtendedHeaders) {
    const char* text =
        "diff --git a/src/x.c b/src/y.c\n"
        "old mode 100644\n"
        "new mode 100755\n"
        "similarity index 90%\n"
        "rename from src/x c.c\n"
        "rename to src/y.c\n"
        "index abc1234..def5678 100644\n"
        "--- a/src/x.c\t2024-01-01 10:00:00\n"
        "+++ b/src/y.c\n"
        "@@ -10,3 +10,4 @@ int main(void)\n"
        " a\n-b\n+c\n+d\n c\n";
    Parsed p(text);
    ASSERT_TRUE(p.r.ok);
    ASSERT_EQ(p.doc().files.size(), 1u);
    const Diff_File_Info& f = p.doc().files[0];
    EXPECT_EQ(f.old_path, "a/src/x.c");
    EXPECT_EQ(f.new_path, "b/src/y.c");
    EXPECT_EQ(f.old_hash, "abc1234");
    EXPECT_EQ(f.new_hash, "def5678");
    EXPECT_EQ(f.old_mode, "100644");
    EXPECT_EQ(f.new_mode, "100755");
    EXPECT_TRUE(f.is_rename);
    EXPECT_FALSE(f.is_copy);
    // The rename path runs to the end of its line, so the blank in it is kept. It has no a/
    // prefix, unlike old_path, which comes from the "diff --git" line.
    EXPECT_EQ(f.rename_from, "src/x c.c");
    EXPECT_EQ(f.rename_to, "src/y.c");
    EXPECT_EQ(p.doc().old_file, "a/src/x.c");  // cut at the tab
    ASSERT_EQ(p.doc().hunks.size(), 1u);
    // The context begins right after the closing "@@", with its leading blank kept.
    EXPECT_EQ(p.doc().hunks[0].func_context, " int main(void)");
    EXPECT_EQ(dump_hunk(p.doc().hunks[0]), "C:10:10:a|D:11:-1:b|A:-1:11:c|A:-1:12:d|C:12:13:c|");
}

TEST(DiffParse, NewDeletedBinaryAndCopyEntries) {
    const char* text =
        "diff --git a/n.txt b/n.txt\nnew file mode 100644\nindex 0000000..1111111\n"
        "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1 @@\n+x\n"
        "diff --git a/d.txt b/d.txt\ndeleted file mode 100644\nindex 1111111..0000000\n"
        "--- a/d.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"
        "diff --git a/img.png b/img.png\nindex 1234567..89abcde 100644\nBinary files a/img.png and b/img.png differ\n"
        "diff --git a/c1 b/c2\ncopy from c1\ncopy to c2\n--- a/c1\n+++ b/c2\n@@ -1 +1 @@\n-p\n+q\n";
    Parsed p(text);
    ASSERT_TRUE(p.r.ok);
    ASSERT_EQ(p.doc().files.size(), 4u);
    EXPECT_TRUE(p.doc().files[0].is_new);
    // A new file fills the new mode and a deleted file the old one; the mode line names no side
    // itself.
    EXPECT_EQ(p.doc().files[0].new_mode, "100644");
    EXPECT_TRUE(p.doc().files[1].is_deleted);
    EXPECT_EQ(p.doc().files[1].old_mode, "100644");
    EXPECT_TRUE(p.doc().files[2].is_binary);
    EXPECT_TRUE(p.doc().files[3].is_copy);
    // Copies share the rename_from and rename_to fields with renames, so is_copy and is_rename are
    // what tell the two apart.
    EXPECT_EQ(p.doc().files[3].rename_from, "c1");
    EXPECT_EQ(p.doc().files[3].rename_to, "c2");
    // Four entries but three hunks, because the binary entry contributes none. Hunk indexes
    // therefore do not match file indexes from the third entry on.
    ASSERT_EQ(p.doc().hunks.size(), 3u);
    // A missing count is 1 and is written into the header.
    EXPECT_EQ(p.doc().hunks[0].header, "@@ -0,0 +1,1 @@");
    EXPECT_EQ(p.doc().hunks[1].header, "@@ -1,1 +0,0 @@");
    EXPECT_EQ(p.doc().additions, 2);
    EXPECT_EQ(p.doc().deletions, 2);
}

TEST(DiffParse, DevNullInPlainDiffChangesNoFlag) {
    Parsed p("--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n+x\n");
    ASSERT_TRUE(p.r.ok);
    // The new and deleted flags belong to a file info, and a plain diff creates none. The
    // /dev/null name is kept as an ordinary path in old_file.
    EXPECT_TRUE(p.doc().files.empty());
    EXPECT_EQ(p.doc().old_file, "/dev/null");
}

TEST(DiffParse, TwoHunksNumberFromTheirOwnStarts) {
    Parsed p("--- a/c\n+++ b/c\n@@ -1,3 +1,4 @@\n a\n+b\n c\n d\n@@ -20,3 +21,4 @@\n e\n+f\n g\n h\n");
    ASSERT_TRUE(p.r.ok);
    ASSERT_EQ(p.doc().hunks.size(), 2u);
    EXPECT_EQ(dump_hunk(p.doc().hunks[1]), "C:20:21:e|A:-1:22:f|C:21:23:g|C:22:24:h|");
    for (const Diff_Line& l : p.doc().hunks[1].lines) EXPECT_EQ(l.hunk_index, 1);
}

TEST(DiffParse, LineEndsAndNoNewlineMarker) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char* hunk;
    };
    const Case cases[] = {
        {"crlf", "--- a/f\r\n+++ b/f\r\n@@ -1 +1 @@\r\n-x\r\n+y\r\n", true, "D:1:-1:x|A:-1:1:y|"},
        {"lone cr", "--- a/f\r+++ b/f\r@@ -1 +1 @@\r-x\r+y\r", true, "D:1:-1:x|A:-1:1:y|"},
        {"marker at end without eol", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-x\n\\ No newline at end of file", true,
         "D:1:-1:x$|"},
        {"marker between lines", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+y\n", true,
         "D:1:-1:x$|A:-1:1:y|"},
        {"empty line bodies", "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n \n-\n+\n", true, "C:1:1:|D:2:-1:|A:-1:2:|"},
        {"more lines than counted", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n a\n b\n c\n", true, "C:1:1:a|C:2:2:b|C:3:3:c|"},
        {"last line without eol", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n a", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p(c.text);
        EXPECT_EQ(p.r.ok, c.ok);
        // A failed parse leaves no hunks, so the expected hunk text of such a case is never
        // compared.
        if (!c.ok) continue;
        ASSERT_EQ(p.doc().hunks.size(), 1u);
        EXPECT_EQ(dump_hunk(p.doc().hunks[0]), c.hunk);
    }
}

TEST(DiffParse, HunkHeaderForms) {
    struct Case {
        const char* header;
        bool ok;
        // Expected old start, old count, new start and new count, in the order the header writes
        // them. They are 64-bit so that a wrapped or oversized value would show as a difference
        // instead of being cut to fit.
        int64_t os, oc, ns, nc;
        const char* func;
    };
    // Blanks and tabs between the parts are optional, but none may stand between a sign and its
    // number. The old range must come first, a comma needs a count after it, and both closing "@@"
    // characters are required. Text after the close must be set off by a blank or tab, which is
    // why "@@x" fails. An omitted count reads as 1, so "-5 +7" gives 5,1 and 7,1.
    const Case cases[] = {
        {"@@ -1,3 +1,4 @@", true, 1, 3, 1, 4, ""},
        {"@@ -5 +7 @@", true, 5, 1, 7, 1, ""},
        {"@@\t-5,0\t+7,2\t@@ f()", true, 5, 0, 7, 2, " f()"},
        {"@@ -1 +1 @@x", false, 0, 0, 0, 0, ""},
        {"@@ -1 +1", false, 0, 0, 0, 0, ""},
        {"@@-2,3+4,5@@", true, 2, 3, 4, 5, ""},
        {"@@ -1, +1 @@", false, 0, 0, 0, 0, ""},
        {"@@ - 1 +1 @@", false, 0, 0, 0, 0, ""},
        {"@@ +1 -1 @@", false, 0, 0, 0, 0, ""},
        {"@@ -1 +1 @", false, 0, 0, 0, 0, ""},
        {"@@ -1 +1 @@ \t tabs kept\t", true, 1, 1, 1, 1, " \t tabs kept\t"},
        // Past the 32-bit range a number saturates instead of wrapping.
        {"@@ -99999999999,1 +1,4294967296 @@", true, 2147483647, 1, 1, 2147483647, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Every header gets the same single context line, whatever it counts. "-1,3 +1,4" is thus
        // short of lines and still parses, since the text ends there; a failing case fails because
        // of its header.
        std::string text = std::string("--- a/f\n+++ b/f\n") + c.header + "\n a\n";
        Parsed p(text);
        EXPECT_EQ(p.r.ok, c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(p.doc().hunks.size(), 1u);
        const Diff_Hunk& h = p.doc().hunks[0];
        EXPECT_EQ(h.old_start, c.os);
        EXPECT_EQ(h.old_count, c.oc);
        EXPECT_EQ(h.new_start, c.ns);
        EXPECT_EQ(h.new_count, c.nc);
        EXPECT_EQ(h.func_context, c.func);
    }
}

TEST(DiffParse, FailuresReportOneErrorWhereDocumentStopped) {
    struct Case {
        const char* name;
        std::string text;
        // The offset counts bytes from 0, the line and column count from 1. A tab is one column:
        // in "  \tx" the x is at offset 3 and column 4.
        int64_t offset, line, column;
    };
    const std::string hello = k_hello;
    const Case cases[] = {
        {"not a diff", "this is not a valid diff format", 0, 1, 1},
        // Text that is not diff syntax is skipped only around entries: not
        // after a hunk that still owes lines, and never text alone.
        {"text after a hunk short of its lines", "--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\n a\nnot a line\n", 35, 5,
         1},
        {"text with no entry", "commit 1234\nAuthor: t\n\n    message\n", 0, 1, 1},
        {"blanks then garbage", "  \tx", 3, 1, 4},
        {"similarity without percent", "diff --git a/x b/x\nsimilarity index 90\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n a\n", 0,
         1, 1},
        {"git header alone", "diff --git a/x b/x\n", 0, 1, 1},
        // Header lines and then a file header with no hunk: the entry ends
        // before the file header, which nothing else matches.
        {"file header without a hunk", "diff --git a/x b/x\nold mode 100644\nnew mode 100755\n--- a/x\n+++ b/x\n",
         51, 4, 1},
        {"second entry broken", hello + "--- a/g\n+++ b/g\n@@ x\n", static_cast<int64_t>(hello.size()), 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p(c.text);
        EXPECT_FALSE(p.r.ok);
        EXPECT_TRUE(p.doc().has_errors);
        // Failure is all or nothing: even when a complete entry came before the broken one, its
        // hunks and file infos are not handed out.
        EXPECT_TRUE(p.doc().hunks.empty());
        EXPECT_TRUE(p.doc().files.empty());
        ASSERT_EQ(p.doc().errors.size(), 1u);
        EXPECT_EQ(p.doc().errors[0].message, "syntax error");
        EXPECT_EQ(p.doc().errors[0].byte_offset, c.offset);
        EXPECT_EQ(p.doc().errors[0].line, c.line);
        EXPECT_EQ(p.doc().errors[0].column, c.column);
    }
}

// git writes an entry that only renames, copies or changes the mode of a
// file, or adds or deletes an empty one, as header lines with no body; each
// becomes a file info with no hunks, and the entries around it still parse.
// The shapes of git and mail output around and inside entries, each as a
// small text: where entries and hunks end, and what is skipped.
TEST(DiffParse, GitAndMailOutputAroundAndInsideEntries) {
    struct Case {
        const char* name;
        std::string text;
        const char* paths;  // "old=>new|" per git entry
        std::vector<std::string> hunks;
    };
    const std::string entry = "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n";
    // The lines a hunk still owes decide how a line is read. Under "@@ -2 +2 @@" one old and one
    // new line are due, so "--- a/comment" is a deletion with the content "-- a/comment". Once
    // both are delivered, the same kind of pair opens a new file. The mail signature "-- " follows
    // the same rule: deleted line while one is owed, skipped text afterwards.
    const Case cases[] = {
        {"-U0: lines owed by the hunk, though they look like a file header",
         "diff --git a/c b/c\n--- a/c\n+++ b/c\n@@ -2 +2 @@\n--- a/comment\n+++ b/comment\n@@ -9 +9 @@\n-x\n+y\n",
         "a/c=>b/c|", {"D:2:-1:-- a/comment|A:-1:2:++ b/comment|", "D:9:-1:x|A:-1:9:y|"}},
        {"a header pair after the hunk's last line starts the next file",
         "--- a/c\n+++ b/c\n@@ -2 +2 @@\n-x\n+y\n--- a/d\n+++ b/d\n@@ -1 +1 @@\n-p\n+q\n", "",
         {"D:2:-1:x|A:-1:2:y|", "D:1:-1:p|A:-1:1:q|"}},
        {"log -p: commit headers and blank lines between entries",
         "commit 1\nAuthor: t <t@t>\n\n    first line\n    @@ not a hunk\n\n" + entry + "\ncommit 2\n\n" + entry,
         "a/f=>b/f|a/f=>b/f|", {"D:1:-1:a|A:-1:1:b|", "D:1:-1:a|A:-1:1:b|"}},
        {"format-patch: mail headers, diffstat, signature and version",
         "From 1 Mon Sep 17 00:00:00 2001\nSubject: [PATCH] x\n\n---\n f | 2 +-\n\n" + entry + "-- \n2.39.5\n\n",
         "a/f=>b/f|", {"D:1:-1:a|A:-1:1:b|"}},
        {"a signature line the hunk still owes is a deleted line",
         "--- a/f\n+++ b/f\n@@ -1,2 +1 @@\n-a\n-- \n+b\n", "", {"D:1:-1:a|D:2:-1:- |A:-1:1:b|"}},
        {"diff -r: the lines it writes between files",
         "Only in a: gone\ndiff -ru a/f b/f\n--- a/f\t2024-01-01\n+++ b/f\t2024-01-02\n@@ -1 +1 @@\n-a\n+b\n", "",
         {"D:1:-1:a|A:-1:1:b|"}},
        {"binary patch: an entry with no hunks",
         "diff --git a/p.bin b/p.bin\nindex 1..2 100644\nGIT binary patch\nliteral 5\nMcmZ?wbYNg$\n\nliteral 4\n"
         "LcmZ?wbYNg;\n\n" + entry,
         "a/p.bin=>b/p.bin|a/f=>b/f|", {"D:1:-1:a|A:-1:1:b|"}},
        {"paths with spaces: the same name twice",
         "diff --git a/my file b/my file\n--- a/my file\t\n+++ b/my file\t\n@@ -1 +1 @@\n-a\n+b\n",
         "a/my file=>b/my file|", {"D:1:-1:a|A:-1:1:b|"}},
        {"paths with spaces: two names, from the file header",
         "diff --git a/x b/y b/z\n--- a/x b/y\t\n+++ b/z\n@@ -1 +1 @@\n-a\n+b\n", "a/x b/y=>b/z|",
         {"D:1:-1:a|A:-1:1:b|"}},
        {"paths with spaces: a pure rename",
         "diff --git a/o b/p b/q\nsimilarity index 100%\nrename from o b/p\nrename to q\n", "a/o b/p=>b/q|", {}},
        {"a CR inside lines after a header ended by LF",
         "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-50%\r 90%\r\n+done\rx\n", "", {"D:1:-1:50%\r 90%|A:-1:1:done\rx|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p(c.text);
        ASSERT_TRUE(p.r.ok) << (p.doc().errors.empty() ? 0 : p.doc().errors[0].byte_offset) << "\n" << c.text;
        // Paths and hunks are gathered separately and compared whole, so an extra, missing or
        // reordered entry fails the case as surely as a wrong name or line does.
        std::string paths;
        for (const Diff_File_Info& f : p.doc().files)
            paths += std::string(f.old_path) + "=>" + std::string(f.new_path) + "|";
        EXPECT_EQ(paths, c.paths);
        std::vector<std::string> hunks;
        for (const Diff_Hunk& h : p.doc().hunks) hunks.push_back(dump_hunk(h));
        EXPECT_EQ(hunks, c.hunks);
    }
}

// A "diff --git" line followed by mode, rename, copy or index lines is an entry by itself, while
// that line alone is an error. Setting each entry between two ordinary ones shows that it neither
// swallows the next entry nor takes over its hunks.
TEST(DiffParse, GitEntriesWithoutABody) {
    struct Case {
        const char* name;
        const char* entry;
        const char* old_mode;
        const char* new_mode;
        bool is_new, is_deleted, is_rename, is_copy;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"pure rename", "diff --git a/x b/y\nsimilarity index 100%\nrename from x\nrename to y\n", "", "", false,
         false, true, false, "x", "y"},
        {"pure copy", "diff --git a/x b/z\nsimilarity index 100%\ncopy from x\ncopy to z\n", "", "", false, false,
         false, true, "x", "z"},
        {"mode only", "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n", "100644", "100755", false,
         false, false, false, "", ""},
        {"empty new file", "diff --git a/e b/e\nnew file mode 100644\nindex 0000000..e69de29\n", "", "100644", true,
         false, false, false, "", ""},
        {"empty deleted file", "diff --git a/e b/e\ndeleted file mode 100644\nindex e69de29..0000000\n", "100644",
         "", false, true, false, false, "", ""},
        {"CRLF header lines", "diff --git a/x b/y\r\nrename from x\r\nrename to y\r\n", "", "", false, false, true,
         false, "x", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alone, and between two entries with hunks.
        std::string git_hunk = "diff --git a/h b/h\nindex 1..2 100644\n--- a/h\n+++ b/h\n@@ -1 +1 @@\n-p\n+q\n";
        for (const std::string& text : {std::string(c.entry), git_hunk + c.entry + git_hunk}) {
            Parsed p(text);
            ASSERT_TRUE(p.r.ok) << text;
            // The index of the entry under test: 0 when it is alone, 1 when it sits between two
            // others. The expected totals follow from it: 1 file and no hunks, or 3 files with 2
            // hunks and 2 additions, all from the neighbours.
            size_t at = text.size() == std::string(c.entry).size() ? 0 : 1;
            ASSERT_EQ(p.doc().files.size(), at * 2 + 1);
            EXPECT_EQ(p.doc().hunks.size(), at * 2);
            EXPECT_EQ(p.doc().additions, static_cast<int64_t>(at * 2));
            const Diff_File_Info& f = p.doc().files[at];
            EXPECT_EQ(f.old_mode, c.old_mode);
            EXPECT_EQ(f.new_mode, c.new_mode);
            EXPECT_EQ(f.is_new, c.is_new);
            EXPECT_EQ(f.is_deleted, c.is_deleted);
            EXPECT_EQ(f.is_rename, c.is_rename);
            EXPECT_EQ(f.is_copy, c.is_copy);
            EXPECT_EQ(f.rename_from, c.from);
            EXPECT_EQ(f.rename_to, c.to);
            EXPECT_FALSE(f.is_binary);
        }
    }
}

TEST(DiffParse, EmptyAndBlankTextsMatchWithNoEntries) {
    // Blanks alone count as a successful parse with nothing in it, whereas other text without a
    // single entry is an error.
    for (const char* text : {"", " \t ", "\t"}) {
        Parsed p(text);
        EXPECT_TRUE(p.r.ok) << '"' << text << '"';
        EXPECT_TRUE(p.doc().hunks.empty());
        EXPECT_EQ(p.doc().total_lines, 0);
    }
    // The grammar itself accepts the empty text with only its two actions.
    Diff_Document doc = diff_document_create();
    Diff_Parse_Context ctx;
    ctx.doc = &doc;
    // Starts at a value no parse position can have, so the later check for 0 proves that the
    // parser wrote it, on success too.
    int64_t offset = -1;
    EXPECT_EQ(diff_grammar_parse("", 0, &ctx, &offset), 1);
    EXPECT_EQ(offset, 0);
    diff_document_destroy(&doc);
}

// A text handed over instead of copied: the document owns the buffer in
// every outcome (the sanitizers see a leak or a double free), and the result
// matches that of the copying parse, with or without the spare bytes.
TEST(DiffParse, AdoptedTextParsesLikeACopy) {
    std::string many;
    // Builds 300 hunks whose old starts run 1, 11, 21 up to 2991 while the new start stays 1. Each
    // one delivers exactly the two old and two new lines it counts, so the next "@@" falls where
    // nothing is owed.
    for (int h = 0; h < 300; ++h) many += "@@ -" + std::to_string(h * 10 + 1) + ",2 +1,2 @@\n-x\n+y\n z\n";
    const std::string texts[] = {
        k_hello,
        "--- a/f\n+++ b/f\n" + many,
        "--- a/f\r+++ b/f\r@@ -1 +1 @@\r-a\r+b\r",  // CR alone ends every line
        "this is not a valid diff format",
        std::string(k_hello) + "\n",
        "",
    };
    for (const std::string& text : texts) {
        // Runs each text with the full spare room and with a single byte, to cover a buffer that
        // has the room the parser would like and one that has not. At least one spare byte also
        // keeps the allocation above zero for a text of no length.
        for (int64_t spare : {DIFF_ADOPT_SPARE, int64_t(1)}) {
            SCOPED_TRACE(text.substr(0, 40) + " spare " + std::to_string(spare));
            Parsed copy(text);
            int64_t capacity = static_cast<int64_t>(text.size()) + spare;
            // The buffer comes from the document's own block allocator because ownership passes to
            // the parse. It must not be freed here, even when the parse fails.
            auto* buffer = static_cast<char*>(diff_block_alloc(capacity));
            ASSERT_NE(buffer, nullptr);
            std::memcpy(buffer, text.data(), text.size());
            // Parsed serves here as the owner: its result is replaced by the adopted one, which
            // its destructor then releases on every way out of the loop body.
            Parsed adopted_doc("");
            adopted_doc.r = diff_parse_unified_adopt(buffer, static_cast<int64_t>(text.size()), capacity);
            const Diff_Document& a = adopted_doc.doc();
            EXPECT_EQ(adopted_doc.r.ok, copy.r.ok);
            EXPECT_EQ(a.total_lines, copy.doc().total_lines);
            EXPECT_EQ(a.additions, copy.doc().additions);
            ASSERT_EQ(a.hunks.size(), copy.doc().hunks.size());
            for (size_t i = 0; i < a.hunks.size(); ++i) {
                EXPECT_EQ(dump_hunk(a.hunks[i]), dump_hunk(copy.doc().hunks[i]));
                EXPECT_EQ(a.hunks[i].header, copy.doc().hunks[i].header);
            }
            ASSERT_EQ(a.errors.size(), copy.doc().errors.size());
            if (!a.errors.empty()) {
                EXPECT_EQ(a.errors[0].byte_offset, copy.doc().errors[0].byte_offset);
            }
        }
    }
    // A null buffer of length 0 is accepted as an empty text. The result still goes through
    // destroy like any other.
    Diff_Parse_Result none = diff_parse_unified_adopt(nullptr, 0, 0);
    EXPECT_TRUE(none.ok);
    diff_document_destroy(&none.doc);
}

// Several plain files in one diff: each "--- "/"+++ " pair that is followed
// by a hunk header starts a new file instead of becoming a deleted and an
// added line of the previous hunk.
TEST(DiffParse, PlainMultiFileDiffStartsEachFile) {
    const char* text =
        "--- a/one\n+++ b/one\n@@ -1,2 +1,2 @@\n x\n-y\n+z\n"
        "--- a/two\n+++ b/two\n@@ -1 +1 @@\n-p\n+q\n";
    Parsed p(text);
    ASSERT_TRUE(p.r.ok);
    ASSERT_EQ(p.doc().hunks.size(), 2u);
    EXPECT_EQ(dump_hunk(p.doc().hunks[0]), "C:1:1:x|D:2:-1:y|A:-1:2:z|");
    EXPECT_EQ(p.doc().additions, 2);
    EXPECT_EQ(p.doc().deletions, 2);
    // Without git entries there is one pair of names for the whole document, and each file header
    // overwrites it, so the last file's names remain.
    EXPECT_EQ(p.doc().old_file, "a/two");
    // A deleted "-- " line that is not followed by "+++ " and "@@" stays a line.
    Parsed q("--- a/f\n+++ b/f\n@@ -1,2 +1 @@\n--- gone\n-+++ also\n a\n");
    ASSERT_TRUE(q.r.ok);
    // The header owes two old lines, and both deletions are taken as such with their first
    // character removed. The context line is still due on the new side and gets old number 3, one
    // past the old count.
    EXPECT_EQ(dump_hunk(q.doc().hunks[0]), "D:1:-1:-- gone|D:2:-1:+++ also|C:3:1:a|");
}

// Positions inside the parser are 32-bit: a text of 1 GiB or more is refused
// before a byte of it is read.
TEST(DiffParse, TextsOfAGibibyteAreRefused) {
    const char small[] = "--- a/f\n";
    Diff_Document doc = diff_document_create();
    Diff_Parse_Context ctx;
    ctx.doc = &doc;
    int64_t offset = -1;
    // The length passed is far larger than the array, so this works solely because the size is
    // checked before any access. Moving that check behind a read, or behind the copy
    // diff_parse_unified makes below, would run past the array.
    EXPECT_EQ(diff_grammar_parse(small, DIFF_MAX_TEXT_BYTES, &ctx, &offset), 0);
    EXPECT_EQ(offset, 0);
    ASSERT_EQ(doc.errors.size(), 1u);
    EXPECT_EQ(doc.errors[0].message, "diff text of 1 GiB or more");
    diff_document_destroy(&doc);
    Diff_Parse_Result r = diff_parse_unified(std::string_view(small, static_cast<size_t>(DIFF_MAX_TEXT_BYTES)));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.doc.errors.size(), 1u);
    EXPECT_EQ(r.doc.errors[0].line, 1);
    diff_document_destroy(&r.doc);
}

TEST(DiffParse, NullContextCallbacksDoNothing) {
    // Callbacks given a null context return without touching anything, so there is no document to
    // inspect after these calls.
    diff_cb_git_header(nullptr, "a", "b");
    diff_cb_begin_hunk(nullptr, 1, 1, 1, 1, "", 0);
    diff_cb_context_line(nullptr, "x", 0);
    diff_cb_no_newline(nullptr);
    diff_cb_syntax_error(nullptr, 0, nullptr);
    // Lines and header details without a hunk or git entry are ignored.
    Diff_Document doc = diff_document_create();
    Diff_Parse_Context ctx;
    ctx.doc = &doc;
    diff_cb_index_line(&ctx, "a", "b");
    diff_cb_addition_line(&ctx, "x", 0);
    // A null message is replaced by the default text "syntax error", and the error is recorded
    // although no entry was ever opened.
    diff_cb_syntax_error(&ctx, 0, nullptr);
    EXPECT_EQ(doc.total_lines, 0);
    ASSERT_EQ(doc.errors.size(), 1u);
    EXPECT_EQ(doc.errors[0].message, "syntax error");
    diff_document_destroy(&doc);
    // Destroying leaves the document in an empty state that can still be read, and a null pointer
    // is accepted.
    EXPECT_TRUE(doc.errors.empty());
    diff_document_destroy(nullptr);
}

// Matching is a loop per line, not a call per line: a diff far longer than
// any stack could hold frames for parses, on a thread with a small stack.
TEST(DiffParse, LongDiffParsesWithoutRecursionPerLine) {
    std::string text = "--- a/big\n+++ b/big\n@@ -1,100000 +1,100000 @@\n";
    // Cycles through addition, deletion and context, so each side receives about two thirds of the
    // 100000 lines the header counts. The hunk still owes lines when the text ends, and
    // total_lines counts all three types.
    for (int i = 0; i < 100000; ++i) text += (i % 3 == 0 ? "+" : i % 3 == 1 ? "-" : " ") + std::to_string(i) + "\n";
    int64_t total = 0;
    bool ok = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB over 100000 lines is under 3 bytes a line, so even the smallest stack frame per line
    // would overflow. The size has to be set in the attributes before the thread is created, which
    // std::thread offers no way to do.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    // The thread function receives one pointer and its lambda can capture nothing, or it would not
    // convert to a function pointer. The job therefore carries the addresses of the input and of
    // both results.
    struct Job {
        std::string* text;
        int64_t* total;
        bool* ok;
    } job{&text, &total, &ok};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* j = static_cast<Job*>(arg);
                      Diff_Parse_Result r = diff_parse_unified(*j->text);
                      *j->ok = r.ok;
                      *j->total = r.doc.total_lines;
                      // Released inside the thread, so that freeing the document has to manage
                      // with the small stack as well.
                      diff_document_destroy(&r.doc);
                      return nullptr;
                  },
                  &job),
              0);
    // The thread uses locals of this test, so they must outlive it. The join also makes its writes
    // to ok and total visible to the checks below.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(total, 100000);
}

TEST(DiffParse, ThreadsParseIndependently) {
    std::vector<std::thread> threads;
    // One int per thread, so no two threads write the same element and no lock is needed. A vector
    // of bool would pack the slots into shared bytes and make those writes race.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while threads run; the
        // results are captured by reference and stay alive until the joins.
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 50; ++i) {
                Parsed ok(k_hello);
                Parsed bad("--- a/f\n+++ b/f\n@@ -1 +1 @@\n a");
                // Each round mixes a good parse with a failing one, the latter for want of a final
                // line end. State leaking between threads in either direction would leave a slot
                // below 50.
                if (ok.r.ok && ok.doc().total_lines == 4 && !bad.r.ok) good[static_cast<size_t>(t)] += 1;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int g : good) EXPECT_EQ(g, 50);
}

}  // namespace
