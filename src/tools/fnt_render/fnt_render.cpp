// fnt_render FONT.fnt SIZE "TEXT" out.png
//
// Renders one line of text with the kit's reference rasteriser. SIZE is the
// em size in pixels. The PNG is 8-bit grey, ink dark on a light ground; the
// baseline sits at the margin plus the font's ascender.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "glyph_kit.h"
#include "glyph_kit_reference.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_S
#include <stb/stb_image_write.h>

namespace {

constexpr size_t max_font_bytes = 256u << 20;
constexpr int margin = 4;

bool read_file(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<uint64_t>(size) > max_font_bytes) return false;
    // 16-byte aligned storage: the kit reads the file's records in place.
    out->resize(static_cast<size_t>(size) + 16);
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fnt_render FONT.fnt SIZE \"TEXT\" out.png\n");
        return 2;
    }
    const float size = static_cast<float>(std::atof(argv[2]));
    if (!(size > 0 && size <= 2048)) {
        std::fprintf(stderr, "fnt_render: bad size %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> storage;
    if (!read_file(argv[1], &storage)) {
        std::fprintf(stderr, "fnt_render: cannot read %s\n", argv[1]);
        return 1;
    }
    // std::vector storage comes from operator new, which aligns to 16.
    const size_t file_size = storage.size() - 16;
    const Slug_File_Status status = slug_validate_font_file(storage.data(), file_size);
    if (status != Slug_File_Ok) {
        std::fprintf(stderr, "fnt_render: %s: %s\n", argv[1], slug_file_status_text(status));
        return 1;
    }
    const Slug_Font_Desc desc{storage.data() + sizeof(Slug_File_Header), 1.0f, 0.0f};
    Slug_Layout_Data layout;
    slug_set_default_layout_data(&layout);
    layout.font_size = size;
    layout.layout_flags = Slug_Layout_WrapDisable;
    const char* text = argv[3];
    const int32_t length = static_cast<int32_t>(std::strlen(text));

    // The file check guarantees four finite MTRC values with the ascender
    // above the descender.
    const float* metrics = GetFontKeyData(desc.font_header, Slug_Key_MTRC);
    const float ascender = metrics ? metrics[2] : 1.0f, descender = metrics ? metrics[3] : -0.25f;
    const float width = slug_measure_text(1, &desc, nullptr, &layout, text, length, 0, nullptr, nullptr, nullptr, 0);
    const float height = (ascender - descender) * size;
    // Checked as floats: a long text of wide glyphs would overflow an int,
    // and negative advances could sum to a negative width.
    constexpr float max_extent = 16384.0f - 2 * margin;
    if (!(width >= 0 && width <= max_extent) || !(height <= max_extent)) {
        std::fprintf(stderr, "fnt_render: image size out of range\n");
        return 1;
    }
    const int w = static_cast<int>(std::ceil(width)) + 2 * margin;
    const int h = static_cast<int>(std::ceil(height)) + 2 * margin;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    Slug_Coverage_Image image{w, h, coverage.data()};
    const Slug_Point2D pen{static_cast<float>(margin), std::round(margin + ascender * size)};
    slug_reference_render_text(1, &desc, nullptr, &layout, text, length, pen, &image);
    for (uint8_t& c : coverage) c = static_cast<uint8_t>(255 - c);
    if (!stbi_write_png(argv[4], w, h, 1, coverage.data(), w)) {
        std::fprintf(stderr, "fnt_render: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("%s: %dx%d, advance %.3f px\n", argv[4], w, h, width);
    return 0;
}
