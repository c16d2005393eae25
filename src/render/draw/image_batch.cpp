// Images: see the header.
#include "image_batch.h"

#include "batch_builder.h"
#include "descriptor.h"
#include "draw_passes.h"
#include "draw_pipelines.h"
#include "geometry_batches.h"
#include "shape_writers.h"
#include "swapchain.h"
#include "texture.h"
#include "vulkan_utils.h"
#include "vx_app.h"
#include "vxui_markdown.h"
#include "vxui_records.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    // Built on first use. An unordered_map keeps its elements in place when it rehashes, so the
    // view in one record stays valid while other records add their texts.
    static std::unordered_map<const VXUI_Image*, std::string> texts;
    return texts;
}

// Writes the text into the map before pointing `load_error` at it, because assigning to the slot
// replaces the string an earlier view referred to. The result is always false, so a caller can
// return it directly.
bool fail(VXUI_Image* image, std::string text) {
    std::string& slot = error_texts()[image];
    slot = std::move(text);
    image->load_error = slot;
    image->is_loaded = false;
    return false;
}

// The generation fills the upper 32 bits and the index the lower ones: gen 2, index 5 gives
// 0x200000005. A reused index with a new generation is therefore a different texture here.
uint64_t texture_key(VXUI_Texture_Handle h) { return uint64_t(h.gen) << 32 | h.index; }

// The standard sRGB decoding curve, linear near black and a power above it: 0.5 becomes about
// 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The texture slot of a handle in this frame, or -1 when all are taken.
int64_t texture_slot(VX_App* a, VXUI_Texture_Handle h) {
    // A texture already seen this frame keeps its slot, so images that share a texture share a
    // slot, and they still resolve once the table is full.
    auto it = a->image_texture_index_map.find(texture_key(h));
    if (it != a->image_texture_index_map.end()) return it->second;
    // Slots are dense and nothing is removed during a frame, so the map's size is the next free
    // slot: 0 for the first texture, 1 for the second.
    const uint32_t next = uint32_t(a->image_texture_index_map.size());
    if (next >= IMAGE_MAX_TEXTURE_SLOTS) return -1;
    a->image_texture_index_map[texture_key(h)] = next;
    a->image_texture_index_to_handle[next] = h;
    return next;
}

// Left, top, width and height as fractions of the picture.
constexpr float WHOLE_PICTURE[4] = {0, 0, 1, 1};

// Adds exactly one instance and one command, which keeps the two lists the same length. `slot`
// must come from texture_slot in the same frame, as the slot maps are rebuilt with every batch.
void push_image(VX_App* a, const Batch_Projection& proj, VXUI_Rect at, const float tint[4], float opacity,
                uint32_t slot, const float uv_rect[4] = WHOLE_PICTURE) {
    Image_Instance inst{};
    float depth_row[4];  // the shader takes depth from z_depth
    batch_widget_transform(proj, at.x, at.y, inst.m0, inst.m1, depth_row, inst.m3);
    inst.m0[0] *= at.w;  // the unit quad scaled to the drawn size
    inst.m1[1] *= at.h;
    std::memcpy(inst.uv_rect, uv_rect, sizeof inst.uv_rect);
    std::memcpy(inst.tint_color, tint, sizeof inst.tint_color);
    inst.opacity = opacity;
    inst.texture_index = slot;
    inst.z_depth = Z_DEPTH_IMAGE;
    a->image_instances_scratch.push_back(inst);
    // Six indices (the quad's two triangles), one instance, no index or vertex offset, and the
    // instance just pushed as first instance. The instance has to be pushed before its position is
    // taken.
    a->image_commands_scratch.push_back({6, 1, 0, 0, uint32_t(a->image_instances_scratch.size() - 1)});
}

