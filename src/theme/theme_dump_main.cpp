// theme_dump NAME [VARIANT]: selects a theme the way a program's start-up
// does and prints the resulting current theme as one JSON object, so every
// value can be checked from outside.
#include "theme_fields.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

std::string color_text(VXUI_Color c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
    return buf;
}

// The shortest decimal that reads back as the same float, so 5/6 of 16
// prints as 13.333333 rather than the double expansion of the float.
double float_as_json_number(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

Json field_value(const void* record, const Theme_Field& f) {
    const void* p = theme_field_address(record, f);
    switch (f.type) {
    case Theme_Field_Type::Color: return color_text(*static_cast<const VXUI_Color*>(p));
    case Theme_Field_Type::F32: return float_as_json_number(*static_cast<const float*>(p));
    case Theme_Field_Type::I16: return *static_cast<const int16_t*>(p);
    }
    return nullptr;
}

void add_fields(Json& out, const void* record, Theme_Field_List list) {
    for (int i = 0; i < list.count; ++i) out[list.fields[i].name] = field_value(record, list.fields[i]);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
            std::strcmp(argv[i], "-h") == 0) {
            std::puts("Usage: theme_dump NAME [VARIANT]\n"
                      "Selects the built-in theme NAME (swiss, flexoki-light, gruvbox-dark, gruvbox-light;\n"
                      "flexoki and gruvbox name the light ones) in the density VARIANT (regular, compact,\n"
                      "comfortable) as a program's start-up does, and prints the resulting theme as JSON.");
            return 0;
        }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: theme_dump NAME [VARIANT]\n");
        return 2;
    }
    // The same two steps, in the same order, as a program's start-up.
    VXUI_Theme_Variant variant = VXUI_Theme_Variant::Regular;
    if (argc == 3) parse_theme_variant(argv[2], &variant);
    theme_set_variant(variant);
    theme_set_by_name(argv[1]);
    const VXUI_Theme* t = theme_get_current();

    Json doc;
    doc["name"] = std::string(t->name);
    doc["variant"] = theme_variant_name(variant);
    Json palette = Json::object();
    add_fields(palette, &t->palette, theme_palette_fields());
    doc["palette"] = palette;
    Json metrics = Json::object();
    add_fields(metrics, &t->metrics, theme_metric_fields());
    doc["metrics"] = metrics;
    Json styles = Json::object();
    int slot_count = 0;
    const Theme_Slot* slots = theme_slots(&slot_count);
    for (int i = 0; i < slot_count; ++i) {
        const void* slot = reinterpret_cast<const char*>(t) + slots[i].offset;
        Json style = Json::object();
        add_fields(style, slot, theme_common_style_fields());
        add_fields(style, slot, slots[i].kind_fields);
        styles[slots[i].name] = style;
    }
    doc["styles"] = styles;
    std::printf("%s\n", doc.dump(2).c_str());
    return 0;
}
