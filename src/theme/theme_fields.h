// Name tables over the theme records, so tools can walk every field by the
// names the records use (the theme dump prints the current theme with them).
#pragma once

#include "vxui_theme.h"

#include <cstddef>

enum class Theme_Field_Type : uint8_t { Color, F32, I16 };

// A field at a byte offset inside its record.
struct Theme_Field {
    const char* name;
    Theme_Field_Type type;
    size_t offset;
};

struct Theme_Field_List {
    const Theme_Field* fields;
    int count;
};

// A style slot of VXUI_Theme: its offset, and the fields after its common
// part (empty for a plain VXUI_Widget_Style slot).
struct Theme_Slot {
    const char* name;
    size_t offset;
    Theme_Field_List kind_fields;
};

Theme_Field_List theme_palette_fields();       // 22 colours, palette order
Theme_Field_List theme_metric_fields();        // every metric, record order
Theme_Field_List theme_common_style_fields();  // the VXUI_Widget_Style fields
const Theme_Slot* theme_slots(int* count);     // the 27 slots, record order

inline const void* theme_field_address(const void* record, const Theme_Field& f) {
    return static_cast<const char*>(record) + f.offset;
}
