// PNG files read back for checks.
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
