// Reads a diff file and parses it into a document once, in a fresh process:
// what the diff benchmark's cold run times. Exit status 0 when the parse
// succeeded.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diff_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diff_parse_once <file.diff>\n");
        return 2;
    }
    // One block of the file's size, filled by one read and handed to the
    // document, as a program reading a file it knows the size of would.
    int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    int64_t size = st.st_size;
    int64_t capacity = size + DIFF_ADOPT_SPARE;
    auto* buffer = static_cast<char*>(diff_block_alloc(capacity));
    if (!buffer) return 1;
    int64_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, static_cast<size_t>(size - got));
        if (n <= 0) break;
        got += n;
    }
    close(fd);
    Diff_Parse_Result r = diff_parse_unified_adopt(buffer, got, capacity);
    bool ok = r.ok && r.doc.total_lines > 0;
    diff_document_destroy(&r.doc);
    return ok ? 0 : 1;
}
