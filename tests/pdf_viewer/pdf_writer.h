// A small PDF writer for test documents that need resources the engine's
// command-line tool cannot declare (shadings, patterns, graphics states,
// form groups, soft masks, raw images): numbered objects, one page, and a
// cross-reference table with the real offsets, so the engine reads the file
// without repairing it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Pdf_Writer {
    std::vector<std::string> bodies;  // object n is bodies[n - 1]

    int add(const std::string& body) {
        bodies.push_back(body);
        return int(bodies.size());
    }
    // A stream object: `dict` holds the entries other than /Length.
    int add_stream(const std::string& dict, const std::string& data) {
        return add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    }
    static std::string ref(int n) { return std::to_string(n) + " 0 R"; }

    // The whole file of a one-page document of w x h points whose page has
    // the resources dictionary (its inside, without << >>) and the content.
    std::string one_page(float w, float h, const std::string& resources, const std::string& content,
                         const std::string& page_extra = "") {
        const int contents = add_stream("", content);
        const int pages = int(bodies.size()) + 2;
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", double(w), double(h));
        const int page = add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox " + box + " /Resources << " +
                             resources + " >> /Contents " + ref(contents) + " " + page_extra + " >>");
        add("<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
        const int catalog = add("<< /Type /Catalog /Pages " + ref(pages) + " >>");
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < bodies.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + ref(catalog) +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }
};

// Bytes as ASCII hex, for binary shading data inside a text content.
inline std::string pdf_hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + ">";
}
