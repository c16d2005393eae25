#include "test_png.h"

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
    const int per_pixel = want_channels != 0 ? want_channels : png.channels;
    png.pixels.assign(data, data + size_t(png.width) * png.height * per_pixel);
    stbi_image_free(data);
    return png;
}
