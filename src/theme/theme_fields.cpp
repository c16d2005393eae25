// Every theme field by name and byte offset; keep in step with the records
// in vxui_theme.h.
#include "theme_fields.h"

#include <type_traits>

// Describes the theme records as constant tables of name, type and byte offset, so that code can
// walk fields without naming each member in turn. A reader adds a slot's offset to the theme
// address to reach a style record, then adds a field offset from the common list or from the
// slot's own list. Palette and metric offsets count from the start of their own records instead.
// The size asserts tie the tables to the records at compile time, and the accessors at the end
// hand out pointers into them. offsetof is only guaranteed for standard-layout types, and checking
// the theme also covers the records it holds as members.
static_assert(std::is_standard_layout_v<VXUI_Theme>, "field offsets need a standard-layout theme");

namespace {

// Offsets here count from the start of the palette, not the theme, so a reader must pass the
// address of the palette itself to theme_field_address. A new colour in the record needs a row
// here, or the size assert further down stops the build.
constexpr Theme_Field palette_fields[] = {
    {"bg", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, bg)},
    {"bg_subtle", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, bg_subtle)},
    {"bg_muted", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, bg_muted)},
    {"fg", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, fg)},
    {"fg_subtle", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, fg_subtle)},
    {"fg_muted", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, fg_muted)},
    {"accent", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, accent)},
    {"success", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, success)},
    {"warning", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, warning)},
    {"danger", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, danger)},
    {"border", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, border)},
    {"neutral_0", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_0)},
    {"neutral_50", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_50)},
    {"neutral_100", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_100)},
    {"neutral_200", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_200)},
    {"neutral_300", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_300)},
    {"neutral_400", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_400)},
    {"neutral_500", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_500)},
    {"neutral_600", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_600)},
    {"neutral_700", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_700)},
    {"neutral_800", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_800)},
    {"neutral_900", Theme_Field_Type::Color, offsetof(VXUI_Color_Palette, neutral_900)},
};

// The type column decides both how many bytes a reader takes and how many bytes_of counts, so it
// must match the member's declared type. The table holds 18 floats, then 32 int16_t values, then
// 22 more floats, 72 rows in all. Changing a metric from int16_t to float means changing its type
// here as well; the size assert catches a row left behind.
constexpr Theme_Field metric_fields[] = {
    {"font_size_h1", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h1)},
    {"font_size_h2", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h2)},
    {"font_size_h3", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h3)},
    {"font_size_h4", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h4)},
    {"font_size_h5", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h5)},
    {"font_size_h6", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_h6)},
    {"font_size_section", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_section)},
    {"font_size_body", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_body)},
    {"font_size_code", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, font_size_code)},
    {"code_line_height_scale", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, code_line_height_scale)},
    {"body_line_height_scale", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, body_line_height_scale)},
    {"radius_none", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radius_none)},
    {"radius_small", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radius_small)},
    {"radius_medium", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radius_medium)},
    {"radius_large", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radius_large)},
    {"stroke_width_light", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, stroke_width_light)},
    {"stroke_width_regular", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, stroke_width_regular)},
    {"stroke_width_heavy", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, stroke_width_heavy)},
    {"height_button", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_button)},
    {"height_text_input", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_text_input)},
    {"height_combo_box", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_combo_box)},
    {"height_checkbox", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_checkbox)},
    {"height_radio_button", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_radio_button)},
    {"height_progress_bar", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_progress_bar)},
    {"height_slider", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_slider)},
    {"height_toggle_switch", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_toggle_switch)},
    {"height_rotary_dial", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_rotary_dial)},
    {"height_label_base", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_label_base)},
    {"width_text_input", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_text_input)},
    {"width_text_area", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_text_area)},
    {"width_combo_box", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_combo_box)},
    {"width_slider", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_slider)},
    {"width_toggle_switch", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_toggle_switch)},
    {"width_rotary_dial", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_rotary_dial)},
    {"width_progress_bar", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_progress_bar)},
    {"width_scroll_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_scroll_view)},
    {"width_tab_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_tab_view)},
    {"width_grid", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_grid)},
    {"width_treemap", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_treemap)},
    {"width_jagged_tree_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_jagged_tree_view)},
    {"width_image", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, width_image)},
    {"height_text_area", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_text_area)},
    {"height_scroll_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_scroll_view)},
    {"height_tab_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_tab_view)},
    {"height_grid", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_grid)},
    {"height_treemap", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_treemap)},
    {"height_jagged_tree_view", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_jagged_tree_view)},
    {"height_image", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, height_image)},
    {"default_widget_width", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, default_widget_width)},
    {"default_widget_height", Theme_Field_Type::I16, offsetof(VXUI_Theme_Metrics, default_widget_height)},
    {"grid_row_height", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_row_height)},
    {"grid_header_padding_v", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_header_padding_v)},
    {"grid_header_padding_h", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_header_padding_h)},
    {"grid_default_column_width", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_default_column_width)},
    {"grid_cell_padding_h", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_cell_padding_h)},
    {"grid_cell_padding_v", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, grid_cell_padding_v)},
    {"button_padding_h", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, button_padding_h)},
    {"label_padding_h", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, label_padding_h)},
    {"label_padding_v", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, label_padding_v)},
    {"check_box_size", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, check_box_size)},
    {"check_gap", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, check_gap)},
    {"check_padding_r", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, check_padding_r)},
    {"radio_circle_size", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radio_circle_size)},
    {"radio_gap", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radio_gap)},
    {"radio_padding_r", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, radio_padding_r)},
    {"text_input_padding_h", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, text_input_padding_h)},
    {"text_input_padding_v", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, text_input_padding_v)},
    {"text_cursor_gap", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, text_cursor_gap)},
    {"text_cursor_width", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, text_cursor_width)},
    {"default_spacing", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, default_spacing)},
    {"default_margin", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, default_margin)},
    {"default_padding", Theme_Field_Type::F32, offsetof(VXUI_Theme_Metrics, default_padding)},
};

