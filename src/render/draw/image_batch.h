// Images: loading a picture file into a texture (stb_image, 8-bit RGBA), the
// placement of an image in its widget's rectangle, the image batch of the
// frame (one instance and command per visible image, each distinct texture
// in one of 256 slots) and the image pass.
#pragma once

#include "instance_records.h"
#include "vulkan_types.h"
#include "vxui_texture_handle.h"
#include "vxui_types.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VX_App;
struct VXUI_Image;
struct VXUI_State;
enum class ImageScaleMode : int64_t;

// Larger files and pictures are refused before decoding.
inline constexpr uint64_t IMAGE_MAX_FILE_BYTES = 256ull << 20;
inline constexpr int32_t IMAGE_MAX_DIMENSION = 16384;
inline constexpr uint32_t IMAGE_MAX_TEXTURE_SLOTS = 256;

// Decoded 8-bit RGBA pixels of a picture file; free with
// image_file_pixels_free.
struct Image_File_Pixels {
    unsigned char* pixels = nullptr;
    int32_t width = 0, height = 0;
};

// Reads and decodes a picture file, refusing before any decoding what is
// not a regular file (devices and FIFOs are opened without blocking and
// never read), a file above IMAGE_MAX_FILE_BYTES, and a picture whose
// header gives a side above `max_dimension` or more than `max_pixels`
// pixels. False with the reason in `error` ("File does not exist: ",
// "Failed to read file: ", "Failed to decode image: ").
bool image_file_decode_checked(std::string_view path, uint64_t max_pixels, int32_t max_dimension,
                               Image_File_Pixels* out, std::string* error);
void image_file_pixels_free(Image_File_Pixels* pixels);

struct Image_File_Texture {
    VXUI_Texture_Handle texture;
    int64_t width = 0, height = 0;
};

// The picture file as a sampled texture of the application's device (side
// cap: IMAGE_MAX_DIMENSION and the device's limit). The pixels are freed
// here; the texture is the caller's (image_texture_release).
bool image_texture_from_file(std::string_view path, VX_App* app, uint64_t max_pixels, Image_File_Texture* out,
                             std::string* error);
void image_texture_release(VX_App* app, VXUI_Texture_Handle texture);
// Waits for the device to be idle (frames in flight may sample them) when
// any handle is live, then releases each; a handle may appear once only.
void image_textures_release(VX_App* app, const VXUI_Texture_Handle* textures, size_t count);

// Loads the file into a texture and records its size and outcome in the
// image record. Only a regular file within the size cap is read; its
// decoded dimensions are checked before decoding. A failure sets
// `is_loaded` false and `load_error`, and returns false; nothing stops.
bool image_load_from_path_impl(VXUI_Image* image, std::string_view path, VX_App* app);

// Where an image of iw x ih lands in the rectangle: Fit, Fill and Center
// centre it (Fit and Fill scaled, Center at natural size); Stretch, Tile
// and images smaller than 1 pixel fill the rectangle.
VXUI_Rect image_placement(ImageScaleMode mode, VXUI_Rect rect, int64_t iw, int64_t ih);

// The tint of an image: bytes / 255, red, green and blue decoded from sRGB
// while the output is linear; a disabled image greys (the channels' mean)
// and halves its opacity.
void image_tint(VXUI_Color tint, float opacity, bool disabled, float out_tint[4], float* out_opacity);

void pool_build_image_batch(VX_App* app, VXUI_State* state);
// Draws the frame's image batch (set 0 and set 1 per frame slot).
void draw_image_pass(VX_App* app, VkCommandBuffer cmd);
// Frees the texture and the error text of an image record.
void image_release(VX_App* app, VXUI_Image* image);
