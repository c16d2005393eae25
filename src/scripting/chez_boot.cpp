// Finding the resources library, starting the run time from its first image
// and loading the second, the compiler, once a script is to run. Chez 9.5.8
// has no registration of in-memory boot images, so the first goes through an
// anonymous memory file handed over by descriptor; the second is an ordinary
// compiled object, read from a bytevector.
#include "chez_boot.h"

#include <scheme.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

using Get_Boot_Proc = int32_t (*)(const void** data, int32_t* size);
using Release_Boot_Proc = void (*)();

constexpr const char* k_library_name = "libquorin_resources.so";

std::mutex g_boot_lib_mutex;
bool g_boot_lib_loaded = false;
void* g_boot_lib_handle = nullptr;
Get_Boot_Proc g_get_petite = nullptr;
Get_Boot_Proc g_get_scheme = nullptr;
// Optional: a library may keep its images.
Release_Boot_Proc g_release_petite = nullptr;
Release_Boot_Proc g_release_scheme = nullptr;
std::atomic<bool> g_runtime_ready{false};
std::once_flag g_chez_once;

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

// The program's folder from the kernel's link to the running executable, so
// that a caller cannot steer the search through the first argument; the
// argument is the fallback when the link cannot be read.
std::string program_folder(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return folder_of(std::string(buf, static_cast<size_t>(n)));
    return argv0 ? folder_of(argv0) : std::string();
}

// A descriptor of an anonymous file holding `size` bytes of `data`, read
// from its start; -1 on failure.
int memory_file(const char* name, const void* data, int32_t size) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    const char* p = static_cast<const char*>(data);
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w <= 0) {
            close(fd);
            return -1;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void report_missing_images() {
    std::fprintf(stderr, "Chez Scheme: Could not load boot files from resource library\n");
    std::fprintf(stderr, "Build the resources library first: cmake --build build --target quorin_resources\n");
}

// The run time's heap from the first image only: scripts are interpreted,
// and the bridge's own foreign procedures were compiled when the program was
// built, so the compiler (about 6.5 MiB of heap, resident from then on) is
// left out until a script may need it.
void start_runtime() {
    const void* petite = nullptr;
    int32_t petite_size = 0;
    const bool have = g_get_petite && g_get_petite(&petite, &petite_size) == 0 && petite && petite_size > 0;
    const int petite_fd = have ? memory_file("petite.boot", petite, petite_size) : -1;
    if (petite_fd < 0) {
        report_missing_images();
        return;
    }
    // The run time reads and closes the descriptor while building the heap.
    Sscheme_init(nullptr);
    Sregister_boot_file_fd("petite.boot", petite_fd);
    Sbuild_heap(nullptr, nullptr);
    if (g_release_petite) g_release_petite();
    g_runtime_ready.store(true);
}

bool load_compiler() {
    const void* image = nullptr;
    int32_t size = 0;
    if (!g_get_scheme || g_get_scheme(&image, &size) != 0 || !image || size <= 0) {
        std::fprintf(stderr, "Chez Scheme: the compiler's image is missing; scripts run without it\n");
        return false;
    }
    ptr load = Stop_level_value(Sstring_to_symbol("load-compiled-from-port"));
    ptr open = Stop_level_value(Sstring_to_symbol("open-bytevector-input-port"));
    ptr bytes = Smake_bytevector(size, 0);
    std::memcpy(Sbytevector_data(bytes), image, static_cast<size_t>(size));
    if (g_release_scheme) g_release_scheme();
    Scall1(load, Scall1(open, bytes));
    // Straight to the oldest generation: otherwise every younger collection
    // would copy the compiler once more on its way there.
    ptr collect = Stop_level_value(Sstring_to_symbol("collect"));
    Scall1(collect, Scall0(Stop_level_value(Sstring_to_symbol("collect-maximum-generation"))));
    return true;
}

}  // namespace

std::vector<std::string> resource_library_candidates(const std::string& dir) {
    std::vector<std::string> out;
    if (!dir.empty()) {
        std::string d = dir.back() == '/' ? dir : dir + "/";
        out.push_back(d + k_library_name);
        out.push_back(d + "lib/" + k_library_name);
        out.push_back(d + "../lib/" + k_library_name);
    }
    out.push_back(k_library_name);
    return out;
}

void boot_lib_init(const char* argv0) {
    std::lock_guard<std::mutex> lock(g_boot_lib_mutex);
    if (g_boot_lib_loaded) return;
    for (const std::string& path : resource_library_candidates(program_folder(argv0))) {
        void* handle = dlopen(path.c_str(), RTLD_NOW);
        if (!handle) continue;
        auto petite = reinterpret_cast<Get_Boot_Proc>(dlsym(handle, "quorin_resources_get_petite_boot"));
        auto scheme = reinterpret_cast<Get_Boot_Proc>(dlsym(handle, "quorin_resources_get_scheme_boot"));
        if (petite && scheme) {
            g_boot_lib_handle = handle;
            g_get_petite = petite;
            g_get_scheme = scheme;
            g_release_petite =
                reinterpret_cast<Release_Boot_Proc>(dlsym(handle, "quorin_resources_release_petite_boot"));
            g_release_scheme =
                reinterpret_cast<Release_Boot_Proc>(dlsym(handle, "quorin_resources_release_scheme_boot"));
            g_boot_lib_loaded = true;
            return;
        }
        dlclose(handle);
        g_get_petite = g_get_scheme = nullptr;
    }
}

bool boot_lib_loaded() {
    std::lock_guard<std::mutex> lock(g_boot_lib_mutex);
    return g_boot_lib_loaded;
}

void chez_init(const char* argv0) {
    std::call_once(g_chez_once, [argv0] {
        boot_lib_init(argv0);
        start_runtime();
    });
}

bool chez_runtime_ready() { return g_runtime_ready.load(); }

bool chez_load_compiler() {
    static bool loaded = false;
    static bool tried = false;
    if (!tried && chez_runtime_ready()) {
        tried = true;
        loaded = load_compiler();
    }
    return loaded;
}
