// `vx -usage diff`: a guided tour of the diff document, and the document
// printers it uses.
#include <cstdio>

#include "diff_dev.h"

namespace {

// The "%.*s" precision must be an int, and a string_view need not end in a zero byte, so its
// length is passed along with its data. Lengths have to fit an int.
int pr(std::string_view s) { return static_cast<int>(s.size()); }
// int64_t is a plain long on some platforms, while %lld demands long long.
long long ll(int64_t v) { return static_cast<long long>(v); }

void print_line_numbers(const Diff_Line& l) {
    // A number of -1 means the line does not exist on that side, and the blank stays. An addition
    // with old -1, new 2 and content "World" prints "[ |2] +World". 24 bytes hold any 64-bit
    // number with its sign and final zero.
    char old_text[24] = " ", new_text[24] = " ";
    if (l.old_line_num != -1) std::snprintf(old_text, sizeof old_text, "%lld", ll(l.old_line_num));
    if (l.new_line_num != -1) std::snprintf(new_text, sizeof new_text, "%lld", ll(l.new_line_num));
    std::printf("  [%s|%s] %s%.*s\n", old_text, new_text, diff_line_marker(l.type), pr(l.content), l.content.data());
}

}  // namespace

const char* diff_line_marker(Diff_Line_Type type) {
    // There is no default case, so compilers can warn when a new enumerator is not handled here.
    switch (type) {
    case Diff_Line_Type::Context: return " ";
    case Diff_Line_Type::Addition: return "+";
    case Diff_Line_Type::Deletion: return "-";
    case Diff_Line_Type::Hunk_Header: return "@@";
    case Diff_Line_Type::File_Header: return "---";
    }
    return "?";
}

std::string diff_document_summary(const Diff_Document& doc) {
    std::string_view o = doc.old_file.empty() ? std::string_view("(unknown)") : doc.old_file;
    std::string_view n = doc.new_file.empty() ? std::string_view("(unknown)") : doc.new_file;
    // Fixed size is enough because just four numbers of at most 20 characters go in; the paths
    // have no such limit and are joined as strings below.
    char tail[160];
    std::snprintf(tail, sizeof tail, ", %lld hunks, %lld lines (+%lld/-%lld)", ll(static_cast<int64_t>(doc.hunks.size())),
                  ll(doc.total_lines), ll(doc.additions), ll(doc.deletions));
    return "Diff: " + std::string(o) + " -> " + std::string(n) + tail;
}

// Prints the document in a form close to the diff it came from, putting each line's marker back in
// front of its content. Unlike the summary, an empty path stays blank here, and hunks are numbered
// from 0.
void diff_document_debug_print(const Diff_Document& doc) {
    std::printf("=== Diff Document ===\n");
    std::printf("Old: %.*s\n", pr(doc.old_file), doc.old_file.data());
    std::printf("New: %.*s\n", pr(doc.new_file), doc.new_file.data());
    std::printf("Hunks: %lld\n", ll(static_cast<int64_t>(doc.hunks.size())));
    std::printf("Total lines: %lld (+%lld/-%lld)\n", ll(doc.total_lines), ll(doc.additions), ll(doc.deletions));
    for (size_t i = 0; i < doc.hunks.size(); ++i) {
        const Diff_Hunk& h = doc.hunks[i];
        std::printf("\n--- Hunk %lld ---\n", ll(static_cast<int64_t>(i)));
        std::printf("@@ -%lld,%lld +%lld,%lld @@", ll(h.old_start), ll(h.old_count), ll(h.new_start), ll(h.new_count));
        // The space belongs to the context text, so a hunk without one ends right after "@@".
        if (!h.func_context.empty()) std::printf(" %.*s", pr(h.func_context), h.func_context.data());
        std::printf("\n");
        for (const Diff_Line& l : h.lines)
            std::printf("%s%.*s\n", diff_line_marker(l.type), pr(l.content), l.content.data());
    }
    if (!doc.errors.empty()) {
        std::printf("\n--- Errors ---\n");
        for (const Diff_Parse_Error& e : doc.errors)
            std::printf("%lld:%lld: %.*s\n", ll(e.line), ll(e.column), pr(e.message), e.message.data());
    }
}