// The pictures of Markdown paragraphs: every loaded one with a size that
// reaches into its widget's height, at the widget's position plus its
// render rectangle (the widget's geometry pass keeps that up to date), cut
// to the widget's rectangle like the widget's text: a picture scrolled
// partly out of view must not cover what lies around the widget.
void push_markdown_images(VX_App* a, VXUI_State* state, const Batch_Projection& proj) {
    const int64_t n = state->widgets.handles.size();
    const float white[4] = {1, 1, 1, 1};
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_Handle& h = state->widgets.handles[i];
        if (h.kind != VXUI_WidgetKind::Markdown) continue;
        // The cast holds only because the kind was checked above; an object of another kind must
        // not reach it.
        auto* md = reinterpret_cast<VXUI_Markdown*>(
            vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index));
        const VXUI_WidgetBase* base = &md->parent;
        if ((base->flags & vxui_bit(Widget_Flag::Hidden)) || base->box_model.hidden) continue;
        if (base->lifecycle_state == Widget_Lifecycle_State::Destroyed) continue;
        if (widget_effective_render_layer(state, i) != 0) continue;
        const VXUI_Rect r = base->box_model.computed_rect;
        for (const MD_Embedded_Image& image : md->embedded_images) {
            if (!image.is_loaded || image.texture_id.gen == 0) continue;
            // Written as negated comparisons so that a NaN size is refused too. Both sizes are
            // divisors in the texture rectangle below.
            if (!(image.render_w > 0) || !(image.render_h > 0)) continue;
            // Each picture is cut to the widget's rectangle. One that only
            // touches the top or bottom edge still counts as inside: it is
            // pushed with no area, and so draws nothing.
            const VXUI_Rect at{r.x + image.render_x, r.y + image.render_y, image.render_w, image.render_h};
            const float x0 = std::max(at.x, r.x), x1 = std::min(at.x + at.w, r.x + r.w);
            const float y0 = std::max(at.y, r.y), y1 = std::min(at.y + at.h, r.y + r.h);
            if (x1 < x0 || y1 < y0) continue;
            // Asked for only after the cut, so pictures scrolled wholly out of view use up none of
            // the frame's texture slots.
            const int64_t slot = texture_slot(a, image.texture_id);
            if (slot < 0) continue;
            // The visible part as fractions of the whole picture. For a widget at y 100 and a
            // picture 200 high at y 50, with its lower end inside the widget, y0 is 100 and y1 is
            // 250: v starts at 0.25 and spans 0.75.
            const float uv[4] = {(x0 - at.x) / at.w, (y0 - at.y) / at.h, (x1 - x0) / at.w, (y1 - y0) / at.h};
            push_image(a, proj, {x0, y0, x1 - x0, y1 - y0}, white, 1.0f, uint32_t(slot), uv);
        }
    }
}

// Both the writer of this message and the test below use this one constant. A text worded
// differently in either place would make refused textures be decoded again every frame.
constexpr std::string_view IMAGE_TEXTURE_ERROR = "Failed to create texture: ";

// Tells a texture the device refused from a file that could not be read or decoded, by the start
// of the stored message. A record without an error gives false.
bool image_upload_failed(const VXUI_Image& image) { return image.load_error.starts_with(IMAGE_TEXTURE_ERROR); }

}  // namespace

