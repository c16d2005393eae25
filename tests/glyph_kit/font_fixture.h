// Loading the built font files for tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "glyph_kit.h"

// Reads a built font file into 16-byte aligned memory and describes it for the glyph library.
// Test_Font owns the bytes and desc points into them, so it must outlive every use of desc.
struct Test_Font {
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
    size_t size = 0;
    Slug_Font_Desc desc{};
};

inline std::string test_fonts_dir() {
    const char* build = std::getenv("VX_BUILD_DIR");
    return std::string(build ? build : ".") + "/resources/fonts";
}

inline bool load_bytes(const std::string& path, Test_Font* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    out->size = static_cast<size_t>(in.tellg());
    // aligned_alloc expects a multiple of the alignment, so 100 bytes become 112; size keeps the
    // real length.
    out->bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (out->size + 15) / 16 * 16)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out->bytes.get()), static_cast<std::streamsize>(out->size));
    out->desc = {out->bytes.get() + sizeof(Slug_File_Header), 1.0f, 0.0f};
    return static_cast<bool>(in);
}

inline bool load_test_font(const std::string& file, Test_Font* out) {
    return load_bytes(test_fonts_dir() + "/" + file, out);
}
