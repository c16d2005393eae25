/*
 * Reads picture files into Test_Png through stb_image, compiled here as static functions, and
 * builds solid BMP pictures byte by byte in memory, which can then be written to disk.
 */
#include "test_png.h"

#include <fstream>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

Test_Png test_png_load(const std::string& path, int want_channels) {
    Test_Png png;
    stbi_uc* data = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, want_channels);
    if (data == nullptr) return {};
    // stb_image reports the file's own channel count even when it converts, so the buffer is sized
    // by the count asked for: an RGB file read with 4 has 4 bytes a pixel while `channels` says 3.
    const int per_pixel = want_channels != 0 ? want_channels : png.channels;
    png.pixels.assign(data, data + size_t(png.width) * png.height * per_pixel);
    stbi_image_free(data);
    return png;
}

std::string test_bmp_solid_bytes(int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
    // BMP rows are padded to a multiple of 4 bytes: w = 3 gives 9 bytes of colour and a row of 12.
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * h);
    std::string b(size, '\0');
    // Header fields are little-endian, lowest byte first, whatever the host's byte order.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(w), 4), put(22, uint32_t(h), 4);
    put(26, 1, 2), put(28, 24, 2), put(34, uint32_t(row * h), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels follow the 54 header bytes, blue first; the padding keeps its zeros.
            const size_t at = 54 + size_t(y) * row + size_t(x) * 3;
            b[at] = char(blue), b[at + 1] = char(green), b[at + 2] = char(red);
        }
    return b;
}

void test_bmp_write_solid(const std::string& path, int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
    std::ofstream(path, std::ios::binary) << test_bmp_solid_bytes(w, h, red, green, blue);
}
