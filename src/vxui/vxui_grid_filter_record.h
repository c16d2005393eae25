// The column filters of a grid and the state of its filter dropdown, as plain
// records. The grid record points at one VXUI_Grid_Filter_State (made the
// first time a column's dropdown opens); every procedure that reads or
// changes these records lives in the grid library (src/grid/grid_filter_*).
//
// Values are held in a record with one field per column type rather than in
// overlapping storage: which field counts is decided by the filter's column
// type, and reading a field of another type must never turn an integer into
// a text pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Arrow_Grid_Interface_Context;

enum class UI_Filter_Column_Type : uint8_t {
    Bool = 0,
    Int32 = 1,
    Int64 = 2,
    Float32 = 3,
    Float64 = 4,
    String = 5,
    Date32 = 6,
    Timestamp = 7,
};

enum class UI_Filter_Operator : uint8_t {
    Equals = 0,
    Not_Equals = 1,
    Less_Than = 2,
    Less_Or_Equal = 3,
    Greater_Than = 4,
    Greater_Or_Equal = 5,
    Between = 6,
    In_List = 7,
    Is_Null = 8,
    Is_Not_Null = 9,
    Contains = 10,
    Starts_With = 11,
    Ends_With = 12,
    Matches_Pattern = 13,
};

enum class UI_Filter_Combine_Mode : uint8_t { And = 0, Or = 1 };

// A value never set is all zero: false, 0, 0.0, empty text.
struct UI_Filter_Value {
    bool bool_val = false;
    int32_t i32_val = 0;
    int64_t i64_val = 0;
    float f32_val = 0;
    double f64_val = 0;
    std::string string_val;  // owned copy
    int32_t date32_val = 0;
    int64_t timestamp_val = 0;
};

struct UI_Filter_Condition {
    bool negated = false;
    UI_Filter_Operator op = UI_Filter_Operator::Equals;
    UI_Filter_Value value1;
    UI_Filter_Value value2;             // Between's upper end
    std::vector<UI_Filter_Value> values;  // In_List's operands
};

struct UI_Column_Filter {
    // A copy: model names may be temporary texts of the frame.
    std::string column_name;
    UI_Filter_Column_Type column_type = UI_Filter_Column_Type::String;
    int64_t column_idx = 0;
    std::vector<UI_Filter_Condition> conditions;  // empty: no filter on the column
    UI_Filter_Combine_Mode combine_mode = UI_Filter_Combine_Mode::And;
};

struct UI_String_Value_Count {
    std::string value;
    int64_t count = 0;
};

struct UI_Column_Value_Cache {
    int64_t column_idx = 0;
    std::vector<UI_String_Value_Count> values;
    int64_t computed_at = -1;  // -1: never computed
    int64_t total_rows = 0;
};

struct UI_Filter_Text_Input {
    std::string text;         // UTF-8
    int64_t cursor_pos = 0;   // byte offset, always at the start of a sequence
    bool is_valid = true;     // false when the text last failed to parse
};

struct UI_Filter_Preview {
    int64_t matching_rows = 0;
    int64_t total_rows = 0;
    double percentage = 0;
    int64_t error = 0;  // an Expr_Error of the query layer; 0 is OK
    bool stale = false;
};

enum class UI_Filter_Control : uint8_t {
    None = 0,
    Negation_Toggle = 1,
    Operator_Dropdown = 2,
    Value_Input = 3,
    Value_Input_2 = 4,
    Value_List = 5,
    Add_Condition_Button = 6,
    Combine_Mode_And = 7,
    Combine_Mode_Or = 8,
    Apply_Button = 9,
    Clear_Button = 10,
    Cancel_Button = 11,
};

enum class UI_Filter_Key : uint8_t {
    None = 0,
    Up = 1,
    Down = 2,
    Left = 3,
    Right = 4,
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Delete = 127,
};

enum class UI_Filter_Validation_Error : uint8_t {
    None = 0,
    Invalid_Number = 1,
    Invalid_Date = 2,
    Invalid_Datetime = 3,
    Empty_In_List = 4,
    Between_Range_Reversed = 5,
    Value_Required = 6,
    Pattern_Invalid = 7,
};

struct UI_Filter_Validation_Result {
    bool valid = false;
    UI_Filter_Validation_Error error = UI_Filter_Validation_Error::None;
    std::string message;
    bool auto_fix = false;
};

struct UI_Filter_Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct UI_Filter_Dropdown_State {
    bool is_open = false;
    int64_t column_idx = -1;  // -1 when closed
    UI_Filter_Rect anchor_rect;
    UI_Column_Filter working_filter;
    UI_Column_Filter original_filter;
    UI_Filter_Preview preview;
    bool preview_stale = true;
    int64_t focused_condition = 0;
    UI_Filter_Control focused_control = UI_Filter_Control::None;
    std::vector<UI_Filter_Text_Input> value1_inputs;  // one per working condition
    std::vector<UI_Filter_Text_Input> value2_inputs;
    bool operator_picker_open = false;
    int64_t operator_picker_condition = -1;
    int64_t operator_picker_hover = -1;
    // A press reached the open dropdown: the release that follows is this
    // dropdown's own. The release of the click that opened it has none.
    bool press_seen = false;
    UI_Column_Value_Cache value_cache;
    std::string value_search;
    UI_Filter_Validation_Result validation_result;
};

struct VXUI_Grid_Filter_State {
    std::vector<UI_Column_Filter> column_filters;  // entry i for model column i
    UI_Filter_Dropdown_State dropdown;
    Arrow_Grid_Interface_Context* arrow_ctx = nullptr;  // the model's userdata when it is the Arrow grid model
};
