// The built-in simple kinds' procedures for the widget-kind table: passive
// kinds (Bare, Window, HBox, VBox, ScrollView, Panel, Spacer, Card, Label,
// Image) and the simple controls (Button, Checkbox, ToggleSwitch, Slider,
// ProgressBar). Size policies and intrinsic sizes live with the layout.
//
// Every procedure takes the state's widget pool and the index in the kind's
// own array; an index outside that array stops the program. Geometry is
// produced in widget-local coordinates through the shape emitter
// (vxui_shape_emitter.h); declare counts with mode 1, write emits with mode 2
// and the same arguments, so both see the same shapes.
#pragma once

#include "vxui_pool.h"
#include "vxui_shape_emitter.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <string>

struct VXUI_State;

// Sets Geometry in the widget's dirty flags, asks the running application
// for a frame and, when a state is given, calls its mark_scene_dirty hook.
void vxui_request_redraw(VXUI_WidgetBase* base, VXUI_State* state);

// ---- Shared by every simple kind ----------------------------------------------

bool simple_kind_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event* event);  // always false
bool simple_kind_init(VXUI_WidgetPool* pool, VXUI_UIIndex index);                              // always true

// Half-open hit tests on the computed rectangle, one per pool array.
bool bare_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool window_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool hbox_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool vbox_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool scrollview_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool panel_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);  // also Spacer
bool card_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool label_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool image_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool button_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool checkbox_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool toggleswitch_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool slider_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool progressbar_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);

// ---- Passive kinds ------------------------------------------------------------

// Kinds without properties refuse every name (after the bounds check).
bool bare_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value);
bool window_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                         const VXUI_PropertyValue* value);
bool hbox_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value);
bool vbox_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value);
bool scrollview_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                             const VXUI_PropertyValue* value);
bool panel_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* value);
bool card_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value);
// `text` (string), `font` (font type).
bool label_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* value);
// `image_path`, `src`, `path` (string without NUL bytes), `scale_mode`
// (string; unknown names accepted, mode kept), `opacity` (clamped to 0..1).
bool image_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* value);

std::string bare_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string window_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string hbox_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string vbox_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string scrollview_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string panel_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string spacer_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string card_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string label_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string image_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);

// Releases a scroll view's virtualised container, when it has one.
void scrollview_lifecycle_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index);

#define VXUI_KIND_GEOMETRY(kind)                                                                             \
    Geometry_Snapshot kind##_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,            \
                                     const VXUI_Theme* theme, Widget_Geometry_Context* ctx);                 \
    void kind##_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,          \
                      Geometry_Slot* slot, Widget_Geometry_Context* ctx)
VXUI_KIND_GEOMETRY(bare);
VXUI_KIND_GEOMETRY(window);
VXUI_KIND_GEOMETRY(hbox);
VXUI_KIND_GEOMETRY(vbox);
VXUI_KIND_GEOMETRY(scrollview);
VXUI_KIND_GEOMETRY(panel);
VXUI_KIND_GEOMETRY(spacer);
VXUI_KIND_GEOMETRY(card);
VXUI_KIND_GEOMETRY(label);
VXUI_KIND_GEOMETRY(image);
VXUI_KIND_GEOMETRY(button);
VXUI_KIND_GEOMETRY(checkbox);
VXUI_KIND_GEOMETRY(toggleswitch);
VXUI_KIND_GEOMETRY(slider);
VXUI_KIND_GEOMETRY(progressbar);
#undef VXUI_KIND_GEOMETRY

// Builders behind the declare and write procedures; each returns the decl it
// accumulated (empty in write mode). The theme may be nil: the current one.
#define VXUI_KIND_BUILDER(kind)                                                                              \
    Geometry_Decl kind##_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,  \
                                        Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds, \
                                        uint32_t mode)
VXUI_KIND_BUILDER(panel);
VXUI_KIND_BUILDER(card);
VXUI_KIND_BUILDER(label);
VXUI_KIND_BUILDER(button);
VXUI_KIND_BUILDER(checkbox);
VXUI_KIND_BUILDER(toggleswitch);
VXUI_KIND_BUILDER(slider);
VXUI_KIND_BUILDER(progressbar);
VXUI_KIND_BUILDER(combobox);
VXUI_KIND_BUILDER(radiobutton);
VXUI_KIND_BUILDER(textinput);
#undef VXUI_KIND_BUILDER

// ---- Simple controls ------------------------------------------------------------

bool button_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                         const VXUI_PropertyValue* value);
bool checkbox_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                           const VXUI_PropertyValue* value);
bool toggleswitch_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                               const VXUI_PropertyValue* value);
bool slider_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                         const VXUI_PropertyValue* value);
bool progressbar_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                              const VXUI_PropertyValue* value);

std::string button_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string checkbox_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string toggleswitch_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string slider_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string progressbar_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);

// Listener registration (state, handle index, user data = the state).
void button_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);
void checkbox_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);
void toggleswitch_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);
void slider_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);

// On when x is at or right of the middle; notifies only on a change.
void toggleswitch_set_from_position(VXUI_ToggleSwitch* toggle, float x, VXUI_State* state);
// Sets the value from a pointer position (ticks, clamping, vertical axis
// with the maximum on top) and notifies, also when the value is unchanged.
void slider_set_value_from_pointer(VXUI_Slider* slider, float x, float y, VXUI_State* state);

// ---- Shape helpers of composite controls ----------------------------------------

struct VXUI_Slider_Colors {
    VXUI_Color track, fill, handle, handle_top, handle_bottom, handle_border, handle_shadow, grip;
};

struct VXUI_Handle_Box {
    float x, y, w, h, radius;
};

void slider_write_handle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                         const VXUI_Slider_Style* style, const VXUI_Slider_Colors* colors, VXUI_Handle_Box box,
                         uint32_t mode);

struct VXUI_Menu_Size {
    float width, height, item_count;
};

VXUI_Menu_Size menu_measure(VXUI_WidgetPool* pool, const VXUI_Menu* menu);
