// Records of the built-in simple kinds: containers, label, image, scroll view
// and the simple controls. Each begins with the common head `parent`.
#pragma once

#include "vxui_texture_handle.h"
#include "vxui_widget_base.h"

using VXUI_ButtonClickHandler = void (*)(std::string_view button_id, void* userdata);
using VXUI_CheckboxChangeHandler = void (*)(std::string_view checkbox_id, bool is_checked, void* userdata);
using VXUI_RadioButtonChangeHandler = void (*)(std::string_view radiobutton_id, bool is_selected, void* userdata);
using VXUI_ToggleSwitchChangeHandler = void (*)(std::string_view toggleswitch_id, bool is_on, void* userdata);
using VXUI_SliderChangeHandler = void (*)(std::string_view slider_id, float value, void* userdata);
// A slider's own callback takes its user data before the value.
using VXUI_SliderRecordCallback = void (*)(std::string_view slider_id, void* userdata, float value);

struct VXUI_Bare { VXUI_WidgetBase parent; };
struct VXUI_Window { VXUI_WidgetBase parent; };
struct VXUI_HBox { VXUI_WidgetBase parent; };
struct VXUI_VBox { VXUI_WidgetBase parent; };
// Also the record of a Spacer (kind Spacer, stored among the panels).
struct VXUI_Panel { VXUI_WidgetBase parent; };
struct VXUI_Card { VXUI_WidgetBase parent; };

struct VXUI_Label {
    VXUI_WidgetBase parent;
    std::string_view text;
    VXUI_Font_Type font;
};

struct Virtualized_Container;  // owned by a scroll view when set; never created yet

struct VXUI_ScrollView {
    VXUI_WidgetBase parent;
    float scroll_offset_x, scroll_offset_y;
    Virtualized_Container* virtualized;
    bool virtualization_enabled;
};

enum class ImageScaleMode : int64_t { Fit = 0, Fill = 1, Stretch = 2, Center = 3, Tile = 4 };

struct VXUI_Image {
    VXUI_WidgetBase parent;
    std::string_view image_path;
    void* image_data;
    int64_t image_width, image_height;
    ImageScaleMode scale_mode;
    float aspect_ratio;
    VXUI_Color tint_color;
    float opacity;
    VXUI_Texture_Handle texture_id;
    bool is_loaded;
    std::string_view load_error;
};

struct VXUI_Button {
    VXUI_WidgetBase parent;
    std::string_view text;
    VXUI_Font_Type font;
    std::string_view menu_name;
    VXUI_ButtonClickHandler on_click;
    void* on_click_userdata;
};

struct VXUI_Checkbox {
    VXUI_WidgetBase parent;
    std::string_view text;
    bool is_checked;
    VXUI_Font_Type font;
    VXUI_CheckboxChangeHandler on_change;
    void* on_change_userdata;
};

struct VXUI_ToggleSwitch {
    VXUI_WidgetBase parent;
    bool is_on;
    bool is_dragging;
    VXUI_ToggleSwitchChangeHandler on_change;
    void* on_change_userdata;
};

struct VXUI_Slider {
    VXUI_WidgetBase parent;
    float value, minimum, maximum, tick_interval;
    bool is_vertical;
    bool is_dragging;
    VXUI_Font_Type font;
    VXUI_SliderRecordCallback on_change;
    void* on_change_userdata;
};

struct VXUI_ProgressBar {
    VXUI_WidgetBase parent;
    float value;  // 0..1
    std::string_view text;
    VXUI_Font_Type font;
    VXUI_Color fill_color;
};
