// Themes: the four built-in looks, the current theme that every widget reads,
// the density variants, chart palettes, colour helpers and per-kind lookups.
//
// Sections:
//   records      palette, metrics, common style, kind styles, theme
//   colours      hex literals, pale tints, chart palettes
//   built-ins    the four global theme records and the start-up initialiser
//   current      selection by name, density variant, building the current theme
//   lookups      per-kind style, padding, border widths, margin
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <string_view>

// ============================================================================
// records
// ============================================================================

// Palette order is significant: the colour remap picks the first equal entry.
struct VXUI_Color_Palette {
    VXUI_Color bg, bg_subtle, bg_muted;
    VXUI_Color fg, fg_subtle, fg_muted;
    VXUI_Color accent, success, warning, danger;
    VXUI_Color border;
    VXUI_Color neutral_0, neutral_50, neutral_100, neutral_200, neutral_300, neutral_400,
        neutral_500, neutral_600, neutral_700, neutral_800, neutral_900;
};

inline constexpr int VXUI_PALETTE_COLOR_COUNT = 22;

// Lengths are UI units; the renderer applies the zoom, never the theme.
// The int16_t standard sizes are whole units (multiples of 4 under the
// Compact and Comfortable variants).
struct VXUI_Theme_Metrics {
    float font_size_h1 = 0, font_size_h2 = 0, font_size_h3 = 0, font_size_h4 = 0, font_size_h5 = 0,
          font_size_h6 = 0, font_size_section = 0, font_size_body = 0, font_size_code = 0;
    float code_line_height_scale = 0, body_line_height_scale = 0;
    float radius_none = 0, radius_small = 0, radius_medium = 0, radius_large = 0;
    float stroke_width_light = 0, stroke_width_regular = 0, stroke_width_heavy = 0;

    int16_t height_button = 0, height_text_input = 0, height_combo_box = 0, height_checkbox = 0,
            height_radio_button = 0, height_progress_bar = 0, height_slider = 0,
            height_toggle_switch = 0, height_rotary_dial = 0, height_label_base = 0;
    int16_t width_text_input = 0, width_text_area = 0, width_combo_box = 0, width_slider = 0,
            width_toggle_switch = 0, width_rotary_dial = 0, width_progress_bar = 0,
            width_scroll_view = 0, width_tab_view = 0, width_grid = 0, width_treemap = 0,
            width_jagged_tree_view = 0, width_image = 0;
    int16_t height_text_area = 0, height_scroll_view = 0, height_tab_view = 0, height_grid = 0,
            height_treemap = 0, height_jagged_tree_view = 0, height_image = 0;
    int16_t default_widget_width = 0, default_widget_height = 0;

    float grid_row_height = 0;
    float grid_header_padding_v = 0, grid_header_padding_h = 0;
    float grid_default_column_width = 0;
    float grid_cell_padding_h = 0, grid_cell_padding_v = 0;
    float button_padding_h = 0;
    float label_padding_h = 0, label_padding_v = 0;
    float check_box_size = 0, check_gap = 0, check_padding_r = 0;
    float radio_circle_size = 0, radio_gap = 0, radio_padding_r = 0;
    float text_input_padding_h = 0, text_input_padding_v = 0;
    float text_cursor_gap = 0, text_cursor_width = 0;
    float default_spacing = 0, default_margin = 0, default_padding = 0;
};

// A uniform value (border_width, padding, margin) above 0 stands for all
// four sides; otherwise the per-side values apply.
struct VXUI_Widget_Style {
    VXUI_Color bg_color;
    VXUI_Color bg_gradient_top, bg_gradient_bottom;
    VXUI_Color fg_color;
    VXUI_Color border_color;
    float border_top_width = 0, border_right_width = 0, border_bottom_width = 0,
          border_left_width = 0;
    float border_radius = 0;
    VXUI_Color shadow_color;
    float shadow_offset_x = 0, shadow_offset_y = 0;
    float shadow_spread = 0;
    float padding_top = 0, padding_right = 0, padding_bottom = 0, padding_left = 0;
    float margin_top = 0, margin_right = 0, margin_bottom = 0, margin_left = 0;
    float border_width = 0;
    float padding = 0;
    float margin = 0;
    float spacing = 0;
};

