// A device context on the software device, brought up as start-up does up to
// the upload paths, with frame 0's command pool for one-time commands. The
// swapchain is stood in for by its image count, which is all the staging
// ring reads of it. Tear-down fails the test when a handle is still live.
#pragma once

#include "buffer.h"
#include "ovk.h"
#include "texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Gpu_Context_Options {
    bool staging_road = false;  // ignore ReBAR: staging ring (and more unless small)
    int64_t staging_ring_mb = 0;
    std::string profile = "small";
    int64_t persistent_staging_mb = 0;
    int64_t persistent_frames = 0;
    uint32_t swapchain_images = 3;
};

class Gpu_Test : public ::testing::Test {
protected:
    Gpu_Test() : ctx(own_ctx) {}
    // For fixtures whose code under test reaches the device through a record
    // of its own: the device is brought up in that record's context.
    explicit Gpu_Test(ovk::Context* context) : ctx(*context) {}

    // SDL video is started once for the whole binary (a global test
    // environment): starting and stopping the X connection again, per test
    // or per suite, made later opens fail under load.
    void TearDown() override;
    // TearDown's checks and releases, leaving a fresh context for another
    // bring_up within the same test.
    void release_context();

    // Instance to upload paths. Fails the test (fatally) on any error.
    void bring_up(const Gpu_Context_Options& options = {});

    std::vector<uint8_t> read_buffer(ovk::Buffer_Handle handle, uint64_t size);
    // One level of one layer, tightly packed; the texture must be in
    // SHADER_READ_ONLY_OPTIMAL and stays there.
    std::vector<uint8_t> read_texture(const ovk::Texture& texture, uint32_t level = 0, uint32_t layer = 0);
    ovk::Shader_Module_Handle load_shader(const std::string& name);

    SDL_Window* window = nullptr;
    ovk::Context own_ctx;
    ovk::Context& ctx;
};

std::vector<uint8_t> read_file_bytes(const std::string& path);
std::vector<uint8_t> test_pattern(size_t size, uint32_t seed);
