// A UI state with the Grid kind registered, fixed-advance text measuring
// (every character is half the font size wide, a run one font size high),
// and a small table model whose rows, columns and clicks a test controls.
#pragma once

#include "text_measure.h"
#include "vx_app_view.h"
#include "vxui_events.h"
#include "vxui_grid.h"
#include "vxui_recording_emitter.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Width counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are skipped, so a
// three-byte check mark at size 10 is 5 wide, the same as "a". Empty text measures 0 by 0. The
// font and the last argument are ignored.
inline Text_Size grid_fixed_advance(std::string_view text, Font_Asset, float size, float) {
    int chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return {chars * size * 0.5f, text.empty() ? 0.0f : size};
}

// The text runs one declare of the grid emits, in emission order.
inline std::vector<VXUI_Recorded_Shape> grid_drawn_texts(VXUI_Grid* g) {
    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    // The emitter is shared, so the previous one is kept and put back before `rec`, whose table is
    // installed here, goes out of scope.
    const VXUI_Shape_Emitter* before = vxui_shape_emitter_set(&rec.table);
    // Lays out in the widget's computed rectangle, which must be set beforehand, as add_grid does.
    grid_declare(g, g->parent.box_model.computed_rect, nullptr);
    vxui_shape_emitter_set(before);
    std::vector<VXUI_Recorded_Shape> out;
    for (const VXUI_Recorded_Shape& s : rec.declared)
        if (s.kind == VXUI_Shape_Kind::Text) out.push_back(s);
    return out;
}

// rows x columns of "r<row>c<col>" strings; records header clicks.
struct Table_Model {
    int64_t rows = 0, columns = 0;
    int64_t header_columns = -1;  // Column_Header count; -1 = same as the body
    std::vector<std::string> log;
    Grid_Core core;
    Grid_Interaction interaction;
    Grid_Interface iface;
    bool with_shift = true;

    Table_Model(int64_t r, int64_t c) : rows(r), columns(c) {
        core.row_count = [](Grid_Region region, void* ud) {
            return region == Grid_Region::Body ? static_cast<Table_Model*>(ud)->rows : 0;
        };
        // The header can be given more or fewer columns than the body to test a mismatch; regions
        // other than these two have none.
        core.column_count = [](Grid_Region region, void* ud) {
            auto* m = static_cast<Table_Model*>(ud);
            if (region == Grid_Region::Body) return m->columns;
            if (region == Grid_Region::Column_Header) return m->header_columns < 0 ? m->columns : m->header_columns;
            return int64_t(0);
        };
        // The value encodes its position: row 3, column 2 gives 302. Values stay distinct as long
        // as there are fewer than 100 columns.
        core.get_cell_value = [](int64_t row, int64_t col, void*) {
            Grid_Cell_Value v{};
            v.kind = Grid_Cell_Kind::I64;
            v.i64 = row * 100 + col;
            return v;
        };
        core.get_column_name = [](int64_t, void*) { return std::string_view("C"); };
        core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::Int64; };
        // Plain and shift clicks go to the same log, so a test can check their order as well as
        // their columns, for example "click 2" then "shift 0".
        interaction.on_header_click = [](int64_t col, void* ud) {
            static_cast<Table_Model*>(ud)->log.push_back("click " + std::to_string(col));
        };
        interaction.on_header_shift_click = [](int64_t col, void* ud) {
            static_cast<Table_Model*>(ud)->log.push_back("shift " + std::to_string(col));
        };
        // The interface points into this very object, and the callbacks reach it through userdata.
        // A copied model would still refer to the original, and the model must outlive the grid's
        // use of it.
        iface.core = &core;
        iface.interaction = &interaction;
        iface.userdata = this;
    }
};

class Grid_Test : public ::testing::Test {
protected:
    void SetUp() override {
        grid_register_widget_kinds();
        text_measure_set_procedure(grid_fixed_advance);
        // The current theme is edited in place, so the constness is cast away and a full copy is
        // taken before the first change.
        theme = const_cast<VXUI_Theme*>(theme_get_current());
        saved = *theme;
        // Round metrics keep expected positions easy to work out: below a 30 high header row 2
        // starts at 30 + 2 * 20 = 70, and a 100 wide column leaves 100 - 2 * 5 = 90 for content.
        theme->metrics.font_size_body = 10;
        theme->metrics.grid_row_height = 20;
        theme->metrics.grid_default_column_width = 100;
        theme->metrics.grid_header_padding_v = 4;
        theme->metrics.grid_header_padding_h = 6;
        theme->metrics.grid_cell_padding_h = 5;
        state = vxui_init();
        vx_app_set_current(&app);
    }
    // Undoes the process-wide changes of SetUp, so later tests don't inherit them. A derived
    // fixture that overrides either method has to call this class's version too.
    void TearDown() override {
        vx_app_set_current(nullptr);
        vxui_destroy(state);
        text_measure_set_procedure(nullptr);
        *theme = saved;
    }

    // A grid at (0, 0) of the given size, handlers registered, with `model`.
    VXUI_HandleId add_grid(Grid_Interface* model, float w, float h) {
        VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, vxui_state_store_string(state, "g"), -1);
        VXUI_Grid* g = grid(id);
        // Readiness and rectangle are set by hand, since no layout pass runs here.
        g->parent.lifecycle_state = Widget_Lifecycle_State::Ready;
        g->parent.box_model.computed_rect = {0, 0, w, h};
        // The grid keeps only a pointer to the model, which stays owned by the test.
        g->interface = model;
        grid_register_handlers(state, id, state);
        return id;
    }
    // The cast doesn't check the widget's kind, so `id` must name a grid.
    VXUI_Grid* grid(VXUI_HandleId id) {
        return reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    }

    // Dispatches a mouse event of `type` at (x, y) to the grid's listeners.
    bool mouse(VXUI_HandleId id, VXUI_EventType type, float x, float y, uint8_t button = 1, uint8_t mods = 0) {
        VXUI_MouseEvent e;
        e.head.type = type;
        e.head.widget = id;
        e.x = x;
        e.y = y;
        e.button = button;
        e.modifiers = mods;
        return run(id, &e.head);
    }
    bool key(VXUI_HandleId id, int32_t scancode) {
        VXUI_KeyEvent e;
        e.head.type = VXUI_EventType::KeyDown;
        e.head.widget = id;
        e.scancode = scancode;
        return run(id, &e.head);
    }
    // Calls the first listener of the event's type that has a handler, and no later one. There is
    // no hit test, so points outside the grid are delivered too. False means either that no
    // listener matched or that the handler itself returned false.
    bool run(VXUI_HandleId id, VXUI_Event* e) {
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, id);
        for (const VXUI_EventListener& l : base->event_listeners)
            if (l.event_type == e->type && l.handler) return l.handler(e, base, l.userdata);
        return false;
    }

    VXUI_Theme* theme = nullptr;
    VXUI_Theme saved{};
    VXUI_State* state = nullptr;
    VX_App_View app;
};
