// Reads a diff file and parses it into a document once, in a fresh process:
// what the diff benchmark's cold run times. Exit status 0 when the parse
// succeeded.
#include <cstdio>
#include <string>

#include "diff_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diff_parse_once <file.diff>\n");
        return 2;
    }
    // One buffer of the file's size, filled by one read, as a program
    // reading a file it knows the size of would.
    std::string text;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        text.resize(static_cast<size_t>(size > 0 ? size : 0));
        text.resize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
    }
    Diff_Parse_Result r = diff_parse_unified(text);
    bool ok = r.ok && r.doc.total_lines > 0;
    diff_document_destroy(&r.doc);
    return ok ? 0 : 1;
}
