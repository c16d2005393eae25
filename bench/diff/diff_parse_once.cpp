// Reads a diff file and parses it into a document once, in a fresh process:
// what the diff benchmark's cold run times. Exit status 0 when the parse
// succeeded.
#include <cstdio>
#include <memory>
#include <string_view>

#include "diff_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diff_parse_once <file.diff>\n");
        return 2;
    }
    // One buffer of the file's size, filled by one read, as a program
    // reading a file it knows the size of would.
    std::unique_ptr<char[]> bytes;
    size_t got = 0;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        bytes.reset(new char[static_cast<size_t>(size > 0 ? size : 1)]);
        got = std::fread(bytes.get(), 1, static_cast<size_t>(size > 0 ? size : 0), f);
        std::fclose(f);
    }
    Diff_Parse_Result r = diff_parse_unified(std::string_view(bytes.get(), got));
    bool ok = r.ok && r.doc.total_lines > 0;
    diff_document_destroy(&r.doc);
    return ok ? 0 : 1;
}