struct VXUI_Button_Style {
    VXUI_Widget_Style base;
    VXUI_Color hover_bg, active_bg;
    float min_width = 0, min_height = 0;
};

struct VXUI_Check_Style {
    VXUI_Widget_Style base;
    VXUI_Color check_color, checked_bg;
};

struct VXUI_Toggle_Style {
    VXUI_Widget_Style base;
    VXUI_Color track_on_top, track_on_bottom, track_on_border;
    VXUI_Color knob_off_top, knob_off_bottom;
    VXUI_Color knob_on_top, knob_on_bottom;
    VXUI_Color knob_border, knob_shadow;
    float knob_shadow_offset = 0, track_radius = 0, knob_radius = 0, knob_size = 0, knob_inset = 0;
};

struct VXUI_Slider_Style {
    VXUI_Widget_Style base;
    VXUI_Color track_color, fill_color, handle_color;
    float track_height = 0, track_radius = 0, handle_size = 0, handle_radius = 0,
          handle_thickness = 0, handle_length_vertical = 0, handle_length_horizontal = 0;
    VXUI_Color handle_top, handle_bottom, handle_border;
    float handle_border_width = 0;
    VXUI_Color handle_shadow;
    float handle_shadow_offset = 0;
    VXUI_Color handle_grip_color;
    float handle_grip_thickness = 0, handle_grip_gap = 0, handle_grip_length_ratio = 0;
};

struct VXUI_TextInput_Style {
    VXUI_Widget_Style base;
    VXUI_Color placeholder_color, selection_color, cursor_color;
    float min_height = 0;
};

struct VXUI_Grid_Style {
    VXUI_Widget_Style base;
    VXUI_Color header_bg, header_fg, row_alt_bg, selection_bg, selection_fg, grid_line_color;
};

struct VXUI_Diff_Style {
    VXUI_Widget_Style base;
    VXUI_Color addition_bg, addition_fg, deletion_bg, deletion_fg, context_fg, selection_bg,
        hover_bg, line_number_fg, gutter_bg, hunk_header_bg, hunk_header_fg, word_addition_bg,
        word_deletion_bg;
};

struct VXUI_ProgressBar_Style {
    VXUI_Widget_Style base;
    VXUI_Color fill_color;
    float min_height = 0;
};

struct VXUI_ScrollView_Style {
    VXUI_Widget_Style base;
    float scrollbar_width = 0;
    VXUI_Color scrollbar_color, scrollbar_hover;
};

// A plain value: copied whole, owns nothing; `name` points at constant text.
struct VXUI_Theme {
    std::string_view name;
    VXUI_Color_Palette palette;
    VXUI_Theme_Metrics metrics;
    VXUI_Widget_Style window;          // Window, Bare
    VXUI_Widget_Style panel;           // Panel, Spacer and kinds without a slot of their own
    VXUI_Widget_Style card;
    VXUI_Widget_Style hbox;
    VXUI_Widget_Style vbox;
    VXUI_ScrollView_Style scrollview;
    VXUI_Widget_Style tabview;
    VXUI_Button_Style button;
    VXUI_Button_Style button_primary;  // class "btn-primary"
    VXUI_Button_Style button_ghost;    // class "btn-ghost"
    VXUI_Check_Style checkbox;
    VXUI_Check_Style radiobutton;
    VXUI_Toggle_Style toggleswitch;
    VXUI_Slider_Style slider;
    VXUI_Button_Style combobox;
    VXUI_Widget_Style label;
    VXUI_TextInput_Style textinput;
    VXUI_TextInput_Style textarea;
    VXUI_Grid_Style grid;
    VXUI_Diff_Style diff;              // Diff, DiffSplit
    VXUI_Widget_Style treemap;
    VXUI_Widget_Style jaggedtreeview;
    VXUI_Widget_Style flamegraph;
    VXUI_ProgressBar_Style progressbar;
    VXUI_Widget_Style image;
    VXUI_Widget_Style menu;
    VXUI_Widget_Style menuitem;
};

// ============================================================================
// colours
// ============================================================================

// 0xRRGGBB to an opaque colour; the top byte of the literal is ignored.
VXUI_Color color_from_hex(uint32_t rgb);

// Keeps a tenth of each channel's distance from white; always opaque.
VXUI_Color color_tint_10(VXUI_Color c);

