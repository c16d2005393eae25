// Click and change handlers attached to widgets by their markup name. The
// maps live in the state and survive a clear, so a reloaded document's
// widgets of the same names find them again.
#pragma once

#include "vxui_state.h"

// With a handler: stores it and its user data under `name`, replacing an
// earlier one. Without: removes the name's entries.
void vxui_register_button_handler(VXUI_State* state, std::string_view name, VXUI_ButtonClickHandler handler,
                                  void* userdata);
void vxui_register_checkbox_handler(VXUI_State* state, std::string_view name, VXUI_CheckboxChangeHandler handler,
                                    void* userdata);
