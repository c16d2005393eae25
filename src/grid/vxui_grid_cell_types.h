// What one grid cell draws (a Cell_Content of one of ten kinds), the
// per-frame store for formatted cell strings, and the formatter that turns a
// model's raw value into display text.
#pragma once

#include "grid_style_interface.h"
#include "vxui_widget_base.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

// ---- Content records -------------------------------------------------------

enum class Number_Format : int64_t { Integer = 0, Decimal = 1, Currency = 2, Percent = 3 };
enum class Flash_Direction : int64_t { None = 0, Up = 1, Down = 2, Change = 3 };
enum class Composite_Layout : int64_t { Horizontal = 0, Vertical = 1 };
enum class Tree_Row_Type : int64_t { Data = 0, Summary = 1 };
enum class Embedded_Widget_Kind : int64_t { None = 0, Widget_Reference, Text_Input, Button, Button_Group };
enum class Button_Style_Type : int64_t { Primary = 0, Secondary, Danger, Ghost };

struct Flash_State {
    bool active = false;
    float start_time_ms = 0;
    float duration_ms = 0;
    Flash_Direction direction = Flash_Direction::None;
};

struct Custom_Hit_Result {
    bool hit = false;
    int64_t region_id = 0;
    VXUI_Cursor_Type cursor = VXUI_Cursor_Type::Arrow;
};

struct Text_Input_Config {
    std::string_view initial_value;
    std::string_view placeholder;
    void (*on_commit)(std::string_view text, void* userdata) = nullptr;
    void* userdata = nullptr;
};

struct Button_Config {
    std::string_view label;
    void (*on_click)(void* userdata) = nullptr;
    void* userdata = nullptr;
    Button_Style_Type style = Button_Style_Type::Primary;
};

struct Widget_Descriptor {
    Embedded_Widget_Kind kind = Embedded_Widget_Kind::None;
    VXUI_WidgetKind widget_kind = VXUI_WidgetKind::Button;
    VXUI_UIIndex widget_index = -1;
    Text_Input_Config text_input_config;
    Button_Config button_config;
    std::span<const Button_Config> button_group;
};

struct Custom_Render_Context;  // filled by the cell drawing for each render call

using Custom_Render_Proc = void (*)(Custom_Render_Context* ctx, int64_t row, int64_t column, void* userdata);
using Custom_Height_Proc = float (*)(int64_t row, int64_t column, void* userdata, float column_width);
using Custom_Hit_Test_Proc = Custom_Hit_Result (*)(int64_t row, int64_t column, void* userdata, float x, float y,
                                                   VXUI_Rect cell);
using Custom_Click_Proc = void (*)(int64_t row, int64_t column, int64_t region_id, void* userdata);
using Widget_Factory_Proc = Widget_Descriptor (*)(int64_t row, int64_t column, void* userdata, VXUI_Rect cell);

struct Custom_Content {
    Custom_Render_Proc render = nullptr;
    Custom_Height_Proc get_height = nullptr;
    Custom_Hit_Test_Proc hit_test = nullptr;
    Custom_Click_Proc on_click = nullptr;
    Widget_Factory_Proc widget_factory = nullptr;
    void* userdata = nullptr;
};

struct Empty_Content {};

struct Text_Content {
    std::string_view text;
    VXUI_Color color;
    Grid_Cell_Justification justification = Grid_Cell_Justification::Left;
    VXUI_Font_Type font = VXUI_Font_Type::Body;
};

struct Number_Content {
    double value = 0;
    Number_Format format = Number_Format::Integer;
    VXUI_Color color;
    Flash_State flash_state;
};

struct Progress_Content {
    float value = 0;  // fraction; 1 is a full bar
    bool show_text = false;
    Progress_Color_Mode color_mode = Progress_Color_Mode::Fixed;
    VXUI_Color bar_color;
};

struct Sparkline_Content {
    std::span<const float> values;
    Sparkline_Type chart_type = Sparkline_Type::Line;
    VXUI_Color color;
    float min = 0, max = 0;
};

struct Boolean_Content {
    bool value = false;
    bool enabled = false;
};

struct Dropdown_Content {
    int64_t selected = 0;
    std::span<const std::string_view> options;
    bool enabled = false;
};

struct Cell_Element;

struct Composite_Content {
    std::span<const Cell_Element> elements;
    Composite_Layout layout = Composite_Layout::Horizontal;
};

struct Tree_Content {
    int32_t depth = 0;
    bool is_expandable = false;
    bool is_expanded = false;
    std::string_view icon;
    std::string_view text;
    VXUI_Color text_color;
    Tree_Row_Type row_type = Tree_Row_Type::Data;
};

// std::monostate is "no content": it draws nothing.
using Cell_Content = std::variant<std::monostate, Empty_Content, Text_Content, Number_Content, Progress_Content,
                                  Sparkline_Content, Boolean_Content, Dropdown_Content, Composite_Content,
                                  Custom_Content, Tree_Content>;

struct Cell_Element {
    Cell_Content content;
    float flex = 0;
};

// ---- Per-frame cell text ---------------------------------------------------

constexpr int64_t CELL_TEXT_BUFFER_SIZE = 65536;

// Formatting the visible cells of one frame build allocates nothing: strings
// are carved from this block, which is cleared (not freed) per build. When
// it is full the operations fall back to the per-frame temporary arena.
struct Cell_Text_Buffer {
    char data[CELL_TEXT_BUFFER_SIZE];
    int64_t used;
};

void cell_text_buf_clear(Cell_Text_Buffer* buf);
// A copy inside the buffer, or `text` itself when it does not fit (or is empty).
std::string_view cell_text_buf_copy(Cell_Text_Buffer* buf, std::string_view text);
// Formatted into the buffer, or into the temporary arena when it may not fit.
std::string_view cell_text_buf_printf(Cell_Text_Buffer* buf, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// prefix + text + suffix; `text` itself when both affixes are empty.
std::string_view cell_text_buf_concat(Cell_Text_Buffer* buf, std::string_view prefix, std::string_view text,
                                      std::string_view suffix);

// ---- Raw values ------------------------------------------------------------

// Integer of a value: bool 0/1, integers as they are, reals truncated toward
// zero (saturating; NaN gives 0). Strings, slices and dropdowns: not ok.
bool grid_cell_value_to_i64(const Grid_Cell_Value* value, int64_t* out);

// Display text of a raw value under a format, empty when the format cannot
// show the value. `buf` may be nil (autosizing), then strings are temporary.
// The text is one line: each control character or stray byte is one "?".
std::string_view grid_format_cell_value(const Grid_Cell_Value* value, Grid_Column_Type type,
                                        const Grid_Value_Format* format, Cell_Text_Buffer* buf);

// The text a content stands for (temporary or owned by the content).
std::string_view cell_content_plain_text(const Cell_Content* content);

// Number text shared by the plain text and the Number writer.
std::string_view number_format_text(double value, Number_Format format);