inline constexpr int VXUI_CHART_COLOR_COUNT = 12;

// colors[k] is what the markup reference "chart_<k+1>" resolves to.
struct VXUI_Chart_Palette {
    VXUI_Color colors[VXUI_CHART_COLOR_COUNT];
};

// The theme named exactly "swiss" gets its own set, every other name the standard one.
VXUI_Chart_Palette palette_from_name(const VXUI_Theme* theme);

// ============================================================================
// built-ins
// ============================================================================

// Written once by builtin_themes_init, read-only afterwards.
extern VXUI_Theme theme_swiss;
extern VXUI_Theme theme_flexoki_light;
extern VXUI_Theme theme_gruvbox_light;
extern VXUI_Theme theme_gruvbox_dark;

// The names -list-themes prints, in its order.
inline constexpr std::string_view VXUI_THEME_LIST[] = {"flexoki-light", "gruvbox-dark",
                                                       "gruvbox-light", "swiss"};

// The start-up initialiser of global defaults. It runs by itself before main
// in every program that links vx_theme (a constructor in the library, kept by
// a forced undefined symbol on the link line), assembles the four built-in
// themes and then runs the registered start-up steps. Calling it again does
// nothing.
extern "C" void builtin_themes_init(void);

// Start-up steps of other libraries (the widget registry and the widget
// creator table) that must run once before main, after the themes exist.
// Steps run in the order added. A step added after the initialiser has run
// (for example from another library's static initialiser) runs at once.
// Returns false, and runs nothing, when the step table is full.
using VXUI_Startup_Step = void (*)(void);
bool builtin_themes_add_startup_step(VXUI_Startup_Step step);

// ============================================================================
// current
// ============================================================================

enum class VXUI_Theme_Variant : int64_t { Regular = 0, Compact = 1, Comfortable = 2 };

const char* theme_variant_name(VXUI_Theme_Variant variant);

// "regular"; "compact" or "dense"; "comfortable" or "cozy"; ASCII letters
// compared without case. Anything else: false and Regular.
bool parse_theme_variant(std::string_view text, VXUI_Theme_Variant* out_variant);

// The built-in record a name selects: exact byte comparison, with the
// aliases "flexoki" and "gruvbox"; any other name selects "swiss".
const VXUI_Theme* theme_builtin_by_name(std::string_view name);

// The current theme; built from "swiss" on first use when nothing chose one.
const VXUI_Theme* theme_get_current();
void theme_set_variant(VXUI_Theme_Variant variant);
// An empty name changes nothing.
void theme_set_by_name(std::string_view name);

// A copy of base adjusted for the variant; nil base gives an all-zero theme.
VXUI_Theme theme_build_current(const VXUI_Theme* base, VXUI_Theme_Variant variant);

VXUI_Color theme_palette_remap_color(VXUI_Color color, const VXUI_Color_Palette* from,
                                     const VXUI_Color_Palette* to);
VXUI_Widget_Style theme_palette_remap_style(const VXUI_Widget_Style* style,
                                            const VXUI_Color_Palette* from,
                                            const VXUI_Color_Palette* to);

// ============================================================================
// lookups
// ============================================================================

struct VXUI_Sides {
    float top = 0, right = 0, bottom = 0, left = 0;
};

// The slot's common style in the current theme (a kind style's `base`).
// Kinds without a slot of their own, and values above the last kind, get `panel`.
const VXUI_Widget_Style* theme_layout_style_for_kind(VXUI_WidgetKind kind);
VXUI_Sides theme_padding_for_kind(VXUI_WidgetKind kind);
VXUI_Sides theme_border_widths_for_kind(VXUI_WidgetKind kind);
VXUI_Sides theme_margin_for_kind(VXUI_WidgetKind kind);
// The name the widget kinds use for the border-width lookup.
inline VXUI_Sides theme_style_for_kind(VXUI_WidgetKind kind) { return theme_border_widths_for_kind(kind); }

// The folding rules on their own, for styles that do not come from a kind.
VXUI_Sides theme_style_padding(const VXUI_Widget_Style* style);
VXUI_Sides theme_style_border_widths(const VXUI_Widget_Style* style);
VXUI_Sides theme_style_margin(const VXUI_Widget_Style* style);
