// SDL video is started once for the whole test binary: starting and stopping
// the X connection again, per test or per suite, made later opens fail under
// load. Start-up and shut-down within a test take and give back their own
// reference to it.
//
// The validation layer is kept loaded for the whole binary too: the loader
// unloads it with each instance, and whatever the layer keeps until then
// would be reported by the leak checker from an unknown module, beyond the
// reach of the suppression file, which names the layer.
#include "sdl3.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

class Sdl_Video_Environment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* layers = std::getenv("VK_INSTANCE_LAYERS");
        if (layers && std::strstr(layers, "VK_LAYER_KHRONOS_validation"))
            dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

const ::testing::Environment* const sdl_video_environment =
    ::testing::AddGlobalTestEnvironment(new Sdl_Video_Environment);

}  // namespace
