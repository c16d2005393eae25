// Images: see the header.
#include "image_batch.h"

#include "batch_builder.h"
#include "descriptor.h"
#include "draw_passes.h"
#include "shape_writers.h"
#include "swapchain.h"
#include "texture.h"
#include "vulkan_utils.h"
#include "vx_app.h"
#include "vxui_records.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <stb/stb_image.h>

using namespace ovk;

namespace {

// Error texts live here: the record holds a view of its own entry.
std::unordered_map<const VXUI_Image*, std::string>& error_texts() {
    static std::unordered_map<const VXUI_Image*, std::string> texts;
    return texts;
}

bool fail(VXUI_Image* image, std::string text) {
    std::string& slot = error_texts()[image];
    slot = std::move(text);
    image->load_error = slot;
    image->is_loaded = false;
    return false;
}

uint64_t texture_key(VXUI_Texture_Handle h) { return uint64_t(h.generation) << 32 | h.index; }

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The texture slot of a handle in this frame, or -1 when all are taken.
int64_t texture_slot(VX_App* a, VXUI_Texture_Handle h) {
    auto it = a->image_texture_index_map.find(texture_key(h));
    if (it != a->image_texture_index_map.end()) return it->second;
    const uint32_t next = uint32_t(a->image_texture_index_map.size());
    if (next >= IMAGE_MAX_TEXTURE_SLOTS) return -1;
    a->image_texture_index_map[texture_key(h)] = next;
    a->image_texture_index_to_handle[next] = Texture_Handle{h.index, h.generation};
    return next;
}

void push_image(VX_App* a, const Batch_Projection& proj, VXUI_Rect at, const float tint[4], float opacity,
                uint32_t slot) {
    Image_Instance inst{};
    batch_widget_transform(proj, at.x, at.y, inst.m0, inst.m1, inst.m2, inst.m3);
    inst.m0[0] *= at.w;  // the unit quad scaled to the drawn size
    inst.m1[1] *= at.h;
    std::memcpy(inst.tint_color, tint, sizeof inst.tint_color);
    inst.opacity = opacity;
    inst.texture_index = slot;
    inst.z_depth = Z_DEPTH_IMAGE;
    a->image_instances_scratch.push_back(inst);
    a->image_commands_scratch.push_back({6, 1, 0, 0, uint32_t(a->image_instances_scratch.size() - 1)});
}

}  // namespace

bool image_load_from_path_impl(VXUI_Image* image, std::string_view path, VX_App* app) {
    if (image == nullptr || app == nullptr || path.empty()) return false;
    const std::string p(path);
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return fail(image, "File does not exist: " + p);
    // A device, a FIFO or a huge file would hang or exhaust memory.
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > IMAGE_MAX_FILE_BYTES)
        return fail(image, "Failed to read file: " + p);
    std::vector<unsigned char> bytes(size_t(st.st_size));
    std::FILE* f = std::fopen(p.c_str(), "rb");
    const bool read_ok = f && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    if (!read_ok || bytes.empty()) return fail(image, "Failed to read file: " + p);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels))
        return fail(image, std::string("Failed to decode image: ") + stbi_failure_reason());
    const uint32_t device_max = app->app.ctx.properties_10.limits.maxImageDimension2D;
    const int32_t cap = device_max ? std::min<int32_t>(IMAGE_MAX_DIMENSION, int32_t(device_max)) : IMAGE_MAX_DIMENSION;
    if (w <= 0 || h <= 0 || w > cap || h > cap)
        return fail(image, "Failed to decode image: dimensions " + std::to_string(w) + "x" + std::to_string(h) +
                               " out of range");
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) return fail(image, std::string("Failed to decode image: ") + stbi_failure_reason());
    image->image_width = w;
    image->image_height = h;
    image->aspect_ratio = h < 1 ? 1.0f : float(w) / float(h);
    Texture_Desc d;
    d.format = Format::RGBA_UN8;
    d.width = uint32_t(w);
    d.height = uint32_t(h);
    d.usage = Texture_Usage_Sampled;
    d.data = pixels;
    d.debug_name = "VXUI_Image";
    Texture_Handle t;
    const Error e = create_texture(app->app.ctx, d, &t);
    stbi_image_free(pixels);
    if (e != Error::Ok) return fail(image, std::string("Failed to create texture: ") + error_name(e));
    image->texture_id = {t.index, t.gen};
    image->is_loaded = true;
    error_texts().erase(image);
    image->load_error = {};
    return true;
}

void image_release(VX_App* app, VXUI_Image* image) {
    if (image->texture_id.generation != 0 && app)
        destroy_texture_handle(app->app.ctx, Texture_Handle{image->texture_id.index, image->texture_id.generation});
    image->texture_id = {};
    image->is_loaded = false;
    error_texts().erase(image);
    image->load_error = {};
}