// Each check guards the step after it: file type and size before the buffer is allocated, the
// header's dimensions before the pixels are decoded. `out` is emptied first and filled only on
// success; `error` is written only on failure.
bool image_file_decode_checked(std::string_view path, uint64_t max_pixels, int32_t max_dimension,
                               Image_File_Pixels* out, std::string* error) {
    *out = {};
    // open needs a terminated string, which a string_view does not promise.
    const std::string p(path);
    // Non-blocking, so that opening a FIFO cannot wait for a writer; the
    // checks are made on what was opened, not on the name.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOENT ? "File does not exist: " + p : "Failed to read file: " + p;
        return false;
    }
    struct stat st{};
    // A device, a FIFO or a huge file would hang or exhaust memory.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > IMAGE_MAX_FILE_BYTES ||
        st.st_size == 0) {
        ::close(fd);
        *error = "Failed to read file: " + p;
        return false;
    }
    // The size is the one fstat gave. If the file grows meanwhile, the extra bytes are ignored; if
    // it shrinks, the loop ends short and the file is refused.
    std::vector<unsigned char> bytes(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        // One read may deliver less than was asked for, so the loop goes on until the buffer is
        // full. An interrupted call is repeated; end of file or another error ends the loop.
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        *error = "Failed to read file: " + p;
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Parses the header only, so no pixel memory is allocated yet. The file size cap of 256 MiB
    // keeps the conversion of the length to int in range.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels)) {
        *error = std::string("Failed to decode image: ") + stbi_failure_reason();
        return false;
    }
    // The product is taken in 64 bits: 60000 x 60000 is 3.6 billion and would overflow an int.
    if (w <= 0 || h <= 0 || w > max_dimension || h > max_dimension || uint64_t(w) * uint64_t(h) > max_pixels) {
        *error = "Failed to decode image: dimensions " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    // The final 4 asks for four channels whatever the file holds, which matches the RGBA texture
    // formats; `channels` receives the file's own count and is not used.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        *error = std::string("Failed to decode image: ") + stbi_failure_reason();
        return false;
    }
    // From here the caller owns the pixels.
    out->pixels = pixels;
    out->width = w;
    out->height = h;
    return true;
}

// Resets the record after freeing, so a second call on it does nothing.
void image_file_pixels_free(Image_File_Pixels* pixels) {
    if (pixels->pixels) stbi_image_free(pixels->pixels);
    *pixels = {};
}

bool image_texture_from_file(std::string_view path, VX_App* app, uint64_t max_pixels, Image_File_Texture* out,
                             std::string* error) {
    *out = {};
    if (app == nullptr || path.empty()) {
        *error = "Failed to read file: " + std::string(path);
        return false;
    }
    const uint32_t device_max = app->app.ctx.properties_10.limits.maxImageDimension2D;
    // The smaller of the two limits: a device maximum of 4096 gives 4096, one of 32768 gives
    // 16384. A device limit of 0 counts as not known and leaves the constant alone.
    const int32_t cap = device_max ? std::min<int32_t>(IMAGE_MAX_DIMENSION, int32_t(device_max)) : IMAGE_MAX_DIMENSION;
    Image_File_Pixels pixels;
    if (!image_file_decode_checked(path, max_pixels, cap, &pixels, error)) return false;
    Texture_Desc d;
    // Picture files hold sRGB values; while the output is linear the
    // sampler must decode them, or every picture comes out washed out.
    d.format = linear_color_output() ? Format::RGBA_SRGB8 : Format::RGBA_UN8;
    d.width = uint32_t(pixels.width);
    d.height = uint32_t(pixels.height);
    d.usage = Texture_Usage_Sampled;
    d.data = pixels.pixels;
    d.debug_name = "VXUI_Image";
    Texture_Handle t;
    // `d.data` only borrows the decoded pixels, so they have to live until this call returns. They
    // are freed before the result is examined, which covers the failure path as well.
    const Error e = create_texture(app->app.ctx, d, &t);
    // The size is set even when the texture could not be created, so callers must go by the return
    // value and not by `out`.
    out->width = pixels.width;
    out->height = pixels.height;
    image_file_pixels_free(&pixels);
    if (e != Error::Ok) {
        *error = std::string(IMAGE_TEXTURE_ERROR) + error_name(e);
        return false;
    }
    out->texture = t;
    return true;
}

void image_texture_release(VX_App* app, VXUI_Texture_Handle texture) {
    // Generation 0 marks a handle that was never given a texture, so empty handles may be passed
    // in.
    if (texture.gen != 0 && app) destroy_texture_handle(app->app.ctx, texture);
}

