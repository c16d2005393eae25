// The generated document of the Markdown benchmarks (headings, paragraphs
// with inline spans, lists, tables, code blocks and quotes, repeated by
// section up to a size) and the built fonts they measure with.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

#include "md_layout.h"
#include "text_measure_procs.h"

// Builds Markdown text by appending whole numbered sections until the requested size is reached,
// and sets up the fonts for measuring it. The text depends only on the size asked for, so equal
// sizes give identical input between runs. A size of zero gives an empty string; otherwise the
// last section may run past the size, which the extra reserve absorbs without reallocating.
inline std::string generated_document(size_t bytes) {
    std::string doc;
    doc.reserve(bytes + 4096);
    for (int section = 0; doc.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        doc += "## Section " + n + " of the *generated* document\n\n";
        doc += "A paragraph with **strong words**, *emphasis*, `inline code`, a [link](https://example.com/" + n +
               ") and ~~struck text~~ that runs long enough to wrap over several lines of the reading column, "
               "as ordinary prose does in a README or a design note written by people.\n\n";
        doc += "- first item with `code`\n- second item with **bold** text\n  - nested item " + n +
               "\n- [x] a finished task\n\n";
        doc += "1. ordered one\n2. ordered two with a longer line of text to wrap around the column edge\n\n";
        doc += "| Name | Value | Note |\n|:-----|------:|:----:|\n";
        // The values differ by row and section: section 2 gives 2, 39, 76 and 113.
        for (int r = 0; r < 4; ++r)
            doc += "| row " + std::to_string(r) + " | " + std::to_string(r * 37 + section) + " | *note* " + n + " |\n";
        doc += "\n```c\nint section_" + n + "(int a, int b) {\n    return a * b + " + n + ";\n}\n```\n\n";
        doc += "> A quoted remark with **weight** in section " + n + ".\n\n";
    }
    return doc;
}

struct Md_Bench_Fonts {
    Font_Texture_Map map;
    Markdown_Font_Table table;
    Md_Bench_Fonts() {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink adds no terminator, so its count sets the length; a failure (-1) gives an empty
        // path.
        std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
        // Three cuts turn /b/bench/bin/markdown_bench into /b; a path without a slash ends the
        // loop early.
        for (int i = 0; i < 3 && path.rfind('/') != std::string::npos; ++i) path.resize(path.rfind('/'));
        font_set_program_path((path + "/bin/vx").c_str());  // <build>/bench/bin/markdown_bench
        font_system_init_registry(Font_Scheme_Mode::Full);
        table = md_font_table_from_roles();
        markdown_measure_publish(&table, &map);
    }
    ~Md_Bench_Fonts() {
        // Withdraw the published addresses before the map they point to is destroyed.
        markdown_measure_publish(nullptr, nullptr);
        font_system_destroy(&map);
    }
    // Copying is barred because the constructor publishes the addresses of this object's own
    // members.
    Md_Bench_Fonts(const Md_Bench_Fonts&) = delete;
    Md_Bench_Fonts& operator=(const Md_Bench_Fonts&) = delete;
};