void diff_usage() {
    std::printf("=== Diff Parser Usage Examples ===\n\n");

    std::printf("--- Example 1: Basic Diff Parsing ---\n");
    // Three context lines and one addition, hence 3 old and 4 new lines in the header.
    Diff_Parse_Result basic = diff_parse_unified(
        "--- a/hello.txt\n+++ b/hello.txt\n@@ -1,3 +1,4 @@\n Hello\n+World\n This is a test\n Goodbye\n");
    if (!basic.ok) {
        std::printf("ERROR: Failed to parse diff\n");
        // The one document that exists at this point; the later ones are destroyed together at the
        // end.
        diff_document_destroy(&basic.doc);
        return;
    }
    // A reference into basic, not a copy, so basic must not be destroyed before Example 2 has
    // finished.
    const Diff_Document& doc = basic.doc;
    std::printf("Old file: %.*s\n", pr(doc.old_file), doc.old_file.data());
    std::printf("New file: %.*s\n", pr(doc.new_file), doc.new_file.data());
    std::printf("Hunks: %lld\n", ll(static_cast<int64_t>(doc.hunks.size())));
    std::printf("Statistics: +%lld/-%lld lines\n\n", ll(doc.additions), ll(doc.deletions));

    std::printf("--- Example 2: Iterating Over Content ---\n");
    for (size_t i = 0; i < doc.hunks.size(); ++i) {
        const Diff_Hunk& h = doc.hunks[i];
        std::printf("Hunk %lld: @@ -%lld,%lld +%lld,%lld @@\n", ll(static_cast<int64_t>(i)), ll(h.old_start),
                    ll(h.old_count), ll(h.new_start), ll(h.new_count));
        for (const Diff_Line& l : h.lines) print_line_numbers(l);
    }
    std::printf("\n");

    std::printf("--- Example 3: Git Diff with Extended Headers ---\n");
    Diff_Parse_Result git = diff_parse_unified(
        "diff --git a/src/main.c b/src/main.c\n"
        "index abc1234..def5678 100644\n"
        "--- a/src/main.c\n"
        "+++ b/src/main.c\n"
        "@@ -10,3 +10,4 @@\n"
        " existing line\n"
        "+new line\n"
        " another line\n");
    if (git.ok) {
        std::printf("Parsed git diff: %s\n", diff_document_summary(git.doc).c_str());
        // The index line of a git diff names the old and new blob hashes. The list may be empty,
        // so it is checked before its first entry is used.
        if (!git.doc.files.empty()) {
            const Diff_File_Info& f = git.doc.files[0];
            std::printf("  Old hash: %.*s\n", pr(f.old_hash), f.old_hash.data());
            std::printf("  New hash: %.*s\n", pr(f.new_hash), f.new_hash.data());
        }
    }
    std::printf("\n");

    std::printf("--- Example 4: Error Handling ---\n");
    Diff_Parse_Result bad = diff_parse_unified("this is not a valid diff format");
    // Either sign counts as failure, the reverse of the test in the fuzz run's parse_ok(). The
    // messages are stored in the document, which is why it is still needed after a failed parse.
    if (!bad.ok || bad.doc.has_errors) {
        std::printf("Parse failed (expected):\n");
        for (const Diff_Parse_Error& e : bad.doc.errors)
            std::printf("  Line %lld, Col %lld: %.*s\n", ll(e.line), ll(e.column), pr(e.message), e.message.data());
    }
    std::printf("\n");

    std::printf("--- Example 5: Multi-Hunk Diff ---\n");
    // The first hunk adds one line, so the second starts at 20 in the old file and 21 in the new
    // one.
    Diff_Parse_Result multi = diff_parse_unified(
        "--- a/config.txt\n+++ b/config.txt\n"
        "@@ -1,3 +1,4 @@\n setting1=a\n setting2=b\n+setting_new=c\n setting3=d\n"
        "@@ -20,3 +21,4 @@\n option20=x\n option21=y\n+option_new=z\n option22=w\n");
    if (multi.ok) {
        std::printf("Multi-hunk diff: %lld hunks\n", ll(static_cast<int64_t>(multi.doc.hunks.size())));
        for (size_t i = 0; i < multi.doc.hunks.size(); ++i) {
            const Diff_Hunk& h = multi.doc.hunks[i];
            // Last lines are inclusive, start + count - 1: a hunk "-20,3 +21,4" prints 20-22 and
            // 21-24.
            std::printf("  Hunk %lld: lines %lld-%lld (old) -> %lld-%lld (new)\n", ll(static_cast<int64_t>(i)),
                        ll(h.old_start), ll(h.old_start + h.old_count - 1), ll(h.new_start),
                        ll(h.new_start + h.new_count - 1));
        }
    }
    std::printf("\n");

    std::printf("--- Example 6: Debug Output ---\n");
    Diff_Parse_Result debug =
        diff_parse_unified("--- a/debug.txt\n+++ b/debug.txt\n@@ -1,2 +1,3 @@\n line1\n+inserted\n line2\n");
    if (debug.ok) diff_document_debug_print(debug.doc);

    std::printf("\n=== Diff Usage Examples Complete ===\n");
    std::fflush(stdout);
    // Destroyed after the last print, since doc and the loop references point into these
    // documents. Failed parses are included, as their results hold a document too.
    diff_document_destroy(&basic.doc);
    diff_document_destroy(&git.doc);
    diff_document_destroy(&bad.doc);
    diff_document_destroy(&multi.doc);
    diff_document_destroy(&debug.doc);
}
