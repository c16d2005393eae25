// Column filter tests: a grid over a 100-row column table served by the
// Arrow grid model, helpers that drive the open dropdown the way the window
// events do, and a printer that spells out a built expression as a tree.
#pragma once

#include "arrow_grid_model.h"
#include "grid_filter.h"
#include "grid_fixture.h"
#include "table_fixture.h"

#include <cstdio>
#include <string>

// Rows 0..99: n = i (Int64), name = "item<i>" with "ab" in every fourth,
// price = i / 2 (Float64), flag = i odd (Bool), day = i (Date32),
// ts = i * 1000 (Timestamp), small = i (Int32).
inline void fill_filter_table(Test_Table& t) {
    std::vector<int64_t> n, ts;
    std::vector<std::string> name;
    std::vector<double> price;
    std::vector<int32_t> flag, day, small;
    for (int i = 0; i < 100; ++i) {
        n.push_back(i);
        name.push_back((i % 4 == 0 ? "ab" : "item") + std::to_string(i));
        price.push_back(i * 0.5);
        flag.push_back(i % 2);
        day.push_back(i);
        ts.push_back(int64_t(i) * 1000);
        small.push_back(i);
    }
    t.add_i64("n", n);
    t.add_str("name", name);
    t.add_f64("price", price);
    t.add_i32("flag", flag, Arrow_ZSC_Column_Type::Bool);
    t.add_i32("day", day, Arrow_ZSC_Column_Type::Date32);
    t.add_i64("ts", ts, Arrow_ZSC_Column_Type::Timestamp);
    t.add_i32("small", small);
}

enum Filter_Column : int64_t { N = 0, NAME = 1, PRICE = 2, FLAG = 3, DAY = 4, TS = 5, SMALL = 6 };

class Filter_Test : public Grid_Test {
protected:
    void SetUp() override {
        Grid_Test::SetUp();
        fill_filter_table(table);
        ASSERT_EQ(arrow_grid_interface_create(table.finish(100), &arrow), Arrow_ZSC_Error::OK);
        id = add_grid(&arrow, 600, 400);
    }
    void TearDown() override {
        Grid_Test::TearDown();
        arrow_grid_interface_destroy(static_cast<Arrow_Grid_Interface_Context*>(arrow.userdata));
    }

    VXUI_Grid* g() { return grid(id); }
    VXUI_Grid_Filter_State* fs() { return g()->filter_state; }
    UI_Filter_Dropdown_State* dd() { return &g()->filter_state->dropdown; }
    UI_Filter_Condition& cond(size_t i) { return dd()->working_filter.conditions.at(i); }

    // The header cell of `column` as anchor: 100 wide, 24 high, at the top.
    bool open(int64_t column) {
        return grid_filter_open_dropdown(state, id, g(), column, VXUI_Rect{float(column) * 100, 0, 100, 24});
    }
    bool key(UI_Filter_Key k, bool shift = false) { return ui_filter_dropdown_handle_key(state, g(), fs(), k, shift); }
    void type(std::string_view text) { ui_filter_dropdown_handle_text(state, fs(), text); }
    // A release at the centre of a rectangle.
    void click(const UI_Filter_Rect& r) { ui_filter_dropdown_handle_click(state, g(), fs(), r.x + r.w / 2, r.y + r.h / 2); }
    UI_Filter_Dropdown_Layout layout() { return ui_filter_dropdown_calculate_layout(dd()); }

    // Types `text` into input 1 (or 2) of condition `row`.
    void enter_value(int64_t row, std::string_view text, bool second = false) {
        dd()->focused_condition = row;
        dd()->focused_control = second ? UI_Filter_Control::Value_Input_2 : UI_Filter_Control::Value_Input;
        type(text);
    }
    // Opens `column`, sets the first row's operator and text, and applies.
    bool apply_one(int64_t column, UI_Filter_Operator op, std::string_view text) {
        if (!open(column)) return false;
        ui_filter_dropdown_set_operator(dd(), 0, op);
        if (!text.empty()) enter_value(0, text);
        return key(UI_Filter_Key::Enter) && !dd()->is_open;
    }
    int64_t visible_rows() { return grid_model_row_count(g()); }
    Arrow_Zero_Sided_Context* zsc() { return static_cast<Arrow_Grid_Interface_Context*>(arrow.userdata)->zsc; }

    Test_Table table;
    Grid_Interface arrow{};
    VXUI_HandleId id = -1;
};

// The expression as nested calls: And(Gt(n, i64:10), Contains(name, "ab")).
inline std::string describe_expr(const Expr* e, const Arrow_ZSC_Table* t, uint32_t i) {
    const Expr_Node& n = e->nodes.at(i);
    auto sub = [&](uint32_t k) { return describe_expr(e, t, k); };
    auto text_of = [&](const Expr_Value& v) {
        return "\"" + std::string(reinterpret_cast<const char*>(e->string_pool.data()) + v.string_ref.offset,
                                  v.string_ref.length) + "\"";
    };
    char buf[64];
    using K = Expr_Node_Kind;
    switch (n.kind) {
        case K::Column_Ref: return std::string(t->columns[n.left].name);
        case K::Literal_Bool: return e->values[n.left].bool_val ? "true" : "false";
        case K::Literal_Int32: return "i32:" + std::to_string(e->values[n.left].i32_val);
        case K::Literal_Int64: return "i64:" + std::to_string(e->values[n.left].i64_val);
        case K::Literal_Float32: std::snprintf(buf, sizeof buf, "f32:%g", double(e->values[n.left].f32_val)); return buf;
        case K::Literal_Float64: std::snprintf(buf, sizeof buf, "f64:%g", e->values[n.left].f64_val); return buf;
        case K::Literal_String: return text_of(e->values[n.left]);
        case K::Literal_Null: return "null";
        case K::Cmp_Eq: return "Eq(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Cmp_Ne: return "Ne(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Cmp_Lt: return "Lt(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Cmp_Le: return "Le(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Cmp_Gt: return "Gt(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Cmp_Ge: return "Ge(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Logic_And: return "And(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Logic_Or: return "Or(" + sub(n.left) + ", " + sub(n.right) + ")";
        case K::Logic_Not: return "Not(" + sub(n.left) + ")";
        case K::Is_Null: return "IsNull(" + sub(n.left) + ")";
        case K::Is_Not_Null: return "IsNotNull(" + sub(n.left) + ")";
        case K::Between: return "Between(" + sub(n.left) + ", " + sub(n.right) + ", " + sub(n.extra) + ")";
        case K::In_List: return "In(" + sub(n.left) + ", " + std::to_string(n.extra) + " values)";
        case K::Contains: return "Contains(" + sub(n.left) + ", " + text_of(e->values[n.right]) + ")";
        case K::Starts_With: return "StartsWith(" + sub(n.left) + ", " + text_of(e->values[n.right]) + ")";
        case K::Ends_With: return "EndsWith(" + sub(n.left) + ", " + text_of(e->values[n.right]) + ")";
        default: return "?";
    }
}

// Builds the filters against the table: the tree on OK, else the error's name.
inline std::string build_and_describe(std::span<const UI_Column_Filter> filters, const Arrow_ZSC_Table* t) {
    Expr* e = nullptr;
    const Expr_Error err = ui_build_grid_filter(filters, t, &e);
    if (err != Expr_Error::OK) return expr_error_name(err);
    std::string s = describe_expr(e, t, e->root);
    expr_destroy(e);
    return s;
}
