// Registry, role tables, font texture maps, records, fallback sets and the
// face metrics.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font_registry.h"
#include "log.h"
#include "vxui_theme.h"

void font_cache_clear();  // font_files.cpp

namespace {

struct Asset_Info {
    const char* file;
    const char* family;
};
// Indexed by the numeric value of Font_Asset, so the rows must stay in the enum's order, as must
// the names in font_asset_name. A new face needs a row in both tables and a larger
// FONT_ASSET_COUNT.
const Asset_Info k_assets[FONT_ASSET_COUNT] = {
    {"Inter-VariableFont.fnt", "Inter Variable"},
    {"Inter-Italic-VariableFont.fnt", "Inter Variable Italic"},
    {"Inter-Regular.fnt", "Inter"},
    {"Inter-Medium.fnt", "Inter Medium"},
    {"Inter-SemiBold.fnt", "Inter SemiBold"},
    {"Inter-Bold.fnt", "Inter Bold"},
    {"JetBrainsMono-Regular.fnt", "JetBrains Mono"},
    {"JetBrainsMono-Bold.fnt", "JetBrains Mono Bold"},
    {"JetBrainsMono-Italic.fnt", "JetBrains Mono Italic"},
    {"JetBrainsMono-Light.fnt", "JetBrains Mono Light"},
    {"RobotoMono-Regular.fnt", "Roboto Mono"},
};

using A = Font_Asset;
// The values are positional and follow the declaration order of Font_Role: h1 to h6, section, the
// three body roles, the four code roles, extra, then the three fallbacks. Inserting a member there
// shifts the later faces here without a compile error.
const Font_Role k_full_roles = {A::Inter_Regular,         A::Inter_Medium,          A::Inter_SemiBold,
                                A::Inter_SemiBold,        A::Inter_Bold,            A::Inter_SemiBold,
                                A::Inter_Medium,          A::Inter_Variable,        A::Inter_Italic_Variable,
                                A::Inter_SemiBold,        A::JetBrainsMono_Regular, A::JetBrainsMono_Bold,
                                A::JetBrainsMono_Italic,  A::JetBrainsMono_Light,   A::Inter_Regular,
                                A::JetBrainsMono_Regular, A::JetBrainsMono_Regular, A::JetBrainsMono_Regular};
const Font_Role k_light_roles = {A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular,
                                 A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular,
                                 A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular,
                                 A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular,
                                 A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular,
                                 A::RobotoMono_Regular, A::RobotoMono_Regular, A::RobotoMono_Regular};

// Not reset by font_system_destroy; the next font_system_init_registry assigns it again from its
// mode.
Font_Role g_roles = k_full_roles;
bool g_registry_ready = false;
// Null until the registry is set up and again after font_system_destroy; lookups take null as no
// match.
std::unordered_map<std::string, Font_Asset>* g_families = nullptr;

// Either the bootstrap map below or a map that belongs to the application; g_map_source tells
// which, and only the bootstrap map is deleted here.
Font_Texture_Map* g_current_map = nullptr;
Font_Map_Source g_map_source = Font_Map_Source::None;
// Tested for null at shutdown and otherwise just stored.
void* g_map_owner = nullptr;
Font_Texture_Map* g_font_textures_storage = nullptr;  // the bootstrap map

void destroy_records(Font_Texture_Map* map) {
    for (auto& [asset, record] : *map) font_texture_record_destroy(record);
    map->clear();
}

// g_current_map may still hold the deleted address afterwards, so both callers assign it a new
// value.
void font_global_textures_storage_destroy() {
    if (!g_font_textures_storage) return;
    destroy_records(g_font_textures_storage);
    delete g_font_textures_storage;
    g_font_textures_storage = nullptr;
}

// Font_Asset can carry any int64_t, including negative values, so both ends are tested before the
// value is used as an index.
bool asset_in_table(Font_Asset asset) {
    const auto i = static_cast<int64_t>(asset);
    return i >= 0 && i < FONT_ASSET_COUNT;
}

}  // namespace