void image_textures_release(VX_App* app, const VXUI_Texture_Handle* textures, size_t count) {
    if (app == nullptr) return;
    bool any = false;
    // Stops at the first live handle; one is enough to make the wait necessary.
    for (size_t i = 0; i < count && !any; ++i) any = textures[i].gen != 0;
    if (!any) return;
    // Frames in flight may still sample them.
    if (app->app.ctx.device) vkDeviceWaitIdle(app->app.ctx.device);
    for (size_t i = 0; i < count; ++i) image_texture_release(app, textures[i]);
}

// Unusable arguments return false and leave the record as it was, without an error text. The
// record should hold no live texture on entry, since `texture_id` is overwritten and not released.
bool image_load_from_path_impl(VXUI_Image* image, std::string_view path, VX_App* app) {
    if (image == nullptr || app == nullptr || path.empty()) return false;
    Image_File_Texture loaded;
    std::string error;
    // UINT64_MAX sets no limit on the pixel count, which leaves the side cap as the only bound on
    // dimensions.
    if (!image_texture_from_file(path, app, UINT64_MAX, &loaded, &error)) return fail(image, std::move(error));
    image->image_width = loaded.width;
    image->image_height = loaded.height;
    image->aspect_ratio = loaded.height < 1 ? 1.0f : float(loaded.width) / float(loaded.height);
    image->texture_id = loaded.texture;
    image->is_loaded = true;
    // A success drops the text of an earlier failure. The view must be cleared along with it, as
    // it would otherwise refer to an erased string.
    error_texts().erase(image);
    image->load_error = {};
    return true;
}

void image_release(VX_App* app, VXUI_Image* image) {
    image_texture_release(app, image->texture_id);
    image->texture_id = {};
    image->is_loaded = false;
    // The texts are keyed by the record's address, so a record discarded without this call would
    // leave its entry in the map.
    error_texts().erase(image);
    image->load_error = {};
}