// The style fields every slot has, whatever its kind. The last rows include border_width, padding
// and margin, the uniform values that theme_lookup.cpp prefers over the four sides when they are
// above 0. The table gives the stored values and does not resolve them: a style with padding 8 and
// padding_left 2 reads back as both numbers, although the lookup returns 8 for the left side.
constexpr Theme_Field common_fields[] = {
    {"bg_color", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, bg_color)},
    {"bg_gradient_top", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, bg_gradient_top)},
    {"bg_gradient_bottom", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, bg_gradient_bottom)},
    {"fg_color", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, fg_color)},
    {"border_color", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, border_color)},
    {"border_top_width", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_top_width)},
    {"border_right_width", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_right_width)},
    {"border_bottom_width", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_bottom_width)},
    {"border_left_width", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_left_width)},
    {"border_radius", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_radius)},
    {"shadow_color", Theme_Field_Type::Color, offsetof(VXUI_Widget_Style, shadow_color)},
    {"shadow_offset_x", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, shadow_offset_x)},
    {"shadow_offset_y", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, shadow_offset_y)},
    {"shadow_spread", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, shadow_spread)},
    {"padding_top", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, padding_top)},
    {"padding_right", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, padding_right)},
    {"padding_bottom", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, padding_bottom)},
    {"padding_left", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, padding_left)},
    {"margin_top", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, margin_top)},
    {"margin_right", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, margin_right)},
    {"margin_bottom", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, margin_bottom)},
    {"margin_left", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, margin_left)},
    {"border_width", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, border_width)},
    {"padding", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, padding)},
    {"margin", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, margin)},
    {"spacing", Theme_Field_Type::F32, offsetof(VXUI_Widget_Style, spacing)},
};

// Only the fields that follow the common part are listed, yet their offsets count from the start
// of VXUI_Button_Style, so they already include the common part. A reader adds them to the slot
// address as they are; adding sizeof(VXUI_Widget_Style) again would land past the field.
constexpr Theme_Field button_style_fields[] = {
    {"hover_bg", Theme_Field_Type::Color, offsetof(VXUI_Button_Style, hover_bg)},
    {"active_bg", Theme_Field_Type::Color, offsetof(VXUI_Button_Style, active_bg)},
    {"min_width", Theme_Field_Type::F32, offsetof(VXUI_Button_Style, min_width)},
    {"min_height", Theme_Field_Type::F32, offsetof(VXUI_Button_Style, min_height)},
};

// One table serves both the checkbox and the radiobutton slot, so a field added to
// VXUI_Check_Style needs a single row here and then shows up under both.
constexpr Theme_Field check_style_fields[] = {
    {"check_color", Theme_Field_Type::Color, offsetof(VXUI_Check_Style, check_color)},
    {"checked_bg", Theme_Field_Type::Color, offsetof(VXUI_Check_Style, checked_bg)},
};

