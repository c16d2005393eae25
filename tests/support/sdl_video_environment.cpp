// SDL video is started once for the whole test binary: starting and stopping
// the X connection again, per test or per suite, made later opens fail under
// load. Start-up and shut-down within a test take and give back their own
// reference to it.
#include "sdl3.h"

#include <gtest/gtest.h>

namespace {

class Sdl_Video_Environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

const ::testing::Environment* const sdl_video_environment =
    ::testing::AddGlobalTestEnvironment(new Sdl_Video_Environment);

}  // namespace