// Text past 511 characters is cut off. The message goes to the log and to stderr before the abort.
void text_fatal(const char* fmt, ...) {
    char message[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    VX_LOG_FATAL("%s", message);
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

const char* font_asset_file_name(Font_Asset asset) {
    return asset_in_table(asset) ? k_assets[static_cast<int64_t>(asset)].file : "";
}
const char* font_asset_family_name(Font_Asset asset) {
    return asset_in_table(asset) ? k_assets[static_cast<int64_t>(asset)].family : "";
}

const char* font_asset_name(Font_Asset asset) {
    static const char* const names[FONT_ASSET_COUNT] = {
        "Inter_Variable",        "Inter_Italic_Variable", "Inter_Regular",      "Inter_Medium",
        "Inter_SemiBold",        "Inter_Bold",            "JetBrainsMono_Regular", "JetBrainsMono_Bold",
        "JetBrainsMono_Italic",  "JetBrainsMono_Light",   "RobotoMono_Regular"};
    return asset_in_table(asset) ? names[static_cast<int64_t>(asset)] : "?";
}

const Font_Role& font_roles() { return g_roles; }

// Caption takes the body face here, although vxui_get_font_size gives it the size of H6.
Font_Asset font_asset_for_type(VXUI_Font_Type type) {
    const Font_Role& r = g_roles;
    switch (type) {
        case VXUI_Font_Type::H1: return r.h1;
        case VXUI_Font_Type::H2: return r.h2;
        case VXUI_Font_Type::H3: return r.h3;
        case VXUI_Font_Type::H4: return r.h4;
        case VXUI_Font_Type::H5: return r.h5;
        case VXUI_Font_Type::H6: return r.h6;
        case VXUI_Font_Type::Caption: return r.body;
        case VXUI_Font_Type::Section: return r.section;
        case VXUI_Font_Type::BodyItalic: return r.body_italic;
        case VXUI_Font_Type::BodyBold: return r.body_bold;
        case VXUI_Font_Type::Code: return r.code;
        case VXUI_Font_Type::CodeBold: return r.code_bold;
        case VXUI_Font_Type::CodeItalic: return r.code_italic;
        case VXUI_Font_Type::CodeLight: return r.code_light;
        default: return r.body;
    }
}

// The first call decides the scheme: until font_system_destroy clears the ready flag, later calls
// return at once and their mode is ignored.
void font_system_init_registry(Font_Scheme_Mode mode) {
    if (g_registry_ready) return;
    g_families = new std::unordered_map<std::string, Font_Asset>();
    for (int i = 0; i < FONT_ASSET_COUNT; ++i) (*g_families)[k_assets[i].family] = static_cast<Font_Asset>(i);
    if (mode == Font_Scheme_Mode::Full) g_roles = k_full_roles;
    else if (mode == Font_Scheme_Mode::Light) g_roles = k_light_roles;
    g_registry_ready = true;
}

// `out` is written only on a match, so a caller must test the result before reading it.
bool font_registry_lookup_family(const std::string& family, Font_Asset* out) {
    if (!g_families) return false;
    const auto it = g_families->find(family);
    if (it == g_families->end()) return false;
    *out = it->second;
    return true;
}

void font_system_use_map(Font_Scheme_Mode mode, Font_Texture_Map* map, void* owner) {
    font_system_init_registry(mode);
    // Descriptors taken from the bootstrap map point into blocks that its records own, so they die
    // here and must be fetched again from the new map. A previous application map is left alone,
    // as its owner keeps it.
    if (g_map_source == Font_Map_Source::Bootstrap) font_global_textures_storage_destroy();
    g_current_map = map;
    g_map_source = Font_Map_Source::App_State_Mirror;
    g_map_owner = owner;
}

// The returned pointer holds until font_system_use_map or font_system_destroy changes the map in
// use.
Font_Texture_Map* font_current_map() {
    if (!g_current_map) {
        if (!g_font_textures_storage) g_font_textures_storage = new Font_Texture_Map();
        g_current_map = g_font_textures_storage;
        g_map_source = Font_Map_Source::Bootstrap;
    }
    return g_current_map;
}

Font_Map_Source font_current_map_source() { return g_map_source; }

void font_system_destroy(Font_Texture_Map* map) {
    // Passing the bootstrap map itself is allowed: it is left empty here, so destroying the
    // storage further down finds no record to free a second time.
    if (map) destroy_records(map);
    font_cache_clear();
    // The source tag and the pointers must agree: a bootstrap source means the current map is the
    // storage, and an application source means an owner was given. These checks run before the
    // fields they compare are cleared.
    if (g_map_source == Font_Map_Source::Bootstrap && g_current_map != g_font_textures_storage)
        text_fatal("font_system_destroy: bootstrap source must point at g_font_textures_storage");
    if (g_map_source == Font_Map_Source::App_State_Mirror && !g_map_owner)
        text_fatal("font_system_destroy: App_State_Mirror source requires non-nil owner");
    font_global_textures_storage_destroy();
    g_current_map = nullptr;
    g_map_source = Font_Map_Source::None;
    g_map_owner = nullptr;
    delete g_families;
    g_families = nullptr;
    g_registry_ready = false;
}

// Adds a record holding a private copy of the file's part before the curve texture, so the full
// file need not stay in memory for it. Empty `preloaded` bytes mean the file is fetched from the
// cache. A failed fetch or allocation returns false, while malformed data stops the program.
bool font_texture_record_create(Font_Texture_Map* map, Font_Asset asset, Font_Bytes preloaded) {
    if (!map) return false;
    // An existing record wins: `preloaded` is not looked at and the call succeeds.
    if (map->count(asset)) return true;
    Font_Bytes bytes = preloaded;
    const bool taken = bytes.empty();
    // Remembers that a cache reference is held, which must be released on each returning path from
    // here on.
    if (taken) {
        bytes = font_get_data(asset);
        if (bytes.empty()) {
            std::fprintf(stderr, "Failed to get font data for asset: %s\n", font_asset_name(asset));
            return false;
        }
    }
    // The file is laid out for 16-byte alignment; the private block below keeps the same
    // alignment, since its header is read in place.
    if (reinterpret_cast<uintptr_t>(bytes.data) % 16 != 0)
        text_fatal("font_texture_record_create: font data not 16-byte aligned (len=%d, ptr=%p)",
                   static_cast<int>(bytes.size), static_cast<void*>(bytes.data));
    // Bytes from elsewhere have not passed the file check yet; the cache's
    // own passed it when the file was read.
    if (!taken && !font_cache_holds(asset, bytes)) {
        const Slug_File_Status status = font_file_check(bytes.data, bytes.size);
        if (status != Slug_File_Ok)
            text_fatal("font_texture_record_create: invalid font data for asset %s: %s",
                       font_asset_family_name(asset), slug_file_status_text(status));
    }
    // The prefix size is the int32 at byte 52, the curve texture's offset. Data shorter than the
    // file header leaves it at 0, which the next test rejects along with negative values and sizes
    // beyond the data.
    int32_t prefix = 0;
    if (bytes.size >= sizeof(Slug_File_Header)) std::memcpy(&prefix, bytes.data + 52, sizeof prefix);
    if (prefix < 1 || static_cast<size_t>(prefix) > bytes.size)
        text_fatal("font_texture_record_create: invalid curve_texture_offset/nontexture size %d (len=%d)", prefix,
                   static_cast<int>(bytes.size));
    // aligned_alloc wants a size that is a multiple of the alignment, so the prefix is rounded up:
    // 1000 bytes become 1015 / 16 = 63 units of 16, or 1008.
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(16, (static_cast<size_t>(prefix) + 15) / 16 * 16));
    auto* record = block ? new Font_Texture_Data{} : nullptr;
    if (!record) {
        std::free(block);
        std::fprintf(stderr, "Failed to prepare font data for asset: %s\n", font_asset_name(asset));
        if (taken) font_release_data(asset);
        return false;
    }
    std::memcpy(block, bytes.data, static_cast<size_t>(prefix));
    record->font_data = block;
    record->font_data_size = static_cast<size_t>(prefix);
    record->font_data_owned = true;
    // These pointers lead into the copied block, not into `bytes`, so they stay valid after the
    // cache reference is released and until the record is destroyed.
    record->font_file = reinterpret_cast<const Slug_File_Header*>(block);
    record->font_header = block + sizeof(Slug_File_Header);
    record->font_desc = {record->font_header, 1.0f, 0.0f};
    // Has to come after the memcpy, since the cache owns the source bytes.
    if (taken) font_release_data(asset);
    (*map)[asset] = record;
    return true;
}

// Frees the CPU side alone. The map entry stays, so the caller must erase it, as destroy_records
// does by clearing the map.
void font_texture_record_destroy(Font_Texture_Data* record) {
    if (!record) return;
    if (record->font_data_owned) std::free(record->font_data);
    delete record;
}

// Loads the face on first use, so a lookup may read a file and add to the map. On failure the
// descriptor is left zeroed; no entry is stored, so the next call tries again.
bool font_get_desc(Font_Texture_Map* map, Font_Asset asset, Slug_Font_Desc* desc) {
    *desc = {};
    if (!map) return false;
    if (!map->count(asset)) font_texture_record_create(map, asset, {nullptr, 0});
    const auto it = map->find(asset);
    if (it == map->end() || !it->second) return false;
    *desc = it->second->font_desc;
    return true;
}

// The map holds addresses inside the set itself. A copied set would otherwise still point at the
// arrays of the one it was copied from.
void font_fallback_set_repoint(Font_Fallback_Set* set) {
    set->font_map.font_type_array = &set->font_type;
    set->font_map.font_index_table = set->font_index_table;
}

// Puts the requested face first, then the code fallback for code faces, then the two general
// fallbacks. It fails only when the first face cannot be loaded; a fallback that fails is left
// out.
bool font_build_fallback_set(Font_Texture_Map* map, Font_Asset asset, Font_Fallback_Set* set) {
    std::memset(set, 0, sizeof *set);
    // An identity table: index i selects descriptor i.
    for (int i = 0; i < 16; ++i) set->font_index_table[i] = static_cast<uint8_t>(i);
    Slug_Font_Desc desc;
    if (!font_get_desc(map, asset, &desc)) return false;
    auto add = [&](Font_Asset a, const Slug_Font_Desc& d) {
        if (set->count >= 16) return;
        set->descs[set->count] = d;
        set->assets[set->count] = a;
        ++set->count;
    };
    add(asset, desc);
    const Font_Role& r = g_roles;
    const bool code_role = asset == r.code || asset == r.code_bold || asset == r.code_italic || asset == r.code_light;
    // Faces are not deduplicated beyond this test. In the full scheme JetBrainsMono_Bold gives
    // four entries, itself and JetBrainsMono_Regular three times, while JetBrainsMono_Regular
    // skips this step and gives three.
    if (code_role && asset != r.code_fallback && font_get_desc(map, r.code_fallback, &desc)) add(r.code_fallback, desc);
    if (font_get_desc(map, r.fallback_1, &desc)) add(r.fallback_1, desc);
    if (font_get_desc(map, r.fallback_2, &desc)) add(r.fallback_2, desc);
    set->font_type = 0;
    set->font_map.font_type_count = 1;
    set->font_map.font_source_count = set->count;
    font_fallback_set_repoint(set);
    return true;
}

float vxui_get_font_size(VXUI_Font_Type type) {
    const VXUI_Theme* theme = theme_get_current();
    const VXUI_Theme_Metrics& m = theme->metrics;
    // There is no default, so a value outside the enum falls through to the fatal call below
    // instead of getting a size.
    switch (type) {
        case VXUI_Font_Type::Body:
        case VXUI_Font_Type::BodyItalic:
        case VXUI_Font_Type::BodyBold: return m.font_size_body;
        case VXUI_Font_Type::H1: return m.font_size_h1;
        case VXUI_Font_Type::H2: return m.font_size_h2;
        case VXUI_Font_Type::H3: return m.font_size_h3;
        case VXUI_Font_Type::H4: return m.font_size_h4;
        case VXUI_Font_Type::H5: return m.font_size_h5;
        case VXUI_Font_Type::H6:
        case VXUI_Font_Type::Caption: return m.font_size_h6;
        case VXUI_Font_Type::Section: return m.font_size_section;
        case VXUI_Font_Type::Code:
        case VXUI_Font_Type::CodeBold:
        case VXUI_Font_Type::CodeItalic:
        case VXUI_Font_Type::CodeLight: return m.font_size_code;
    }
    text_fatal("vxui_get_font_size: unhandled font_type %lld - add case to switch", static_cast<long long>(type));
}

float get_font_cap_height(const void* font_header) {
    if (!font_header) text_fatal("get_font_cap_height: nil font_header - font not properly loaded");
    const float* hite = GetFontKeyData(font_header, Slug_Key_HITE);
    if (!hite) text_fatal("get_font_cap_height: GetFontKeyData returned nil - font not properly initialized");
    const float cap = hite[0];
    // Written as a negated range so that NaN, which fails each comparison, is refused too.
    if (!(cap > 0.0f && cap <= 10.0f))
        text_fatal("get_font_cap_height: invalid cap_height %.3f - corrupted font data", static_cast<double>(cap));
    return cap;
}

// Averages the first two MTRC values and scales them by size / cap, so `size` is the height of the
// capitals, not of the em. With values summing to 0.6, a cap height of 0.7 and size 14, the scale
// is 20 and the offset 0.3 * 20 = 6. A face that cannot be loaded or lacks either key stops the
// program.
float font_baseline_center_offset(Font_Texture_Map* map, Font_Asset asset, float size) {
    const char* a = font_asset_name(asset);
    Slug_Font_Desc desc;
    if (!font_get_desc(map, asset, &desc)) text_fatal("font_baseline_center_offset: font_get_desc failed for font_asset %s", a);
    if (!desc.font_header) text_fatal("font_baseline_center_offset: nil font_header for font_asset %s", a);
    const float* hite = GetFontKeyData(desc.font_header, Slug_Key_HITE);
    if (!hite) text_fatal("font_baseline_center_offset: nil height_data for font_asset %s", a);
    const float* mtrc = GetFontKeyData(desc.font_header, Slug_Key_MTRC);
    if (!mtrc) text_fatal("font_baseline_center_offset: nil metrics for font_asset %s", a);
    const float cap = hite[0];
    if (!(cap > 0.0f))
        text_fatal("font_baseline_center_offset: invalid cap_height %.3f for font_asset %s", static_cast<double>(cap), a);
    // The MTRC key needs at least two values here.
    return (mtrc[0] + mtrc[1]) * 0.5f * (size / cap);
}
