// The simple controls' properties, descriptions, listeners and the way a
// change reaches the application: the record's own callback first, else the
// handler registered under the widget's name in the state.
#include "vxui_events.h"
#include "vxui_editing_hooks.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>

namespace {

using ET = VXUI_EventType;
using PV = VXUI_Property_Variant;

// A null value matches no variant, so a setter that has passed this test may read the payload
// without a check of its own.
bool is(const VXUI_PropertyValue* v, PV variant) { return v && v->variant == variant; }

// Every listener here reads its userdata this way, so what is given to the register functions must
// be the state or null.
VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }

// Valid only for events that really are mouse events; the cast relies on the listener being
// registered for a mouse event type.
const VXUI_MouseEvent* mouse(const VXUI_Event* event) { return reinterpret_cast<const VXUI_MouseEvent*>(event); }

// Gives null for a name nobody registered, which callers test before the call. The key is built as
// a std::string on each lookup, because the map is searched by that type.
template <class H>
H find_handler(const VXUI_Name_Map<H>& handlers, std::string_view name) {
    auto it = handlers.find(std::string(name));
    return it == handlers.end() ? nullptr : it->second;
}

// Userdata is optional: a handler registered without it is still called, with null.
void* find_userdata(const VXUI_Name_Map<void*>& userdata, std::string_view name) {
    auto it = userdata.find(std::string(name));
    return it == userdata.end() ? nullptr : it->second;
}

void add_listener(VXUI_WidgetBase* base, ET type, VXUI_EventHandler handler, void* userdata) {
    vxui_add_event_listener(base, VXUI_EventListener{type, handler, userdata, false, true});
}

// Focusable with tab index 0, then the listeners in order.
void register_listeners(VXUI_State* state, VXUI_UIIndex handle, void* userdata,
                        std::initializer_list<std::pair<ET, VXUI_EventHandler>> listeners) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    // A handle without a widget is ignored, so registering for it has no effect.
    if (!base) return;
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
    for (const auto& [type, handler] : listeners) add_listener(base, type, handler, userdata);
}

// ---- Button -------------------------------------------------------------------

void button_click(VXUI_Button* button, VXUI_State* state) {
    // A button with a menu name opens that menu instead of clicking, so neither on_click nor a
    // registered handler runs. The menu is placed at the button's lower left corner: a rectangle
    // at (10, 20) of height 24 puts it at (10, 44). Without a state no menu can open, and the
    // press still does not turn into a click.
    if (!button->menu_name.empty()) {
        if (state) {
            const VXUI_Rect& r = button->parent.box_model.computed_rect;
            vxui_show_context_menu(state, button->menu_name, r.x, r.y + r.h);
        }
        return;
    }
    const std::string_view name = button->parent.name;
    // The return keeps a handler registered under the same name from being called as well.
    if (button->on_click) {
        button->on_click(name, button->on_click_userdata);
        return;
    }
    // The registered handlers live in the state, so without one there is nobody left to tell.
    if (!state) return;
    if (VXUI_ButtonClickHandler h = find_handler(state->button_handlers, name)) {
        h(name, find_userdata(state->button_handler_userdata, name));
    }
}

// Only marks the button as pressed; the click waits for the release. A disabled button reports the
// event as not handled.
bool button_mouse_down(VXUI_Event*, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    kind_set_flag(*w, Widget_Flag::Active, true);
    vxui_request_redraw(w, as_state(ud));
    return true;
}

// Active is cleared before the disabled check, so a button that was disabled while held down does
// not stay pressed.
bool button_mouse_up(VXUI_Event*, VXUI_WidgetBase* w, void* ud) {
    kind_set_flag(*w, Widget_Flag::Active, false);
    vxui_request_redraw(w, as_state(ud));
    if (kind_has_flag(*w, Widget_Flag::Hovered) && !kind_has_flag(*w, Widget_Flag::Disabled)) {
        // The cast relies on `parent` being the first member of the record. The click comes last
        // because it runs application code, and the widget is not touched after it.
        button_click(reinterpret_cast<VXUI_Button*>(w), as_state(ud));
    }
    return true;
}

bool button_mouse_enter(VXUI_Event*, VXUI_WidgetBase* w, void* ud) {
    kind_set_flag(*w, Widget_Flag::Hovered, true);
    vxui_request_redraw(w, as_state(ud));
    return true;
}

// Without Hovered, a release outside the button does not click. Active goes too, since the release
// may never reach this widget.
bool button_mouse_leave(VXUI_Event*, VXUI_WidgetBase* w, void* ud) {
    kind_set_flag(*w, Widget_Flag::Hovered, false);
    kind_set_flag(*w, Widget_Flag::Active, false);
    vxui_request_redraw(w, as_state(ud));
    return true;
}

