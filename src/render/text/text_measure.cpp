/*
 * Measures the width and height of a text and remembers the results in a fixed table of slots.
 * measure_text_with_asset hashes the text, turns font, size and tracking into a small id, and uses
 * both to find a slot; on a miss it lays the text out and overwrites that slot. Ids are only
 * meaningful together with the table that gave them out, so the reset and destroy functions empty
 * the results and the ids together.
 */
#include "text_measure.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Font_Config {
    Font_Asset font;
    float size;
    float tracking;
    // Sizes and tracking are compared exactly, so 14 and 14.01 are two configurations with
    // separate ids.
    bool operator==(const Font_Config& o) const {
        return font == o.font && size == o.size && tracking == o.tracking;
    }
};

struct Font_Config_Hash {
    size_t operator()(const Font_Config& c) const {
        // 0.0 and -0.0 compare equal, so they must hash alike.
        auto bits = [](float f) {
            if (f == 0.0f) f = 0.0f;
            uint32_t b;
            std::memcpy(&b, &f, 4);
            return b;
        };
        uint64_t h = static_cast<uint64_t>(c.font) * 0x9E3779B97F4A7C15ull;
        h ^= bits(c.size) + 0x9E3779B9u + (h << 6) + (h >> 2);
        h ^= bits(c.tracking) + 0x9E3779B9u + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

// An id is the position of its configuration in `configs`; `ids` is the reverse lookup. The two
// must grow and be cleared together, since the next id is the vector's size.
struct Font_Config_Table {
    std::vector<Font_Config> configs;
    std::unordered_map<Font_Config, uint16_t, Font_Config_Hash> ids;
    bool overflow_reported = false;
};
Font_Config_Table* g_config_table = nullptr;

struct Text_Width_Entry {
    uint64_t key;
    uint64_t text_hash;
    uint16_t config_id;
    float width;
    float height;
    bool valid;
};
Text_Width_Entry g_width_cache[TEXT_WIDTH_CACHE_SLOTS];
Text_Measure_Stats g_stats;
Text_Measure_Procedure g_procedure = nullptr;

void font_config_table_init() {
    if (!g_config_table) g_config_table = new Font_Config_Table();
}

void layout_for(Slug_Layout_Data* layout, float em_size) {
    slug_set_default_layout_data(layout);
    // No wrapping and no leading, as in the geometry's layout, so a measured width fits the run
    // that is later drawn.
    layout->text_leading = 0.0f;
    layout->layout_flags = Slug_Layout_WrapDisable;
    layout->font_size = em_size;
}

float measure_text_with_fallbacks(const Font_Fallback_Set& fallback, const std::string& text, float size,
                                  float tracking) {
    // A copy is taken because the caller's set is const and repointing changes it; the copy's map
    // must be repointed before use.
    Font_Fallback_Set set = fallback;
    font_fallback_set_repoint(&set);
    Slug_Layout_Data layout;
    // The size is a cap height and is converted to the em size: 14 with a cap height of 0.7 gives
    // 20.
    layout_for(&layout, size / get_font_cap_height(set.descs[0].font_header));
    layout.text_tracking = tracking;
    return slug_measure_text(set.count, set.descs, set.count >= 2 ? &set.font_map : nullptr, &layout, text.c_str(),
                             static_cast<int32_t>(text.size()), 0, nullptr, nullptr, nullptr, 0);
}

float measure_text_with_font_desc(const Slug_Font_Desc& desc, const std::string& text, float size) {
    Slug_Layout_Data layout;
    layout_for(&layout, size / get_font_cap_height(desc.font_header));
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t vertices = 0, triangles = 0;
    // The height comes from real geometry: count, allocate exactly that much, build, then read the
    // bounding box. The mesh itself is thrown away.
    slug_count_text_geometry(1, &desc, nullptr, &layout, text.c_str(), length, &vertices, &triangles, nullptr, 0);
    // Text without visible shapes, such as spaces, has no box and gets height 0.
    if (vertices == 0 || triangles == 0) return 0.0f;
    std::vector<Slug_Vertex4U> vertex_space(static_cast<size_t>(vertices));
    std::vector<uint32_t> index_space(static_cast<size_t>(triangles) * 3);
    // 32-bit indices, so a long text can be measured even when it has more vertices than 16 bits
    // can number.
    Slug_Geometry_Buffer buffer{vertex_space.data(), index_space.data(), 0, Slug_Vertex_Type_Vertex4U,
                                Slug_Index_Type_Index32};
    Slug_Box2D box;
    slug_build_text(1, &desc, nullptr, &layout, text.c_str(), length, {0, 0}, &buffer, &box, nullptr, nullptr, 0);
    return box.max.y > box.min.y ? box.max.y - box.min.y : 0.0f;
}

}  // namespace

uint64_t text_hash_fnv1a(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull;
    // FNV-1a mixes in the byte before multiplying. The unsigned type matters: a signed char of
    // 0x80 or more would be sign-extended and change the upper bits.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

uint16_t font_config_table_intern(Font_Asset font, float size, float tracking) {
    font_config_table_init();
    const Font_Config config{font, size, tracking};
    const auto it = g_config_table->ids.find(config);
    if (it != g_config_table->ids.end()) return it->second;
    // Ids 0 to 65534 can be given out. After that, known configurations are still found above,
    // while new ones get FONT_CONFIG_NONE; the message is printed once until the next reset.
    if (g_config_table->configs.size() >= 65535) {
        if (!g_config_table->overflow_reported)
            std::fprintf(stderr,
                         "[text_width_cache] Font_Config_Table overflow (>65534 configs); returning invalid config id\n");
        g_config_table->overflow_reported = true;
        return FONT_CONFIG_NONE;
    }
    const auto id = static_cast<uint16_t>(g_config_table->configs.size());
    g_config_table->configs.push_back(config);
    g_config_table->ids.emplace(config, id);
    return id;
}

Text_Measure_Stats text_measure_stats() { return g_stats; }

void text_measure_set_procedure(Text_Measure_Procedure procedure) { g_procedure = procedure; }

Text_Size measure_text_with_asset(std::string_view text, Font_Asset font, Font_Texture_Map* map, float size,
                                  float tracking) {
    // An installed procedure replaces everything below, including the cache and its statistics.
    if (g_procedure) return g_procedure(text, font, size, tracking);
    const uint64_t text_hash = text_hash_fnv1a(text);
    const uint16_t id = font_config_table_intern(font, size, tracking);
    uint64_t key = 0;
    Text_Width_Entry* slot = nullptr;
    if (id != FONT_CONFIG_NONE) {
        key = text_hash ^ (static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull);
        // The low 12 bits choose one of 4096 slots, so a key ending in 0x345 goes to slot 837.
        // Texts that share a slot replace each other, which is why the full key, hash and id are
        // compared before a hit.
        slot = &g_width_cache[key & 0xFFF];
        if (slot->valid && slot->key == key && slot->text_hash == text_hash && slot->config_id == id) {
            ++g_stats.hits;
            return {slot->width, slot->height};
        }
    }
    ++g_stats.misses;
    // Without a map from the caller, the registry is initialised and its current map used.
    if (!map) {
        font_system_init_registry(Font_Scheme_Mode::Full);
        map = font_current_map();
    }
    Font_Fallback_Set set;
    if (!font_build_fallback_set(map, font, &set))
        text_fatal("measure_text_with_asset: font asset %s not loaded", font_asset_name(font));
    Text_Size result{0.0f, 0.0f};
    if (set.count > 0 && set.descs[0].font_header) {
        const std::string copy(text);
        result.width = measure_text_with_fallbacks(set, copy, size, tracking);
        // The width covers the fallback fonts and tracking; the height is taken from the first
        // font alone.
        result.height = measure_text_with_font_desc(set.descs[0], copy, size);
    }
    // A configuration without an id has no slot, so its text is measured anew on each call.
    if (slot) *slot = {key, text_hash, id, result.width, result.height, true};
    return result;
}

void text_measure_caches_reset() {
    // The results must go along with the ids: numbering restarts at 0, and an old entry could
    // otherwise match a new configuration that received the same id.
    for (Text_Width_Entry& entry : g_width_cache) entry = {};
    if (g_config_table) {
        // Emptied in place: the containers keep their storage for the run.
        g_config_table->configs.clear();
        g_config_table->ids.clear();
        g_config_table->overflow_reported = false;
    } else {
        font_config_table_init();
    }
}

void text_measure_caches_destroy() {
    for (Text_Width_Entry& entry : g_width_cache) entry = {};
    delete g_config_table;
    // Null lets the next intern call create a fresh table, so measuring still works after this.
    g_config_table = nullptr;
}
