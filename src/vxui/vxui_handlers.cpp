#include "vxui_handlers.h"

namespace {

template <class H>
void register_named(VXUI_Name_Map<H>& handlers, VXUI_Name_Map<void*>& userdata, std::string_view name, H handler,
                    void* data) {
    std::string key(name);
    if (!handler) {
        handlers.erase(key);
        userdata.erase(key);
        return;
    }
    handlers[key] = handler;
    userdata[key] = data;
}

}  // namespace

void vxui_register_button_handler(VXUI_State* state, std::string_view name, VXUI_ButtonClickHandler handler,
                                  void* userdata) {
    register_named(state->button_handlers, state->button_handler_userdata, name, handler, userdata);
}

// An empty checkbox handler removes the entries, as for buttons, so a lookup
// never finds a stored empty handler.
void vxui_register_checkbox_handler(VXUI_State* state, std::string_view name, VXUI_CheckboxChangeHandler handler,
                                    void* userdata) {
    register_named(state->checkbox_handlers, state->checkbox_handler_userdata, name, handler, userdata);
}