VXUI_Rect image_placement(ImageScaleMode mode, VXUI_Rect r, int64_t iw, int64_t ih) {
    const bool sized = iw >= 1 && ih >= 1;
    float w = r.w, h = r.h;
    if (sized && mode == ImageScaleMode::Center) {
        w = float(iw);
        h = float(ih);
    } else if (sized && (mode == ImageScaleMode::Fill || mode == ImageScaleMode::Fit)) {
        const float sx = r.w / float(iw), sy = r.h / float(ih);
        float s = mode == ImageScaleMode::Fill ? std::max(sx, sy) : std::min(sx, sy);
        if (std::isnan(sx)) s = sy;
        w = float(iw) * s;
        h = float(ih) * s;
    } else {
        return r;
    }
    return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

void image_tint(VXUI_Color c, float opacity, bool disabled, float out[4], float* out_opacity) {
    const uint8_t bytes[4] = {c.red, c.green, c.blue, c.alpha};
    for (int i = 0; i < 4; ++i) out[i] = float(bytes[i]) / 255.0f;
    if (linear_color_output())
        for (int i = 0; i < 3; ++i) out[i] = srgb_to_linear(out[i]);
    *out_opacity = opacity;
    if (disabled) {
        const float mean = (out[0] + out[1] + out[2]) / 3.0f;
        out[0] = out[1] = out[2] = mean;
        *out_opacity = opacity * 0.5f;
    }
}

void pool_build_image_batch(VX_App* a, VXUI_State* state) {
    a->image_instances_scratch.clear();
    a->image_commands_scratch.clear();
    a->image_texture_index_map.clear();
    a->image_texture_index_to_handle.clear();
    const Batch_Projection proj = batch_projection({float(a->app.ctx.swapchain.extent.width),
                                                    float(a->app.ctx.swapchain.extent.height),
                                                    a->ui_scale > 0 ? a->ui_scale : 1.0f, a->pan_x, a->pan_y});
    const int64_t n = state->widgets.handles.size();
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_Handle& h = state->widgets.handles[i];
        if (h.kind != VXUI_WidgetKind::Image) continue;
        auto* image = reinterpret_cast<VXUI_Image*>(
            vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index));
        // Hidden images and those of other render layers are not drawn here.
        VXUI_WidgetBase* base = &image->parent;
        if ((base->flags & vxui_bit(Widget_Flag::Hidden)) || base->box_model.hidden) continue;
        if (widget_effective_render_layer(state, i) != 0) continue;
        if (!image->is_loaded) {
            // A failed load is not retried until the path changes.
            if (image->image_path.empty() || !image->load_error.empty()) continue;
            image_load_from_path_impl(image, image->image_path, a);
            if (!image->is_loaded) continue;
        }
        if (image->texture_id.generation == 0) continue;
        const VXUI_Rect at = image_placement(image->scale_mode, base->box_model.computed_rect, image->image_width,
                                             image->image_height);
        float tint[4], opacity = 1;
        image_tint(image->tint_color, image->opacity, base->flags & vxui_bit(Widget_Flag::Disabled), tint, &opacity);
        const int64_t slot = texture_slot(a, image->texture_id);
        if (slot < 0) continue;
        push_image(a, proj, at, tint, opacity, uint32_t(slot));
        if (a->scene) {
            Draw_Call call{};
            call.call_type = Draw_Call_Type::Image;
            call.widget_id = std::string(h.name);
            call.widget_type = "Image";
            call.x = at.x;
            call.y = at.y;
            call.w = at.w;
            call.h = at.h;
            std::memcpy(call.bg_color, tint, sizeof call.bg_color);
            a->scene->draw_list.push_back(call);
        }
    }
    a->last_image_count = uint32_t(a->image_instances_scratch.size());
    a->image_draw_count = uint32_t(a->image_commands_scratch.size());
}

void draw_image_pass(VX_App* a, VkCommandBuffer cmd) {
    const uint32_t n = uint32_t(a->image_commands_scratch.size());
    if (n == 0 || a->image_indirect_pipeline.gen == 0 || a->image_quad_vbo.gen == 0 || a->image_quad_ibo.gen == 0)
        return;
    Context& ctx = a->app.ctx;
    const uint32_t slot = vx_app_frame_slot(a);
    // Set 0 of this frame slot: the frame's textures.
    if (!a->image_set0_ready[slot]) {
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (a->render_device.allocate_descriptor_set(a->render_device.app, a->image_descriptor_pool,
                                                     a->image_indirect_pipeline, 0, &set) == Error::Ok) {
            a->image_set0[slot] = allocate_descriptor_set_handle(ctx.handle_pools, set);
            a->image_set0_ready[slot] = true;
        }
    }
    if (a->image_set0_ready[slot]) {
        bool found = false;
        VkDescriptorSet* set = get_descriptor_set(ctx.handle_pools, a->image_set0[slot], &found);
        if (set && found) {
            std::vector<VkDescriptorImageInfo> infos;
            std::vector<VkWriteDescriptorSet> writes;
            infos.reserve(a->image_texture_index_to_handle.size());
            for (const auto& [index, handle] : a->image_texture_index_to_handle) {
                Texture* t = get_texture(ctx.handle_pools, handle);
                if (index >= IMAGE_MAX_TEXTURE_SLOTS || t == nullptr || t->image_view == VK_NULL_HANDLE) continue;
                infos.push_back({a->image_sampler, t->image_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                auto w = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                w.dstSet = *set;
                w.dstBinding = 0;
                w.dstArrayElement = index;
                w.descriptorCount = 1;
                w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes.push_back(w);
            }
            for (size_t k = 0; k < writes.size(); ++k) writes[k].pImageInfo = &infos[k];
            if (!writes.empty()) vkUpdateDescriptorSets(ctx.device, uint32_t(writes.size()), writes.data(), 0, nullptr);
        }
    }
    const Draw_Pass pass{"image", a->image_indirect_pipeline, a->image_set0[slot], a->image_set0_ready[slot],
                         a->image_descriptor_pool, &a->image_batch_mgr, &a->image_set1, &BATCH_CONFIG_IMAGE,
                         a->image_quad_vbo, a->image_quad_ibo, a->image_instances_scratch.data(),
                         uint32_t(a->image_instances_scratch.size()), &a->image_commands_scratch};
    draw_pass_run(a, cmd, pass);
}
