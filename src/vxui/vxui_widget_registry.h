// The widget-kind descriptor table: for every kind, where its records live,
// how large they are, its markup name and the procedures through which all
// generic code (layout, markup, clearing, rendering, automation) reaches the
// kind. Filled once at start-up by widget_registry_init, read-only after.
#pragma once

#include "geometry_store.h"
#include "vxui_types.h"
#include "vxui_widget_base.h"

#include <string>
#include <string_view>

struct VXUI_State;
struct VXUI_WidgetPool;
struct VXUI_Theme;

enum class VXUI_Size_Policy : uint8_t { Fixed = 0, Minimum = 1, Preferred = 2, Expanding = 3 };

struct VXUI_Size_Policies {
    VXUI_Size_Policy horizontal, vertical;
};

struct VXUI_Intrinsic_Size {
    int16_t width, height;
};

// Variant numbers as the kinds' property setters see them.
enum class VXUI_Property_Variant : uint8_t {
    None = 0, String = 1, F32 = 2, I32 = 3, Bool = 4, Vec4 = 5, Color = 6, Font = 7,
};

struct VXUI_PropertyValue {
    VXUI_Property_Variant variant;
    std::string_view string;
    float f32;
    int32_t i32;
    bool boolean;
    float vec4[4];
    VXUI_Color color;
    VXUI_Font_Type font;
};

using Widget_Size_Policy_Proc = VXUI_Size_Policies (*)();
using Widget_Intrinsic_Size_Proc = VXUI_Intrinsic_Size (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index,
                                                           VXUI_State* state);
using Widget_Handle_Event_Proc = bool (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event* event);
using Widget_Register_Handlers_Proc = void (*)(VXUI_State* state, VXUI_UIIndex handle, void* userdata);
using Widget_Hit_Test_Proc = bool (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
using Widget_Set_Property_Proc = bool (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                                          const VXUI_PropertyValue* value);
using Widget_Describe_Proc = std::string (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index);
using Widget_Enumerate_Actions_Proc = void (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, void* out);
using Widget_Init_Proc = bool (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index);
using Widget_Destroy_Proc = void (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index);

struct Widget_Type_Info {
    int pool_offset;   // byte position of the kind's array inside VXUI_WidgetPool
    int element_size;  // mandatory
    int element_align;
    int base_offset;   // byte position of the VXUI_WidgetBase inside a record
    Widget_Size_Policy_Proc get_size_policy;        // mandatory
    Widget_Intrinsic_Size_Proc get_intrinsic_size;  // mandatory
    Widget_Handle_Event_Proc handle_event;
    Widget_Register_Handlers_Proc register_handlers;
    Widget_Hit_Test_Proc hit_test;
    Widget_Set_Property_Proc set_property;
    Widget_Describe_Proc describe;
    Widget_Enumerate_Actions_Proc enumerate_actions;
    Widget_Init_Proc init;
    Widget_Destroy_Proc destroy;
    std::string_view type_name;  // mandatory: the kind's name in markup
    bool is_container;
};

using Widget_Declare_Proc = Geometry_Snapshot (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,
                                                  const VXUI_Theme* theme, Widget_Geometry_Context* ctx);
using Widget_Write_Proc = void (*)(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,
                                   Geometry_Slot* slot, Widget_Geometry_Context* ctx);

struct Widget_Geometry_Protocol {
    Widget_Declare_Proc declare;
    Widget_Write_Proc write;
};

struct Widget_Type_Entry {
    VXUI_WidgetKind kind;
    Widget_Type_Info info;
    Widget_Geometry_Protocol protocol;
};

struct Widget_Protocol_Entry {
    Widget_Declare_Proc declare;
    Widget_Write_Proc write;
    int registered;
};

// Copies the built-in rows into the registry and checks that every kind has
// its mandatory entries; a missing one stops start-up.
void widget_registry_init();

// Replaces the row of `row.kind` with the full row of a kind whose
// procedures live in a library above the widget tree (grid, documents,
// terminal view, ...). Such a library offers `<name>_register_widget_kinds()`,
// and `widget_kinds_register_all()` (src/widgets/kinds) calls every one once at
// start-up, before markup is loaded. The row must name the same pool array and
// record size as the built-in one, and carry the mandatory entries; anything
// else stops the program, since the pool would be read with the wrong layout.
void widget_registry_set_kind(const Widget_Type_Entry& row);

// The registry entries of a kind; a kind of 34 or more is the run-time
// bounds error.
const Widget_Type_Info* widget_type_info(VXUI_WidgetKind kind);
const Widget_Protocol_Entry* widget_protocol_entry(VXUI_WidgetKind kind);

// The record of `index` in the array of `kind`, as its common head. Stops the
// program for a kind of 34 or more, an unregistered kind ("Widget type not
// registered") or an index outside the array ("%s pool index %d out of
// bounds (len=%d)"); never returns nullptr.
VXUI_WidgetBase* vxui_dispatch_pool_get(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index);

// Whether `kind` is one of the kinds, registered, and `index` names a
// record of its array: the check to make before vxui_dispatch_pool_get on
// a kind and index that come from model data rather than the tree.
bool vxui_pool_has_widget(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index);

// The kind's set_property result; false when the kind has none.
bool vxui_dispatch_set_property(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                                std::string_view name, const VXUI_PropertyValue* value);

// The kind's declare result, or an all-zero snapshot when it is not
// registered.
Geometry_Snapshot widget_protocol_declare(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                                          const VXUI_Theme* theme, Widget_Geometry_Context* ctx, VXUI_Rect bounds);
void widget_protocol_write(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                           const Geometry_Snapshot* snapshot, Geometry_Slot* slot, Widget_Geometry_Context* ctx);

// The registered type name, else the enumerator's name.
std::string_view vxui_widget_type_name(VXUI_WidgetKind kind);
