#include "markdown_viewer_preload.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "md_document.h"

namespace {

struct Preload {
    std::string path;
    std::thread worker;
    Markdown_Preloaded result;

    void discard() {
        if (!worker.joinable()) return;
        worker.join();
        document_destroy(result.document);
        result = {};
        path.clear();
    }
    // A preload the program never took (the frame failed before the
    // start-up load) is finished and freed here, at exit.
    ~Preload() { discard(); }
};

Preload& preload() {
    static Preload p;
    return p;
}

void run(Preload* p) {
    p->result.read_ok = markdown_read_whole_file(p->path, &p->result.text);
    if (p->result.read_ok) p->result.document = parse_document(p->result.text);
}

}  // namespace

bool markdown_read_whole_file(std::string_view path, std::string* out) {
    FILE* f = std::fopen(std::string(path).c_str(), "rb");
    if (f == nullptr) return false;
    std::string text;
    // Room for the whole file at once: growing a large document's buffer
    // step by step would touch several times its size in fresh memory.
    struct stat st {};
    bool failed = false;
    try {
        if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            text.reserve(static_cast<size_t>(st.st_size));
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    } catch (const std::exception&) {
        failed = true;  // a file larger than memory is a file that cannot be read
    }
    failed = failed || std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    out->swap(text);
    return true;
}

void markdown_preload_start(std::string_view path) {
    Preload& p = preload();
    if (p.worker.joinable() || path.empty()) return;
    p.path.assign(path);
    p.result = {};
    try {
        p.worker = std::thread(run, &p);
    } catch (const std::exception&) {
        p.path.clear();  // no thread: the start-up load reads the file itself
    }
}

bool markdown_preload_take(std::string_view path, Markdown_Preloaded* out) {
    Preload& p = preload();
    if (!p.worker.joinable() || p.path != path) return false;
    p.worker.join();
    *out = std::move(p.result);
    p.result = {};
    p.path.clear();
    return true;
}

void markdown_preload_discard() { preload().discard(); }
