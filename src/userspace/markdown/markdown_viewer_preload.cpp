/*
 * Loads one document on a worker thread and hands the result to whoever asks for the same path. A
 * single static Preload holds the path, the thread and the result; a joinable worker means that a
 * preload is held. There is no lock: the path is set before the thread starts, and the result is
 * read only after the join. A held preload ends either in markdown_preload_take, which passes the
 * document on, or in discard, which destroys it.
 */
#include "markdown_viewer_preload.h"

#include <exception>
#include <thread>

#include "md_document.h"
#include "named_file.h"

namespace {

struct Preload {
    std::string path;
    std::thread worker;
    Markdown_Preloaded result;

    void discard() {
        if (!worker.joinable()) return;
        // The worker may still be writing the result, so it must finish before the document is
        // freed. Destroying a std::thread that is still joinable would end the program.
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
    p->result.read_problem = markdown_read_whole_file(p->path, &p->result.text, &p->result.read_ok);
    // After a failed read the document stays null, so there is nothing to free.
    if (p->result.read_ok) p->result.document = parse_document(p->result.text);
}

}  // namespace

std::string markdown_read_whole_file(std::string_view path, std::string* out, bool* ok) {
    const Named_File_Result read = named_file_read(std::string(path), MD_MAX_DOCUMENT_BYTES, out);
    *ok = read.ok();
    if (read.ok()) return {};
    return named_file_reason(read, MD_MAX_DOCUMENT_BYTES);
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
    // A different path leaves the preload held, for a later take or the discard at exit.
    if (!p.worker.joinable() || p.path != path) return false;
    p.worker.join();
    *out = std::move(p.result);
    // Moving a raw pointer copies it, so the reset keeps this object from holding a document that
    // now belongs to the caller.
    p.result = {};
    p.path.clear();
    return true;
}

void markdown_preload_discard() { preload().discard(); }
