// The resources library: hands out the scripting run time's two boot images.
// The images are the ones the installed run time was built with; they are
// read once each, when first asked for, from its installation folder (fixed
// at build time) and stay in memory, since callers keep the pointers, until
// the caller gives them back.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#ifndef QUORIN_CHEZ_BOOT_DIR
#error "QUORIN_CHEZ_BOOT_DIR must name the folder of the installed boot images"
#endif

namespace {

struct Boot_Image {
    std::once_flag once;
    std::vector<unsigned char> bytes;
    bool ok = false;
};

Boot_Image g_petite, g_scheme;

void read_image(Boot_Image* image, const char* file_name) {
    std::string path = std::string(QUORIN_CHEZ_BOOT_DIR) + "/" + file_name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image->bytes.insert(image->bytes.end(), buf, buf + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // The size travels as a 32-bit signed count.
    image->ok = !failed && !image->bytes.empty() && image->bytes.size() <= INT32_MAX;
}

int32_t hand_out(Boot_Image* image, const char* file_name, const void** data, int32_t* size) {
    if (!data || !size) return -1;
    std::call_once(image->once, read_image, image, file_name);
    if (!image->ok) return -1;
    *data = image->bytes.data();
    *size = static_cast<int32_t>(image->bytes.size());
    return 0;
}

// The run time copies an image into its heap once, after which it need not
// stay resident. A hand-out after this fails rather than point at freed
// memory.
void release(Boot_Image* image) {
    std::call_once(image->once, [] {});
    image->ok = false;
    std::vector<unsigned char>().swap(image->bytes);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t quorin_resources_get_petite_boot(const void** data,
                                                                                           int32_t* size) {
    return hand_out(&g_petite, "petite.boot", data, size);
}

extern "C" __attribute__((visibility("default"))) int32_t quorin_resources_get_scheme_boot(const void** data,
                                                                                           int32_t* size) {
    return hand_out(&g_scheme, "scheme.boot", data, size);
}

extern "C" __attribute__((visibility("default"))) void quorin_resources_release_petite_boot() { release(&g_petite); }

extern "C" __attribute__((visibility("default"))) void quorin_resources_release_scheme_boot() { release(&g_scheme); }