// ---- Checkbox -----------------------------------------------------------------

void checkbox_notify(VXUI_Checkbox* box, VXUI_State* state) {
    // The caller has already flipped is_checked, so the application receives the new value.
    const std::string_view name = box->parent.name;
    if (box->on_change) {
        box->on_change(name, box->is_checked, box->on_change_userdata);
    } else if (state) {
        if (VXUI_CheckboxChangeHandler h = find_handler(state->checkbox_handlers, name)) {
            h(name, box->is_checked, find_userdata(state->checkbox_handler_userdata, name));
        }
    }
}

// Changes nothing yet, as the box flips on release; it only claims the press when the widget is
// enabled.
bool checkbox_mouse_down(VXUI_Event*, VXUI_WidgetBase* w, void*) { return !kind_has_flag(*w, Widget_Flag::Disabled); }

// Flips, asks for the redraw and then notifies, so a callback that reads the record finds it up to
// date. A disabled box claims the release but stays as it is.
bool checkbox_mouse_up(VXUI_Event*, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return true;
    auto* box = reinterpret_cast<VXUI_Checkbox*>(w);
    box->is_checked = !box->is_checked;
    vxui_request_redraw(w, as_state(ud));
    checkbox_notify(box, as_state(ud));
    return true;
}

// Claims the event and does nothing with it, for enter and leave events that need no reaction.
bool handled_nothing(VXUI_Event*, VXUI_WidgetBase*, void*) { return true; }

// ---- ToggleSwitch -------------------------------------------------------------

bool toggle_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    auto* t = reinterpret_cast<VXUI_ToggleSwitch*>(w);
    // From here on moves are followed too. The press does not flip the switch but sets it by the
    // half under the pointer, so pressing the right half of a switch that is on changes nothing.
    t->is_dragging = true;
    toggleswitch_set_from_position(t, mouse(e)->x, as_state(ud));
    return true;
}

bool toggle_mouse_up(VXUI_Event* e, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return true;
    auto* t = reinterpret_cast<VXUI_ToggleSwitch*>(w);
    // The release position is applied once more, so the final state follows it even if no move
    // came before. Without a drag the release has no effect.
    if (t->is_dragging) toggleswitch_set_from_position(t, mouse(e)->x, as_state(ud));
    t->is_dragging = false;
    return true;
}

bool toggle_mouse_move(VXUI_Event* e, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    auto* t = reinterpret_cast<VXUI_ToggleSwitch*>(w);
    // Moves without a press are claimed but change nothing.
    if (t->is_dragging) toggleswitch_set_from_position(t, mouse(e)->x, as_state(ud));
    return true;
}

// Leaving ends the drag and keeps the last state, so coming back needs a new press. The slider
// differs: its leave listener does not end a drag.
bool toggle_mouse_leave(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    reinterpret_cast<VXUI_ToggleSwitch*>(w)->is_dragging = false;
    return true;
}

// ---- Slider -------------------------------------------------------------------

bool slider_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    auto* s = reinterpret_cast<VXUI_Slider*>(w);
    // The press already moves the value to the pointer; later moves are followed only while this
    // flag is set.
    s->is_dragging = true;
    slider_set_value_from_pointer(s, mouse(e)->x, mouse(e)->y, as_state(ud));
    return true;
}

bool slider_mouse_move(VXUI_Event* e, VXUI_WidgetBase* w, void* ud) {
    if (kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    auto* s = reinterpret_cast<VXUI_Slider*>(w);
    if (s->is_dragging) slider_set_value_from_pointer(s, mouse(e)->x, mouse(e)->y, as_state(ud));
    return true;
}

// The value stays where the last press or move put it; the release position is not read. The
// disabled flag is not asked either, so a drag ends even on a slider disabled halfway through.
bool slider_mouse_up(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    reinterpret_cast<VXUI_Slider*>(w)->is_dragging = false;
    return true;
}

}  // namespace

// ---- Listener registration ------------------------------------------------------

void button_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    // The base is looked up here as well as in register_listeners, because its listener list must
    // be read first. A button that is skipped also gets no focus flag or tab index from here.
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    // A button the application already listens to is left to it.
    if (!base || !base->event_listeners.empty()) return;
    register_listeners(state, handle, userdata,
                       {{ET::MouseDown, button_mouse_down},
                        {ET::MouseUp, button_mouse_up},
                        {ET::MouseEnter, button_mouse_enter},
                        {ET::MouseLeave, button_mouse_leave}});
}