// For a 400 x 200 image in a 100 x 100 rectangle, Fit scales by 0.25 to 100 x 50 and starts 25
// below the top. Fill scales by 0.5 to 200 x 100 and starts 50 left of the rectangle, reaching
// past both sides.
VXUI_Rect image_placement(ImageScaleMode mode, VXUI_Rect r, int64_t iw, int64_t ih) {
    const bool sized = iw >= 1 && ih >= 1;
    float w = r.w, h = r.h;
    if (sized && mode == ImageScaleMode::Center) {
        w = float(iw);
        h = float(ih);
    } else if (sized && (mode == ImageScaleMode::Fill || mode == ImageScaleMode::Fit)) {
        const float sx = r.w / float(iw), sy = r.h / float(ih);
        float s = mode == ImageScaleMode::Fill ? std::max(sx, sy) : std::min(sx, sy);
        // std::min and std::max return their first argument when either one is NaN. A NaN `sy`
        // thus already yields `sx`, and only a NaN `sx` has to be replaced.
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
    // All four channels are scaled, but only the first three are decoded from sRGB below, because
    // alpha is not a colour value.
    for (int i = 0; i < 4; ++i) out[i] = float(bytes[i]) / 255.0f;
    if (linear_color_output())
        for (int i = 0; i < 3; ++i) out[i] = srgb_to_linear(out[i]);
    *out_opacity = opacity;
    if (disabled) {
        // Taken after the decoding, so the mean is of linear values when the output is linear.
        // Pure red becomes 1/3 in each channel; alpha stays as it was.
        const float mean = (out[0] + out[1] + out[2]) / 3.0f;
        out[0] = out[1] = out[2] = mean;
        *out_opacity = opacity * 0.5f;
    }
}

// Rebuilds the frame's lists and slot maps from nothing, first from Image widgets and then from
// Markdown pictures. Slots go out in that order, so when they run short it is the later pictures
// that are left out.
void pool_build_image_batch(VX_App* a, VXUI_State* state) {
    a->image_instances_scratch.clear();
    a->image_commands_scratch.clear();
    a->image_texture_index_map.clear();
    a->image_texture_index_to_handle.clear();
    const Batch_Projection proj = app_batch_projection(a);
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
        // Loading happens on first sight: a hidden image or one on another layer has been passed
        // over above and costs no file access.
        if (!image->is_loaded) {
            // A file that is missing or unreadable now may be there in a later
            // frame, so it is tried again; a picture the device refused would
            // be refused again, at the cost of decoding it every frame.
            if (image->image_path.empty() || image_upload_failed(*image)) continue;
            image_load_from_path_impl(image, image->image_path, a);
            if (!image->is_loaded) continue;
        }
        if (image->texture_id.gen == 0) continue;
        const VXUI_Rect at = image_placement(image->scale_mode, base->box_model.computed_rect, image->image_width,
                                             image->image_height);
        float tint[4], opacity = 1;
        image_tint(image->tint_color, image->opacity, base->flags & vxui_bit(Widget_Flag::Disabled), tint, &opacity);
        const int64_t slot = texture_slot(a, image->texture_id);
        if (slot < 0) continue;
        push_image(a, proj, at, tint, opacity, uint32_t(slot));
        // Recorded after the skips above, so the scene's draw list names only images that were
        // really added to the batch. The tint is stored as converted, not as the widget's bytes.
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
    push_markdown_images(a, state, proj);
    a->last_image_count = uint32_t(a->image_instances_scratch.size());
    a->image_draw_count = uint32_t(a->image_commands_scratch.size());
}

void draw_image_pass(VX_App* a, VkCommandBuffer cmd) {
    // Relies on the lists that pool_build_image_batch left behind, so that has to run first in the
    // frame.
    const uint32_t n = uint32_t(a->image_commands_scratch.size());
    // Made once, when a frame first shows an image.
    if (n == 0 || !init_image_pipeline_strict(a)) return;
    Context& ctx = a->app.ctx;
    const uint32_t slot = vx_app_frame_slot(a);
    // Set 0 of this frame slot: the frame's textures.
    if (!a->image_set0_ready[slot]) {
        // Allocated once per frame slot and then kept. If the allocation fails, the ready flag
        // stays false and the next draw with this slot tries again.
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
            // The slot numbers are given out anew every frame, so the descriptors are written
            // again to match. Handles that no longer resolve to a texture with a view are passed
            // over.
            for (const auto& [index, handle] : a->image_texture_index_to_handle) {
                Texture* t = get_texture(ctx.handle_pools, handle);
                if (index >= IMAGE_MAX_TEXTURE_SLOTS || t == nullptr || t->image_view == VK_NULL_HANDLE) continue;
                infos.push_back({a->image_sampler, t->image_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                auto w = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                w.dstSet = *set;
                w.dstBinding = 0;
                // The array element is the slot number that push_image stored as the instance's
                // `texture_index`.
                w.dstArrayElement = index;
                w.descriptorCount = 1;
                w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes.push_back(w);
            }
            // The pointers are set once `infos` has stopped growing, since an address taken
            // earlier could be lost to a reallocation. Both vectors got one entry per texture, so
            // equal positions belong together.
            for (size_t k = 0; k < writes.size(); ++k) writes[k].pImageInfo = &infos[k];
            if (!writes.empty()) vkUpdateDescriptorSets(ctx.device, uint32_t(writes.size()), writes.data(), 0, nullptr);
        }
    }
    const Draw_Pass pass{"image", a->image_indirect_pipeline, a->image_set0[slot], a->image_set0_ready[slot],
                         a->image_descriptor_pool, &a->image_batch_mgr, &a->image_set1, &BATCH_CONFIG_IMAGE,
                         a->image_quad_vbo, a->image_quad_ibo, a->image_instances_scratch.data(),
                         uint32_t(a->image_instances_scratch.size()), &a->image_commands_scratch, false};
    draw_pass_run(a, cmd, pass);
}
