// PNG files read back for checks, and solid pictures written for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Test_Png {
    int width = 0, height = 0;
    int channels = 0;             // as stored in the file
    std::vector<uint8_t> pixels;  // `channels` bytes a pixel, or as asked
};

// `want_channels` 0 keeps the file's channels; 1 to 4 converts to that many.
// A file that cannot be read gives an empty image.
Test_Png test_png_load(const std::string& path, int want_channels = 0);

// A picture of one colour as the bytes of a 24-bit BMP file, which the
// image loader reads; and the same written to a file.
std::string test_bmp_solid_bytes(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
void test_bmp_write_solid(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue);