// Unlike the button's, this registration and the two below do not look for listeners that are
// already there.
void checkbox_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    register_listeners(state, handle, userdata,
                       {{ET::MouseDown, checkbox_mouse_down},
                        {ET::MouseUp, checkbox_mouse_up},
                        {ET::MouseEnter, handled_nothing},
                        {ET::MouseLeave, handled_nothing}});
}

void toggleswitch_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    register_listeners(state, handle, userdata,
                       {{ET::MouseDown, toggle_mouse_down},
                        {ET::MouseUp, toggle_mouse_up},
                        {ET::MouseMove, toggle_mouse_move},
                        {ET::MouseEnter, handled_nothing},
                        {ET::MouseLeave, toggle_mouse_leave}});
}

// Leave does not end the drag, so the slider goes on following for as long as it is sent moves,
// and positions beyond its ends give the end values.
void slider_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    register_listeners(state, handle, userdata,
                       {{ET::MouseDown, slider_mouse_down},
                        {ET::MouseUp, slider_mouse_up},
                        {ET::MouseMove, slider_mouse_move},
                        {ET::MouseEnter, handled_nothing},
                        {ET::MouseLeave, handled_nothing}});
}

void toggleswitch_set_from_position(VXUI_ToggleSwitch* toggle, float x, VXUI_State* state) {
    const VXUI_Rect& r = toggle->parent.box_model.computed_rect;
    // The middle itself counts as on: with x = 100 and width 40 the switch is on from 120 upwards
    // and off below.
    const bool on = x >= r.x + r.w * 0.5f;
    // A drag calls this for every move, so stopping here limits redraws and callbacks to real
    // changes.
    if (on == toggle->is_on) return;
    toggle->is_on = on;
    vxui_request_redraw(&toggle->parent, state);
    const std::string_view name = toggle->parent.name;
    if (toggle->on_change) {
        toggle->on_change(name, on, toggle->on_change_userdata);
    } else if (state) {
        if (VXUI_ToggleSwitchChangeHandler h = find_handler(state->toggleswitch_handlers, name)) {
            h(name, on, find_userdata(state->toggleswitch_handler_userdata, name));
        }
    }
}

void slider_set_value_from_pointer(VXUI_Slider* slider, float x, float y, VXUI_State* state) {
    const VXUI_Rect& r = slider->parent.box_model.computed_rect;
    // A slider without size gives no ratio (0 / 0); it counts as 0 rather
    // than writing NaN into the value and the change callback.
    const float ratio = slider->is_vertical ? (y - r.y) / r.h : (x - r.x) / r.w;
    // A pointer beyond either end is held at that end. A slider without size can also give an
    // infinite ratio, which the clamp turns into 0 or 1.
    const float clamped = std::isnan(ratio) ? 0.0f : std::clamp(ratio, 0.0f, 1.0f);
    // A vertical slider has its maximum at the top while y grows downwards, hence the flip. With
    // height 200 and the pointer 50 below the top, the ratio is 0.25 and t is 0.75; a range of 0
    // to 10 gives 7.5.
    const float t = slider->is_vertical ? 1.0f - clamped : clamped;
    float v = (slider->maximum - slider->minimum) * t + slider->minimum;
    // Ticks are multiples of the interval counted from 0, not from the minimum: 7.5 with an
    // interval of 2 becomes 8. Rounding can leave the range, so the second clamp is needed: for 1
    // to 10 in steps of 4, a value of 10 rounds to 12 and returns to 10. The minimum must not
    // exceed the maximum, as std::clamp requires. An interval of 0 or less turns snapping off.
    if (slider->tick_interval > 0) {
        v = std::round(v / slider->tick_interval) * slider->tick_interval;  // halves away from zero
        v = std::clamp(v, slider->minimum, slider->maximum);
    }
    // There is no test for an unchanged value, so each press or drag move redraws and notifies,
    // even when snapping gives the same tick again.
    slider->value = v;
    // The slider's listeners do not know whether the state wants the hook;
    // they only mark the widget and the application.
    vxui_request_redraw(&slider->parent, nullptr);
    const std::string_view name = slider->parent.name;
    if (slider->on_change) {
        // The slider's own callback takes the userdata before the value, while the registered
        // handler takes it last.
        slider->on_change(name, slider->on_change_userdata, v);
    } else if (state) {
        if (VXUI_SliderChangeHandler h = find_handler(state->slider_handlers, name)) {
            h(name, v, find_userdata(state->slider_handler_userdata, name));
        }
    }
}

// ---- Properties -------------------------------------------------------------------