// Fourteen rows, nine colours and five floats. The track_on and knob colours sit here, while the
// base gradient and border colours of the same slot come from common_fields, so a full picture of
// a toggle needs both lists.
constexpr Theme_Field toggle_style_fields[] = {
    {"track_on_top", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, track_on_top)},
    {"track_on_bottom", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, track_on_bottom)},
    {"track_on_border", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, track_on_border)},
    {"knob_off_top", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_off_top)},
    {"knob_off_bottom", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_off_bottom)},
    {"knob_on_top", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_on_top)},
    {"knob_on_bottom", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_on_bottom)},
    {"knob_border", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_border)},
    {"knob_shadow", Theme_Field_Type::Color, offsetof(VXUI_Toggle_Style, knob_shadow)},
    {"knob_shadow_offset", Theme_Field_Type::F32, offsetof(VXUI_Toggle_Style, knob_shadow_offset)},
    {"track_radius", Theme_Field_Type::F32, offsetof(VXUI_Toggle_Style, track_radius)},
    {"knob_radius", Theme_Field_Type::F32, offsetof(VXUI_Toggle_Style, knob_radius)},
    {"knob_size", Theme_Field_Type::F32, offsetof(VXUI_Toggle_Style, knob_size)},
    {"knob_inset", Theme_Field_Type::F32, offsetof(VXUI_Toggle_Style, knob_inset)},
};

// Colours and floats alternate in this record, so each row's type needs a look of its own when
// rows are added or moved. The count is 8 colours and 12 floats. A wrong type makes a reader
// interpret the bytes wrongly, even where the two types have the same size and the byte total
// still matches.
constexpr Theme_Field slider_style_fields[] = {
    {"track_color", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, track_color)},
    {"fill_color", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, fill_color)},
    {"handle_color", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_color)},
    {"track_height", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, track_height)},
    {"track_radius", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, track_radius)},
    {"handle_size", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_size)},
    {"handle_radius", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_radius)},
    {"handle_thickness", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_thickness)},
    {"handle_length_vertical", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_length_vertical)},
    {"handle_length_horizontal", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_length_horizontal)},
    {"handle_top", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_top)},
    {"handle_bottom", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_bottom)},
    {"handle_border", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_border)},
    {"handle_border_width", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_border_width)},
    {"handle_shadow", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_shadow)},
    {"handle_shadow_offset", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_shadow_offset)},
    {"handle_grip_color", Theme_Field_Type::Color, offsetof(VXUI_Slider_Style, handle_grip_color)},
    {"handle_grip_thickness", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_grip_thickness)},
    {"handle_grip_gap", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_grip_gap)},
    {"handle_grip_length_ratio", Theme_Field_Type::F32, offsetof(VXUI_Slider_Style, handle_grip_length_ratio)},
};

// Shared by the textinput and textarea slots. The name min_height also occurs in the button and
// progress bar tables, so a field name identifies a field only together with its slot.
constexpr Theme_Field textinput_style_fields[] = {
    {"placeholder_color", Theme_Field_Type::Color, offsetof(VXUI_TextInput_Style, placeholder_color)},
    {"selection_color", Theme_Field_Type::Color, offsetof(VXUI_TextInput_Style, selection_color)},
    {"cursor_color", Theme_Field_Type::Color, offsetof(VXUI_TextInput_Style, cursor_color)},
    {"min_height", Theme_Field_Type::F32, offsetof(VXUI_TextInput_Style, min_height)},
};

// Six colours and no sizes: row heights and cell paddings for grids are metrics and stand in
// metric_fields.
constexpr Theme_Field grid_style_fields[] = {
    {"header_bg", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, header_bg)},
    {"header_fg", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, header_fg)},
    {"row_alt_bg", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, row_alt_bg)},
    {"selection_bg", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, selection_bg)},
    {"selection_fg", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, selection_fg)},
    {"grid_line_color", Theme_Field_Type::Color, offsetof(VXUI_Grid_Style, grid_line_color)},
};

