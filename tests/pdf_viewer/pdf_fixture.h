// Test PDFs made at test time with the engine's command-line tool from
// content streams, in a private temporary folder removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct Pdf_Fixture_Dir {
    std::string path;
    Pdf_Fixture_Dir() {
        char tmpl[] = "/tmp/pdf_viewer_test_XXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? made : "";
    }
    ~Pdf_Fixture_Dir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One content stream per page; "%%MediaBox", "%%Font" and "%%Image" lines
// declare the page box and resources. False when the tool failed.
inline bool make_pdf(const Pdf_Fixture_Dir& dir, const std::string& name, const std::vector<std::string>& pages) {
    std::string cmd = "mutool create -o '" + dir.file(name) + "'";
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string page_file = dir.file(name + ".page" + std::to_string(i) + ".txt");
        write_text_file(page_file, pages[i]);
        cmd += " '" + page_file + "'";
    }
    cmd += " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

inline const char* kLetterBox = "%%MediaBox 0 0 612 792\n%%Font F1 Helvetica\n";

// A one-page document whose page tree claims 2147483647 pages, as a damaged
// writer leaves it: the engine's tools write it and rebuild its
// cross-reference table (about 0.6 KB). False when a tool failed.
inline bool make_overcounted_pdf(const Pdf_Fixture_Dir& dir, const std::string& name, const std::string& page) {
    if (!make_pdf(dir, name + ".one.pdf", {page})) return false;
    const std::string one = dir.file(name + ".one.pdf"), plain = dir.file(name + ".plain.pdf"),
                      raw = dir.file(name + ".raw.pdf");
    const std::string cmd = "mutool clean -d '" + one + "' '" + plain + "' 2>/dev/null && " +
                            "sed 's|/Count 1|/Count 2147483647|' '" + plain + "' > '" + raw + "' && " +
                            "mutool clean '" + raw + "' '" + dir.file(name) + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 &&
           read_text_file(dir.file(name)).find("/Count 2147483647") != std::string::npos;
}
