// Diffs made by git and by diff -u over a small generated repository parse
// to the numbers `git diff --numstat` reports for the same change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diff_document.h"

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Numstat {
    int64_t added = -1, deleted = -1;  // -1, -1 for a binary file
};

std::vector<Numstat> parse_numstat(const std::string& text) {
    std::vector<Numstat> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Numstat n;
        if (line[0] != '-') {
            n.added = std::stoll(line);
            n.deleted = std::stoll(line.substr(line.find('\t') + 1));
        }
        out.push_back(n);
    }
    return out;
}

// Splits a git diff at its "diff --git " lines.
std::vector<std::string> split_entries(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t next = text.find("\ndiff --git ", start);
        size_t end = next == std::string::npos ? text.size() : next + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

// A repository with one commit before and one after a change that adds,
// removes, renames (with an edit) and changes files, among them a binary
// file, a file with several hunks, a file that loses its last newline, CRLF
// lines and bytes that are not UTF-8; and the entries git writes without a
// body: a pure rename, a mode change alone, an empty new and an empty
// deleted file.
struct Repo {
    std::string dir;
    std::string old_tree, new_tree;  // plain copies for diff -u
    Repo() {
        std::string pattern = "/tmp/diff_real_test.XXXXXX";
        dir = mkdtemp(pattern.data());
        std::string git = "cd '" + dir + "/repo' && HOME='" + dir + "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t -c core.autocrlf=false ";
        run("mkdir -p '" + dir + "/repo' && cd '" + dir + "/repo' && git init -q .");
        std::string many;
        for (int i = 1; i <= 60; ++i) many += "line " + std::to_string(i) + "\n";
        put(dir + "/repo/many.txt", many);
        put(dir + "/repo/gone.txt", "to be removed\nsecond\n");
        std::string moved;
        for (int i = 1; i <= 12; ++i) moved += "moved body " + std::to_string(i) + "\n";
        put(dir + "/repo/old_name.txt", moved);
        put(dir + "/repo/blob.bin", std::string("\x00\x01\x02\x03 binary", 11));
        put(dir + "/repo/tail.txt", "a\nb\nc\n");
        put(dir + "/repo/crlf.txt", "one\r\ntwo\r\nthree\r\n");
        put(dir + "/repo/latin1.txt", "caf\xE9\nna\xEFve\n");
        put(dir + "/repo/pure.txt", "kept as it is\nunder a new name\n");
        put(dir + "/repo/script.sh", "echo hi\n");
        put(dir + "/repo/empty_gone.txt", "");
        run(git + "add -A && " + git + "commit -q -m one");
        run("cp -r '" + dir + "/repo' '" + dir + "/old' && rm -rf '" + dir + "/old/.git'");

        std::string many2;
        for (int i = 1; i <= 60; ++i) {
            if (i == 3) many2 += "inserted near the top\n";
            if (i == 30) continue;
            if (i == 55) many2 += "changed 55\n";
            else many2 += "line " + std::to_string(i) + "\n";
        }
        put(dir + "/repo/many.txt", many2);
        run(git + "rm -q gone.txt");
        run(git + "mv old_name.txt new_name.txt");
        put(dir + "/repo/new_name.txt", moved + "one more\n");
        put(dir + "/repo/blob.bin", std::string("\x00\x01\x02\x04 binary!", 12));
        put(dir + "/repo/tail.txt", "a\nb\nc");
        put(dir + "/repo/crlf.txt", "one\r\n2\r\nthree\r\n");
        put(dir + "/repo/latin1.txt", "caf\xE9\nna\xEFve\n\xFF\xFE end\n");
        put(dir + "/repo/added.txt", "fresh\nfile\n");
        run(git + "mv pure.txt pure_renamed.txt");
        run("chmod +x '" + dir + "/repo/script.sh'");
        run(git + "rm -q empty_gone.txt");
        put(dir + "/repo/empty_new.txt", "");
        run(git + "add -A && " + git + "commit -q -m two");
        run("cp -r '" + dir + "/repo' '" + dir + "/new' && rm -rf '" + dir + "/new/.git'");
        git_cmd = git;
    }
    ~Repo() { run("rm -rf '" + dir + "'"); }
    std::string git_cmd;
    std::string git(const std::string& args) { return run(git_cmd + args); }
};

// Where git writes an entry without hunks, what the document must say about
// it, found by its b/ path.
struct Bodiless {
    const char* path;
    bool is_new, is_deleted, is_rename;
    const char* old_mode;
    const char* new_mode;
};

void check_git_diff(Repo& repo, const std::string& options, size_t entries_expected,
                    const std::vector<Bodiless>& bodiless) {
    SCOPED_TRACE(options);
    std::string diff = repo.git("diff --no-color --no-ext-diff " + options);
    std::vector<Numstat> numstat = parse_numstat(repo.git("diff --numstat " + options));
    ASSERT_EQ(numstat.size(), entries_expected) << diff;

    Diff_Parse_Result all = diff_parse_unified(diff);
    ASSERT_TRUE(all.ok) << (all.doc.errors.empty() ? "" : std::to_string(all.doc.errors[0].byte_offset)) << "\n"
                        << diff;
    int64_t added = 0, deleted = 0;
    for (const Numstat& n : numstat) {
        if (n.added >= 0) added += n.added, deleted += n.deleted;
    }
    EXPECT_EQ(all.doc.additions, added);
    EXPECT_EQ(all.doc.deletions, deleted);
    ASSERT_EQ(all.doc.files.size(), numstat.size());
    int binaries = 0;
    for (const Diff_File_Info& f : all.doc.files) binaries += f.is_binary;
    EXPECT_EQ(binaries, 1);
    for (const Bodiless& b : bodiless) {
        SCOPED_TRACE(b.path);
        const Diff_File_Info* f = nullptr;
        for (const Diff_File_Info& g : all.doc.files)
            if (g.new_path == std::string("b/") + b.path) f = &g;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->is_new, b.is_new);
        EXPECT_EQ(f->is_deleted, b.is_deleted);
        EXPECT_EQ(f->is_rename, b.is_rename);
        EXPECT_EQ(f->old_mode, b.old_mode);
        EXPECT_EQ(f->new_mode, b.new_mode);
    }
    // Line contents never carry a CR, and bytes that are not UTF-8 pass as they are.
    bool saw_latin1 = false, saw_no_newline = false;
    for (const Diff_Hunk& h : all.doc.hunks) {
        for (const Diff_Line& l : h.lines) {
            EXPECT_EQ(l.content.find('\r'), std::string_view::npos);
            if (l.content == "\xFF\xFE end") saw_latin1 = true;
            if (l.no_newline) saw_no_newline = true;
        }
    }
    EXPECT_TRUE(saw_latin1);
    EXPECT_TRUE(saw_no_newline);
    diff_document_destroy(&all.doc);

    // Entry by entry, in numstat's order: one file info each, with
    // numstat's numbers (0 and 0 for an entry without a body).
    std::vector<std::string> entries = split_entries(diff);
    ASSERT_EQ(entries.size(), numstat.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Diff_Parse_Result r = diff_parse_unified(entries[i]);
        EXPECT_TRUE(r.ok) << entries[i];
        ASSERT_EQ(r.doc.files.size(), 1u) << entries[i];
        if (numstat[i].added >= 0) {
            EXPECT_EQ(r.doc.additions, numstat[i].added) << entries[i];
            EXPECT_EQ(r.doc.deletions, numstat[i].deleted) << entries[i];
        } else {
            EXPECT_TRUE(r.doc.files[0].is_binary);
            EXPECT_TRUE(r.doc.hunks.empty());
        }
        for (const Bodiless& b : bodiless) {
            if (r.doc.files[0].new_path == std::string("b/") + b.path) {
                EXPECT_TRUE(r.doc.hunks.empty()) << entries[i];
            }
        }
        diff_document_destroy(&r.doc);
    }
}