// Thirteen colours, so the expected extra size is 13 times sizeof(VXUI_Color). selection_bg and
// hover_bg repeat names used by other kinds, which is harmless because each list is read under its
// own slot name.
constexpr Theme_Field diff_style_fields[] = {
    {"addition_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, addition_bg)},
    {"addition_fg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, addition_fg)},
    {"deletion_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, deletion_bg)},
    {"deletion_fg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, deletion_fg)},
    {"context_fg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, context_fg)},
    {"selection_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, selection_bg)},
    {"hover_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, hover_bg)},
    {"line_number_fg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, line_number_fg)},
    {"gutter_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, gutter_bg)},
    {"hunk_header_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, hunk_header_bg)},
    {"hunk_header_fg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, hunk_header_fg)},
    {"word_addition_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, word_addition_bg)},
    {"word_deletion_bg", Theme_Field_Type::Color, offsetof(VXUI_Diff_Style, word_deletion_bg)},
};

// The filled part has its own colour here; the colour behind it is the common bg_color, reached
// through common_fields.
constexpr Theme_Field progressbar_style_fields[] = {
    {"fill_color", Theme_Field_Type::Color, offsetof(VXUI_ProgressBar_Style, fill_color)},
    {"min_height", Theme_Field_Type::F32, offsetof(VXUI_ProgressBar_Style, min_height)},
};

// Starts with a float where the other kind tables start with a colour, because rows follow the
// order of the record.
constexpr Theme_Field scrollview_style_fields[] = {
    {"scrollbar_width", Theme_Field_Type::F32, offsetof(VXUI_ScrollView_Style, scrollbar_width)},
    {"scrollbar_color", Theme_Field_Type::Color, offsetof(VXUI_ScrollView_Style, scrollbar_color)},
    {"scrollbar_hover", Theme_Field_Type::Color, offsetof(VXUI_ScrollView_Style, scrollbar_hover)},
};

// Taking the array by reference lets the compiler deduce N, so a row count is never typed by hand
// and cannot drift from its table. A plain pointer parameter would have lost the length. Being
// constexpr, it can also be used in the initialiser of slots.
template <size_t N>
constexpr Theme_Field_List list_of(const Theme_Field (&a)[N]) {
    // The list borrows the array and copies no rows. That is sound for the tables above because
    // they have static storage and outlive every caller. For button_style_fields the result is its
    // address and 4.
    return {a, int(N)};
}

// One row per style slot, 27 in all, of which 13 are plain VXUI_Widget_Style slots with an empty
// list. Loops over kind_fields must go by count, since fields is null in those rows. Slots of the
// same record type share a list: combobox uses the button fields, as do the three button slots.
// The list must match the type of the member named by the offset, because its offsets are applied
// to that member's address. The size asserts cover the records but not this pairing, nor whether a
// new slot of VXUI_Theme has a row.
constexpr Theme_Slot slots[] = {
    {"window", offsetof(VXUI_Theme, window), {nullptr, 0}},
    {"panel", offsetof(VXUI_Theme, panel), {nullptr, 0}},
    {"card", offsetof(VXUI_Theme, card), {nullptr, 0}},
    {"hbox", offsetof(VXUI_Theme, hbox), {nullptr, 0}},
    {"vbox", offsetof(VXUI_Theme, vbox), {nullptr, 0}},
    {"scrollview", offsetof(VXUI_Theme, scrollview), list_of(scrollview_style_fields)},
    {"tabview", offsetof(VXUI_Theme, tabview), {nullptr, 0}},
    {"button", offsetof(VXUI_Theme, button), list_of(button_style_fields)},
    {"button_primary", offsetof(VXUI_Theme, button_primary), list_of(button_style_fields)},
    {"button_ghost", offsetof(VXUI_Theme, button_ghost), list_of(button_style_fields)},
    {"checkbox", offsetof(VXUI_Theme, checkbox), list_of(check_style_fields)},
    {"radiobutton", offsetof(VXUI_Theme, radiobutton), list_of(check_style_fields)},
    {"toggleswitch", offsetof(VXUI_Theme, toggleswitch), list_of(toggle_style_fields)},
    {"slider", offsetof(VXUI_Theme, slider), list_of(slider_style_fields)},
    {"combobox", offsetof(VXUI_Theme, combobox), list_of(button_style_fields)},
    {"label", offsetof(VXUI_Theme, label), {nullptr, 0}},
    {"textinput", offsetof(VXUI_Theme, textinput), list_of(textinput_style_fields)},
    {"textarea", offsetof(VXUI_Theme, textarea), list_of(textinput_style_fields)},
    {"grid", offsetof(VXUI_Theme, grid), list_of(grid_style_fields)},
    {"diff", offsetof(VXUI_Theme, diff), list_of(diff_style_fields)},
    {"treemap", offsetof(VXUI_Theme, treemap), {nullptr, 0}},
    {"jaggedtreeview", offsetof(VXUI_Theme, jaggedtreeview), {nullptr, 0}},
    {"flamegraph", offsetof(VXUI_Theme, flamegraph), {nullptr, 0}},
    {"progressbar", offsetof(VXUI_Theme, progressbar), list_of(progressbar_style_fields)},
    {"image", offsetof(VXUI_Theme, image), {nullptr, 0}},
    {"menu", offsetof(VXUI_Theme, menu), {nullptr, 0}},
    {"menuitem", offsetof(VXUI_Theme, menuitem), {nullptr, 0}},
};

// A field added to a record but not to its table would vanish from every
// dump; the byte counts catch that at compile time.
constexpr size_t field_size(Theme_Field_Type t) {
    // The last branch takes whatever is neither Color nor F32. A new Theme_Field_Type therefore
    // needs its own branch here, or its fields would be counted as int16_t and the totals below
    // would be wrong.
    return t == Theme_Field_Type::Color ? sizeof(VXUI_Color)
           : t == Theme_Field_Type::F32 ? sizeof(float)
                                        : sizeof(int16_t);
}
// Adds up the sizes a table claims, for comparison with sizeof of the record. It sees types only,
// so neither row order, names nor offsets affect the result. For button_style_fields it gives two
// colours plus two floats.
template <size_t N>
constexpr size_t bytes_of(const Theme_Field (&a)[N]) {
    size_t total = 0;
    for (const Theme_Field& f : a) total += field_size(f.type);
    return total;
}
// Equality holds only while the record has no padding, since sizeof counts padding and the table
// does not. Here that means exactly 22 colours. A failure points to a missing or extra row, a
// wrong type, or a gap in the record.
static_assert(sizeof(VXUI_Color_Palette) == bytes_of(palette_fields));
// The 32 int16_t metrics sit between floats, and their even number keeps the next float aligned.
// With 4-byte floats the sum is 72 + 64 + 88 = 224. A 33rd int16_t there would force two bytes of
// padding, making the record 228 bytes against a count of 226, so the build would stop even with
// its row in place. Add such metrics in pairs.
static_assert(sizeof(VXUI_Theme_Metrics) == bytes_of(metric_fields));
// This check comes before those of the kind records because they use sizeof(VXUI_Widget_Style) as
// the size of their common part. If a common field is forgotten, this is the assert that fails,
// while theirs can still hold.
static_assert(sizeof(VXUI_Widget_Style) == bytes_of(common_fields));
// A kind record must be its common part plus the fields in its own table, with nothing between or
// after. The same form repeats for the other kinds, so a new kind record needs a table and an
// assert like this one.
static_assert(sizeof(VXUI_Button_Style) == sizeof(VXUI_Widget_Style) + bytes_of(button_style_fields));
static_assert(sizeof(VXUI_Check_Style) == sizeof(VXUI_Widget_Style) + bytes_of(check_style_fields));
static_assert(sizeof(VXUI_Toggle_Style) == sizeof(VXUI_Widget_Style) + bytes_of(toggle_style_fields));
// The sum on the right is 8 colours and 12 floats on top of the common part.
static_assert(sizeof(VXUI_Slider_Style) == sizeof(VXUI_Widget_Style) + bytes_of(slider_style_fields));
static_assert(sizeof(VXUI_TextInput_Style) ==
              sizeof(VXUI_Widget_Style) + bytes_of(textinput_style_fields));
static_assert(sizeof(VXUI_Grid_Style) == sizeof(VXUI_Widget_Style) + bytes_of(grid_style_fields));
static_assert(sizeof(VXUI_Diff_Style) == sizeof(VXUI_Widget_Style) + bytes_of(diff_style_fields));
static_assert(sizeof(VXUI_ProgressBar_Style) ==
              sizeof(VXUI_Widget_Style) + bytes_of(progressbar_style_fields));
// The field order does not matter to the sum, so a float before the two colours is counted like
// any other mix.
static_assert(sizeof(VXUI_ScrollView_Style) ==
              sizeof(VXUI_Widget_Style) + bytes_of(scrollview_style_fields));

}  // namespace

// Returned by value, but the rows stay in the static table, so a caller may keep the list and must
// not free it.
Theme_Field_List theme_palette_fields() { return list_of(palette_fields); }
// Offsets are relative to a VXUI_Theme_Metrics record. Readers have to branch on the type of each
// row, as this list mixes F32 and I16.
Theme_Field_List theme_metric_fields() { return list_of(metric_fields); }
// Applies to every slot: add the slot offset to the theme address, then one of these offsets. The
// slot's kind_fields go on from the same base address.
Theme_Field_List theme_common_style_fields() { return list_of(common_fields); }

// The rows come in the order of the table above, and the pointer stays valid for the whole run. A
// caller that wants to loop needs the count, because no end marker follows the last row.
const Theme_Slot* theme_slots(int* count) {
    // A null count is allowed and skips the write. The number comes from the array itself, so it
    // follows when a slot is added.
    if (count) *count = int(sizeof(slots) / sizeof(slots[0]));
    return slots;
}
