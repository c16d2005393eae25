// Built-in font faces: the font files and their byte cache, the registry
// and role tables of the font schemes, the font texture maps through which
// text reaches a face's descriptor, fallback sets, sizes and metrics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "glyph_kit.h"
#include "vxui_types.h"

enum class Font_Asset : int64_t {
    Inter_Variable = 0,
    Inter_Italic_Variable = 1,
    Inter_Regular = 2,
    Inter_Medium = 3,
    Inter_SemiBold = 4,
    Inter_Bold = 5,
    JetBrainsMono_Regular = 6,
    JetBrainsMono_Bold = 7,
    JetBrainsMono_Italic = 8,
    JetBrainsMono_Light = 9,
    RobotoMono_Regular = 10,
};
inline constexpr int FONT_ASSET_COUNT = 11;

const char* font_asset_file_name(Font_Asset asset);    // "" outside the table
const char* font_asset_family_name(Font_Asset asset);  // "" outside the table
const char* font_asset_name(Font_Asset asset);         // "Inter_Variable"...; "?" outside

enum class Font_Scheme_Mode : int64_t { Full = 0, Light = 1 };

// The role table, filled once per process by font_system_init_registry.
struct Font_Role {
    Font_Asset h1, h2, h3, h4, h5, h6, section, body, body_italic, body_bold, code, code_bold, code_italic,
        code_light, extra, fallback_1, fallback_2, code_fallback;
};
const Font_Role& font_roles();

// The face of a text role (Body and values outside 1..14 take the body role).
Font_Asset font_asset_for_type(VXUI_Font_Type type);

// ---------------------------------------------------------------- files

// The first command-line argument, from which the fonts folder is found;
// until a program sets it, its own executable's path stands for it.
void font_set_program_path(const char* argv0);
// "" when there is none.
std::string get_fonts_dir();

struct Font_Bytes {
    uint8_t* data;  // 16-byte aligned, owned by the cache
    size_t size;
    bool empty() const { return size == 0; }
};

// The whole file of a face, checked before use; empty when it is missing or
// refused (the refusal is logged with the file's path). Each non-empty
// result holds one reference.
Font_Bytes font_get_data(Font_Asset asset);
void font_release_data(Font_Asset asset);
int32_t font_cache_refcount(Font_Asset asset);
// True when `bytes` are the cache's own bytes of the face, which passed the
// whole-file check when they were read: they need no second check.
bool font_cache_holds(Font_Asset asset, Font_Bytes bytes);
// The whole-file check of font bytes, and how often it ran in this process.
Slug_File_Status font_file_check(const uint8_t* data, size_t size);
uint64_t font_file_check_count();

// ------------------------------------------------------------- registry

void font_system_init_registry(Font_Scheme_Mode mode);
bool font_registry_lookup_family(const std::string& family, Font_Asset* out);

// A device-layer texture handle, kept as plain values so the CPU side of
// the fonts does not depend on the device layer; generation 0 is none.
struct Font_Texture_Handle {
    uint32_t index;
    uint32_t gen;
};

// A face: the file's non-texture prefix and, once made, its two GPU
// textures.
struct Font_Texture_Data {
    Font_Texture_Handle curve_texture_handle;
    Font_Texture_Handle band_texture_handle;
    const Slug_File_Header* font_file;
    const void* font_header;
    Slug_Font_Desc font_desc;
    uint8_t* font_data;
    size_t font_data_size;
    bool font_data_owned;
};

// A type of its own rather than an alias, so that the application's view
// can hold it by a forward declaration.
struct Font_Texture_Map : std::unordered_map<Font_Asset, Font_Texture_Data*> {
    using unordered_map::unordered_map;
};

enum class Font_Map_Source { None, Bootstrap, App_State_Mirror };

// Makes `map` (owned by `owner`) the map in use, discarding the bootstrap
// map when that was in use: the registry and map steps of the font start-up.
void font_system_use_map(Font_Scheme_Mode mode, Font_Texture_Map* map, void* owner);
// The map in use, creating the bootstrap map when there is none.
Font_Texture_Map* font_current_map();
Font_Map_Source font_current_map_source();

// Empties the cache, the registry and the map in use (destroying the
// records of `map`, when given, and of the bootstrap map).
void font_system_destroy(Font_Texture_Map* map);

bool font_texture_record_create(Font_Texture_Map* map, Font_Asset asset, Font_Bytes preloaded);
void font_texture_record_destroy(Font_Texture_Data* record);

bool font_get_desc(Font_Texture_Map* map, Font_Asset asset, Slug_Font_Desc* desc);

struct Font_Fallback_Set {
    Slug_Font_Desc descs[16];
    int32_t count;
    Font_Asset assets[16];
    Slug_FontMap font_map;
    uint32_t font_type;
    uint8_t font_index_table[16];
};
// Points the set's map at its own arrays (needed after a copy).
void font_fallback_set_repoint(Font_Fallback_Set* set);
bool font_build_fallback_set(Font_Texture_Map* map, Font_Asset asset, Font_Fallback_Set* set);

// ------------------------------------------------------------- metrics

float vxui_get_font_size(VXUI_Font_Type type);
float get_font_cap_height(const void* font_header);
float font_baseline_center_offset(Font_Texture_Map* map, Font_Asset asset, float size);

// Stops the program with a logged fatal message.
[[noreturn]] void text_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