TEST(DiffReal, GitDiffParsesToNumstat) {
    Repo repo;
    // With renames found; the empty files are left out, as git may pair
    // them up as a rename of their own.
    check_git_diff(repo, "-M HEAD~1 HEAD -- . ':!empty_*'", 10,
                   {{"pure_renamed.txt", false, false, true, "", ""},
                    {"script.sh", false, false, false, "100644", "100755"}});
    Diff_Parse_Result r = diff_parse_unified(repo.git("diff -M HEAD~1 HEAD -- . ':!empty_*'"));
    int renames = 0;
    for (const Diff_File_Info& f : r.doc.files) {
        if (!f.is_rename) continue;
        ++renames;
        EXPECT_TRUE((f.rename_from == "old_name.txt" && f.rename_to == "new_name.txt") ||
                    (f.rename_from == "pure.txt" && f.rename_to == "pure_renamed.txt"));
    }
    EXPECT_EQ(renames, 2);
    diff_document_destroy(&r.doc);
    // Without renames every file stands alone: the empty new and deleted
    // files are entries with header lines only.
    check_git_diff(repo, "--no-renames HEAD~1 HEAD", 14,
                   {{"script.sh", false, false, false, "100644", "100755"},
                    {"empty_new.txt", true, false, false, "", "100644"},
                    {"empty_gone.txt", false, true, false, "100644", ""}});
}

