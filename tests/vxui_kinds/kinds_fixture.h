// A fresh UI state per test, the recording emitter and fixed-advance text
// measuring installed, and the current theme reset to a plain one (no shadows, gradients, borders or style
// colours) that each test dresses as it needs; everything is restored after.
#pragma once

#include "text_measure.h"
#include "vxui_kinds.h"
#include "vxui_recording_emitter.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <string>

inline std::string shapes_text(const std::vector<VXUI_Recorded_Shape>& shapes) {
    std::string out;
    for (const VXUI_Recorded_Shape& s : shapes) out += vxui_recorded_shape_format(s) + "\n";
    return out;
}

// Every character advances half the font size plus the letter spacing; a
// non-empty run is one font size high.
inline Text_Size fixed_advance(std::string_view text, Font_Asset, float size, float tracking) {
    int chars = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++chars;
    }
    return {chars * (size * 0.5f + tracking), text.empty() ? 0.0f : size};
}

class Kinds_Test : public ::testing::Test {
protected:
    void SetUp() override {
        text_measure_set_procedure(fixed_advance);
        theme = const_cast<VXUI_Theme*>(theme_get_current());
        saved = *theme;
        VXUI_Theme plain{};
        plain.name = saved.name;
        plain.palette = saved.palette;
        plain.metrics = saved.metrics;
        *theme = plain;
        theme->metrics.radius_small = 4;
        theme->metrics.radius_medium = 8;
        theme->metrics.stroke_width_light = 1;
        theme->metrics.stroke_width_regular = 2;
        theme->metrics.font_size_body = 10;
        vxui_recording_emitter_init(&rec);
        vxui_shape_emitter_set(&rec.table);
        state = vxui_init();
        slot.valid = true;
    }
    void TearDown() override {
        vxui_destroy(state);
        vxui_shape_emitter_set(nullptr);
        text_measure_set_procedure(nullptr);
        *theme = saved;
    }

    VXUI_WidgetPool* pool() { return &state->widgets.pool; }
    VXUI_HandleId add(VXUI_WidgetKind kind, std::string_view name, VXUI_HandleId parent = -1) {
        VXUI_HandleId h = vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
        base(h)->lifecycle_state = Widget_Lifecycle_State::Ready;
        return h;
    }
    VXUI_WidgetBase* base(VXUI_HandleId h) { return vxui_tree_get_widget_base(state, h); }
    VXUI_UIIndex pool_index(VXUI_HandleId h) { return vxui_tree_get_handle_ptr(&state->widgets, h)->concrete_object_index; }
    template <class T>
    T* record(VXUI_HandleId h) {
        return reinterpret_cast<T*>(base(h));
    }

    // Declares and writes the widget at its size through the kind table;
    // returns the declaration. The recorder keeps both shape lists.
    Geometry_Decl draw(VXUI_HandleId h, float w, float hgt) {
        vxui_recording_emitter_clear(&rec);
        VXUI_WidgetKind kind = base(h)->kind;
        base(h)->box_model.computed_rect = {0, 0, w, hgt};
        Geometry_Snapshot snap = widget_protocol_declare(pool(), kind, pool_index(h), nullptr, nullptr, {0, 0, w, hgt});
        widget_protocol_write(pool(), kind, pool_index(h), &snap, &slot, nullptr);
        return snap.decl;
    }
    const std::vector<VXUI_Recorded_Shape>& shapes() const { return rec.written; }
    std::vector<VXUI_Recorded_Shape> of_kind(VXUI_Shape_Kind kind) const {
        std::vector<VXUI_Recorded_Shape> out;
        for (const auto& s : rec.written) {
            if (s.kind == kind) out.push_back(s);
        }
        return out;
    }

    VXUI_Theme* theme = nullptr;
    VXUI_Theme saved;
    VXUI_State* state = nullptr;
    VXUI_Recording_Emitter rec;
    Geometry_Slot slot;
};