bool button_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                         const VXUI_PropertyValue* value) {
    // A property is taken only when both name and variant match; otherwise the record stays
    // unchanged and the result is false. The comma expressions assign first and then return true.
    // None of these setters asks for a redraw or calls a change callback.
    VXUI_Button& b = kind_record(pool->buttons, index);
    if (name == "text" && is(value, PV::String)) return b.text = value->string, true;
    if (name == "font" && is(value, PV::Font)) return b.font = value->font, true;
    return false;
}

bool checkbox_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                           const VXUI_PropertyValue* value) {
    // Both spellings of the checked state set the same field, and on_change does not run, unlike
    // after a click.
    VXUI_Checkbox& c = kind_record(pool->checkboxes, index);
    if (name == "text" && is(value, PV::String)) return c.text = value->string, true;
    if ((name == "checked" || name == "is_checked") && is(value, PV::Bool)) return c.is_checked = value->boolean, true;
    if (name == "font" && is(value, PV::Font)) return c.font = value->font, true;
    return false;
}

bool toggleswitch_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                               const VXUI_PropertyValue* value) {
    // Three names lead to the one field. It is written directly, without the comparison and
    // callback of toggleswitch_set_from_position.
    VXUI_ToggleSwitch& t = kind_record(pool->toggleswitches, index);
    if ((name == "on" || name == "is_on" || name == "checked") && is(value, PV::Bool)) {
        t.is_on = value->boolean;
        return true;
    }
    return false;
}

bool slider_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                         const VXUI_PropertyValue* value) {
    VXUI_Slider& s = kind_record(pool->sliders, index);
    // The numbers are stored as given, neither clamped nor snapped, so value, minimum and maximum
    // may arrive in any order. No other slider property takes an F32, so an unknown name can be
    // refused at once.
    if (is(value, PV::F32)) {
        if (name == "value") return s.value = value->f32, true;
        if (name == "minimum" || name == "min") return s.minimum = value->f32, true;
        if (name == "maximum" || name == "max") return s.maximum = value->f32, true;
        if (name == "tick_interval") return s.tick_interval = value->f32, true;
        return false;
    }
    if ((name == "vertical" || name == "is_vertical") && is(value, PV::Bool)) {
        return s.is_vertical = value->boolean, true;
    }
    // A string other than these two falls through to the refusal and leaves the direction as it
    // was.
    if (name == "orientation" && is(value, PV::String)) {
        if (value->string == "vertical") return s.is_vertical = true, true;
        if (value->string == "horizontal") return s.is_vertical = false, true;
    }
    return false;
}

bool progressbar_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                              const VXUI_PropertyValue* value) {
    VXUI_ProgressBar& p = kind_record(pool->progressbars, index);
    if (name == "text" && is(value, PV::String)) return p.text = value->string, true;
    if (name == "font" && is(value, PV::Font)) return p.font = value->font, true;
    // The value is a fraction and is held to 0 to 1 here: 1.5 is stored as 1 and -0.2 as 0.
    if (name == "value" && is(value, PV::F32)) return p.value = std::clamp(value->f32, 0.0f, 1.0f), true;
    if (name == "fill_color" && is(value, PV::Color)) return p.fill_color = value->color, true;
    return false;
}

// ---- Descriptions -----------------------------------------------------------------

std::string button_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // The text is printed with an explicit length, so it need not end in a zero byte; the checkbox
    // and the progress bar do the same.
    const VXUI_Button& b = kind_record(pool->buttons, index);
    return kind_format("Button[text='%.*s', font=%s]", static_cast<int>(b.text.size()), b.text.data(),
                       kind_font_type_name(b.font));
}

std::string checkbox_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Checkbox& c = kind_record(pool->checkboxes, index);
    return kind_format("Checkbox[text='%.*s', checked=%s]", static_cast<int>(c.text.size()), c.text.data(),
                       kind_bool_name(c.is_checked));
}

std::string toggleswitch_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // The switch has no text, so its state is all there is to describe.
    return kind_format("ToggleSwitch[on=%s]", kind_bool_name(kind_record(pool->toggleswitches, index).is_on));
}

std::string slider_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // Two decimals are for reading only: a value of 0.126 appears as 0.13.
    const VXUI_Slider& s = kind_record(pool->sliders, index);
    return kind_format("Slider[value=%.2f, min=%.2f, max=%.2f]", s.value, s.minimum, s.maximum);
}

std::string progressbar_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // The value is printed as the stored fraction, not as a percentage, so a half full bar shows
    // 0.50.
    const VXUI_ProgressBar& p = kind_record(pool->progressbars, index);
    return kind_format("ProgressBar[value=%.2f, text='%.*s']", p.value, static_cast<int>(p.text.size()),
                       p.text.data());
}