// diff -u, one text file pair after another, as one plain multi-file diff:
// every file's header pair starts a file of its own.
TEST(DiffReal, PlainDiffOfEveryTextFileParsesToNumstat) {
    Repo repo;
    const char* files[] = {"many.txt", "tail.txt", "crlf.txt", "latin1.txt"};
    std::string diff;
    for (const char* f : files)
        diff += run("cd '" + repo.dir + "' && diff -u 'old/" + f + "' 'new/" + f + "'");
    diff += run("cd '" + repo.dir + "' && diff -u /dev/null new/added.txt");
    diff += run("cd '" + repo.dir + "' && diff -u old/gone.txt /dev/null");
    std::vector<Numstat> numstat = parse_numstat(
        repo.git("diff --numstat HEAD~1 HEAD -- many.txt tail.txt crlf.txt latin1.txt added.txt gone.txt"));
    ASSERT_EQ(numstat.size(), 6u);
    int64_t added = 0, deleted = 0;
    for (const Numstat& n : numstat) added += n.added, deleted += n.deleted;
    Diff_Parse_Result r = diff_parse_unified(diff);
    ASSERT_TRUE(r.ok) << diff;
    EXPECT_EQ(r.doc.additions, added);
    EXPECT_EQ(r.doc.deletions, deleted);
    EXPECT_TRUE(r.doc.files.empty());
    EXPECT_EQ(r.doc.old_file, "old/gone.txt");  // the last header, cut at its time stamp
    EXPECT_EQ(r.doc.new_file, "/dev/null");
    diff_document_destroy(&r.doc);
}

// A repository of small commits whose git output the parser once refused or
// misread: a line "-- a/comment" that became "++ b/comment" (which -U0
// writes as "--- a/comment" and "+++ b/comment" inside a hunk), a path
// with a space, lines with a CR inside them (a terminal recording), and a
// binary file.
struct History {
    std::string dir, git_cmd;
    History() {
        std::string pattern = "/tmp/diff_history_test.XXXXXX";
        dir = mkdtemp(pattern.data());
        git_cmd = "cd '" + dir + "' && HOME='" + dir + "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t " +
                  "-c core.autocrlf=false ";
        run(git_cmd + "init -q .");
        std::string comment = "first\n-- a/comment\n";
        for (int i = 3; i <= 12; ++i) comment += "line " + std::to_string(i) + "\n";
        put(dir + "/comment.txt", comment + "last\n");
        put(dir + "/my file.txt", "one\ntwo\n");
        put(dir + "/screen.log", "progress 10%\r progress 50%\r+done\r\nnext\r\n");
        put(dir + "/blob.bin", std::string("\x00\x01\x02 bin", 8));
        commit("one");
        std::string changed = "first\n++ b/comment\n";
        for (int i = 3; i <= 12; ++i) changed += "line " + std::to_string(i) + "\n";
        put(dir + "/comment.txt", changed + "LAST\n");
        commit("two");
        put(dir + "/my file.txt", "one\n2\nthree\n");
        put(dir + "/screen.log", "progress 10%\r progress 90%\r-done\r\nnext\r\n");
        commit("three");
        put(dir + "/blob.bin", std::string("\x00\x01\x03 bin!", 9));
        put(dir + "/comment.txt", changed + "LAST\n-- \n");
        commit("four");
    }
    ~History() { run("rm -rf '" + dir + "'"); }
    void commit(const std::string& message) { run(git_cmd + "add -A && " + git_cmd + "commit -q -m " + message); }
    std::string git(const std::string& args) const { return run(git_cmd + args); }
};

