// What a user could do on the screen right now: every visible, enabled
// widget's actions with its name, kind, rectangle and a salience, and the
// list as an S-expression for scripts and as JSON.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_State;

enum class VXUI_Action_Kind : uint8_t {
    Click = 0, Focus = 1, Type = 2, Toggle = 3, Select = 4, Scroll = 5, Tab_Switch = 6,
    Key_Press = 7, Expand = 8, Collapse = 9,
};

enum class VXUI_Scroll_Direction : uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

struct VXUI_Action {
    VXUI_Action_Kind kind = VXUI_Action_Kind::Click;
    std::string_view widget_name;  // not copied: valid while the tree is unchanged
    VXUI_WidgetKind widget_kind = VXUI_WidgetKind::Button;
    VXUI_Rect bounds{};
    std::string_view current;  // type
    int32_t row = 0, col = 0;  // select
    VXUI_Scroll_Direction direction = VXUI_Scroll_Direction::Down;  // scroll
    float amount = 0;
    int32_t tab_index = 0;  // tab-switch
    std::string_view tab_name;
    float salience = 0;
};

// The walk's clip: the visible rectangle of the nearest scroll view.
struct VXUI_Action_Context {
    VXUI_State* state;
    VXUI_Rect clip;
    bool clip_applies;
};

std::vector<VXUI_Action> vxui_get_available_actions(VXUI_State* state);

// Adds the actions of one widget and walks on into its children.
void _generate_default_actions(VXUI_State* state, int32_t index, const VXUI_Action_Context& ctx,
                               std::vector<VXUI_Action>* out);

// Both texts escape names and texts: JSON strings per RFC 8259, Scheme
// strings with \" \\ and \x..; escapes for control characters, so any text a
// user typed reads back as the same string.
std::string vxui_actions_to_sexpr(VXUI_State* state, const std::vector<VXUI_Action>& actions);
std::string vxui_actions_to_json(VXUI_State* state, const std::vector<VXUI_Action>& actions);

const char* vxui_action_kind_name(VXUI_Action_Kind kind);
