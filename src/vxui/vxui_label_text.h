// Finding a widget by name when it must be of one kind, and replacing the
// text of a Label found by name: what the document viewers use for their
// status lines and finder labels, and the built-in markup for its status card.
#pragma once

#include "vxui_types.h"

#include <string_view>

struct VXUI_State;

// The handle index of the first widget named `name` when that widget is of
// `kind`; -1 when there is none, the name is empty, or the first widget of
// that name is of another kind (a later one of the same name is not looked
// at).
VXUI_UIIndex vxui_find_widget_by_name(VXUI_State* state, std::string_view name, VXUI_WidgetKind kind);

// Sets the text of the Label at handle `index` (a copy in the state's
// string storage), marks it for a new size and text and asks for a redraw;
// does nothing when the index is not a Label.
void vxui_set_label_text(VXUI_State* state, VXUI_UIIndex index, std::string_view text);

// Sets the text of the Label `name` and asks for a redraw; does nothing when
// no Label of that name is found first.
void vxui_label_set_text(VXUI_State* state, std::string_view name, std::string_view text);