struct Counted {
    std::string path;
    int64_t added = 0, deleted = 0;
    bool binary = false;
};

// What git apply --numstat reads in a text (with the apply options given):
// one row per patch.
std::vector<Counted> apply_numstat(const History& h, const std::string& text, const std::string& options = "") {
    put(h.dir + "/input.patch", text);
    std::vector<Counted> out;
    std::istringstream in(h.git("apply --numstat " + options + " input.patch"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Counted c;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        c.path = line.substr(t2 + 1);
        if (line[0] == '-') c.binary = true;
        else c.added = std::stoll(line), c.deleted = std::stoll(line.substr(t1 + 1));
        out.push_back(c);
    }
    return out;
}

// The same rows from a document: each git entry with its hunks' lines.
std::vector<Counted> document_numstat(const Diff_Document& doc) {
    std::vector<Counted> out;
    for (size_t f = 0; f < doc.files.size(); ++f) {
        const Diff_File_Info& info = doc.files[f];
        Counted c;
        c.path = std::string(info.new_path.substr(info.new_path.rfind("b/", 0) == 0 ? 2 : 0));
        c.binary = info.is_binary;
        const size_t end =
            f + 1 < doc.files.size() ? static_cast<size_t>(doc.files[f + 1].hunk_begin) : doc.hunks.size();
        for (size_t h = static_cast<size_t>(info.hunk_begin); h < end; ++h) {
            for (const Diff_Line& l : doc.hunks[h].lines) {
                c.added += l.type == Diff_Line_Type::Addition;
                c.deleted += l.type == Diff_Line_Type::Deletion;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string rows_text(const std::vector<Counted>& rows) {
    std::string s;
    for (const Counted& c : rows) {
        s += c.binary ? "- - " : std::to_string(c.added) + " " + std::to_string(c.deleted) + " ";
        s += c.path + "\n";
    }
    return s;
}

// Each form of git output parses to the files and line counts git itself
// reads in it, and every hunk holds the lines its header counts.
TEST(DiffReal, GitOutputOfEveryKindParsesAsGitAppliesIt) {
    History h;
    struct Case {
        const char* name;
        std::string args;
        size_t patches;
    };
    const Case cases[] = {
        {"-U0 of lines that begin with -- and ++", "diff -U0 HEAD~3 HEAD~2", 1},
        {"log -p of three commits", "log -p -3 --no-color", 5},
        {"format-patch series", "format-patch --stdout HEAD~3", 5},
        {"--binary", "diff --binary HEAD~1 HEAD", 2},
        {"a path with a space", "diff HEAD~2 HEAD~1 -- 'my file.txt'", 1},
        {"lines with a CR inside", "diff HEAD~2 HEAD~1 -- screen.log", 1},
        {"first commit to today", "diff HEAD~3 HEAD", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = h.git(c.args);
        const std::vector<Counted> expected = apply_numstat(h, text);
        ASSERT_EQ(expected.size(), c.patches) << text;
        Diff_Parse_Result r = diff_parse_unified(text);
        EXPECT_TRUE(r.ok) << (r.doc.errors.empty() ? 0 : r.doc.errors[0].byte_offset) << "\n" << text;
        EXPECT_EQ(rows_text(document_numstat(r.doc)), rows_text(expected)) << text;
        for (const Diff_Hunk& hunk : r.doc.hunks) {
            int64_t old_lines = 0, new_lines = 0;
            for (const Diff_Line& l : hunk.lines) {
                old_lines += l.type != Diff_Line_Type::Addition;
                new_lines += l.type != Diff_Line_Type::Deletion;
            }
            EXPECT_EQ(old_lines, hunk.old_count) << hunk.header;
            EXPECT_EQ(new_lines, hunk.new_count) << hunk.header;
        }
        diff_document_destroy(&r.doc);
    }
}

// Paths with a space under other prefixes than a/ and b/, in an entry with
// "---"/"+++" lines: they are the document's own and read back whole once
// the parse is over.
TEST(DiffReal, PathsWithoutTheUsualPrefixesAreKept) {
    History h;
    struct Case {
        const char* options;
        const char* old_path;
        const char* new_path;
    };
    const Case cases[] = {
        {"--no-prefix", "my file.txt", "my file.txt"},
        {"--src-prefix=old/ --dst-prefix=new/", "old/my file.txt", "new/my file.txt"},
        {"", "a/my file.txt", "b/my file.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string text = h.git(std::string("diff ") + c.options + " HEAD~2 HEAD~1 -- 'my file.txt'");
        Diff_Parse_Result r = diff_parse_unified(text);
        ASSERT_TRUE(r.ok) << text;
        ASSERT_EQ(r.doc.files.size(), 1u) << text;
        EXPECT_EQ(std::string(r.doc.files[0].old_path), c.old_path);
        EXPECT_EQ(std::string(r.doc.files[0].new_path), c.new_path);
        diff_document_destroy(&r.doc);
    }
}

// A path with its first `components` components (a prefix such as "a/")
// taken off, as git apply -p takes them.
std::string without_components(std::string_view path, int components) {
    for (int i = 0; i < components; ++i) {
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) return {};
        path.remove_prefix(slash + 1);
    }
    return std::string(path);
}

// Paths with spaces, in each form the "diff --git " line can take: every
// entry keeps the line's own prefixes (none, old/ and new/, two of unequal
// length, or b/ and a/ in a reversed diff), and without them its paths are
// those git apply reads, in entries with hunks and in those git writes
// without "---"/"+++" lines (a new empty file, a mode change, a rename).
TEST(DiffReal, SpacedPathsKeepTheirLinesOwnPrefixes) {
    History h;
    std::string body;
    for (int i = 1; i <= 8; ++i) body += "body line " + std::to_string(i) + "\n";
    run("mkdir -p '" + h.dir + "/sub dir' '" + h.dir + "/other dir'");
    put(h.dir + "/a b.txt", "one\ntwo\n");
    put(h.dir + "/mode me.sh", "keep\n");
    put(h.dir + "/sub dir/old name.txt", body);
    put(h.dir + "/sub dir/edit me.txt", body + "to edit\n");
    h.commit("spaced");
    put(h.dir + "/a b.txt", "one\n2\n");
    run("chmod +x '" + h.dir + "/mode me.sh'");
    put(h.dir + "/sub dir/new empty.txt", "");
    h.git("mv 'sub dir/old name.txt' 'sub dir/new name.txt'");
    h.git("mv 'sub dir/edit me.txt' 'other dir/edited now.txt'");
    put(h.dir + "/other dir/edited now.txt", body + "edited\n");
    h.commit("spaced_changes");
    struct Form {
        const char* options;
        const char* old_prefix;
        const char* new_prefix;
        int components;  // what git apply -p takes off
    };
    const Form forms[] = {
        {"--no-prefix", "", "", 0},
        {"--src-prefix=old/ --dst-prefix=new/", "old/", "new/", 1},
        {"--src-prefix=x/ --dst-prefix=later/", "x/", "later/", 1},
        {"-R", "b/", "a/", 1},
        {"", "a/", "b/", 1},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.options);
        const std::string text = h.git(std::string("diff -M ") + form.options + " HEAD~1 HEAD");
        const std::vector<Counted> expected = apply_numstat(h, text, "-p" + std::to_string(form.components));
        ASSERT_EQ(expected.size(), 5u) << text;
        Diff_Parse_Result r = diff_parse_unified(text);
        ASSERT_TRUE(r.ok) << text;
        std::vector<Counted> rows = document_numstat(r.doc);
        ASSERT_EQ(rows.size(), r.doc.files.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Diff_File_Info& f = r.doc.files[i];
            SCOPED_TRACE(std::string(f.old_path) + " | " + std::string(f.new_path));
            rows[i].path = without_components(f.new_path, form.components);
            EXPECT_EQ(f.old_path.substr(0, std::strlen(form.old_prefix)), form.old_prefix);
            EXPECT_EQ(f.new_path.substr(0, std::strlen(form.new_prefix)), form.new_prefix);
            EXPECT_EQ(without_components(f.old_path, form.components),
                      f.is_rename ? std::string(f.rename_from) : rows[i].path);
        }
        EXPECT_EQ(rows_text(rows), rows_text(expected)) << text;
        diff_document_destroy(&r.doc);
    }
}

// Lines that lost their trailing blanks (mail, copying): an empty context
// line is then an empty line, which git apply takes as context while the
// hunk still owes lines; the document reads the files and counts git does.
TEST(DiffReal, EmptyContextLinesThatLostTheirBlankAreContext) {
    History h;
    std::string before, after;
    for (int i = 1; i <= 9; ++i) {
        before += i % 3 == 0 ? "\n" : "text " + std::to_string(i) + "\n";
        after += i == 5 ? "changed 5\n" : i % 3 == 0 ? "\n" : "text " + std::to_string(i) + "\n";
    }
    put(h.dir + "/blank.txt", before);
    h.commit("blanks");
    put(h.dir + "/blank.txt", after);
    put(h.dir + "/comment.txt", "first\n\nsecond\n");
    std::string diff = h.git("diff");
    h.git("checkout -q -- .");
    std::string stripped;
    for (size_t at = 0; at < diff.size();) {
        size_t end = diff.find('\n', at);
        std::string line = diff.substr(at, end - at);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        stripped += line + "\n";
        at = end + 1;
    }
    ASSERT_NE(stripped, diff);
    const std::vector<Counted> expected = apply_numstat(h, stripped);
    ASSERT_EQ(expected.size(), 2u) << stripped;
    Diff_Parse_Result r = diff_parse_unified(stripped);
    EXPECT_TRUE(r.ok) << stripped;
    EXPECT_EQ(rows_text(document_numstat(r.doc)), rows_text(expected)) << stripped;
    int64_t empty_context = 0;
    for (const Diff_Hunk& hunk : r.doc.hunks)
        for (const Diff_Line& l : hunk.lines) empty_context += l.type == Diff_Line_Type::Context && l.content.empty();
    EXPECT_EQ(empty_context, 2);  // the two around the change in blank.txt
    diff_document_destroy(&r.doc);
    // Past what the header counts, an empty line ends the hunk as before:
    // the text after it is not diff syntax and the hunk is complete.
    const char* complete = "--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n\ntrailing words\n";
    r = diff_parse_unified(complete);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.doc.total_lines, 3);
    diff_document_destroy(&r.doc);
}

// A merge whose resolution differs from both parents: git log -p --cc writes
// it as a combined diff (a column per parent), which the views cannot show.
// The entries around it parse as git apply reads them; a text of nothing
// but combined entries is refused at the first of them.
TEST(DiffReal, CombinedDiffsOfMergesArePassedOver) {
    History h;
    h.git("checkout -q -b side HEAD~1");
    put(h.dir + "/my file.txt", "one\nside\nthree\n");
    put(h.dir + "/side.txt", "only on the side\n");
    h.commit("side");
    h.git("checkout -q -");
    h.git("merge -q --no-commit side");
    put(h.dir + "/my file.txt", "one\nmerged\nthree\nfour\n");
    h.commit("merge");
    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"--cc", "log -p --cc -4 --no-color"},
        {"-c", "log -p -c -4 --no-color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = h.git(c.args);
        ASSERT_NE(text.find(c.name == std::string("--cc") ? "\ndiff --cc " : "\ndiff --combined "), std::string::npos)
            << text;
        const std::vector<Counted> expected = apply_numstat(h, text);
        ASSERT_GE(expected.size(), 3u) << text;
        Diff_Parse_Result r = diff_parse_unified(text);
        EXPECT_TRUE(r.ok) << (r.doc.errors.empty() ? 0 : r.doc.errors[0].byte_offset) << "\n" << text;
        EXPECT_EQ(rows_text(document_numstat(r.doc)), rows_text(expected)) << text;
        diff_document_destroy(&r.doc);
    }
    const std::string merge_only = h.git("log -p --cc -1 --no-color");
    const size_t at = merge_only.find("diff --cc ");
    ASSERT_NE(at, std::string::npos) << merge_only;
    int64_t line = 0, column = 0;
    diff_line_column(merge_only, static_cast<int64_t>(at), &line, &column);
    Diff_Parse_Result r = diff_parse_unified(merge_only);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.doc.files.empty());
    ASSERT_EQ(r.doc.errors.size(), 1u);
    EXPECT_EQ(r.doc.errors[0].line, line);
    EXPECT_EQ(r.doc.errors[0].column, 1);
    EXPECT_NE(r.doc.errors[0].message.find("combined"), std::string_view::npos) << r.doc.errors[0].message;
    diff_document_destroy(&r.doc);
}

}  // namespace
