// Loading markup into what the user sees. A file that defines one window
// (or no window) is parsed into the application's current state and
// rendered. A file that defines two or more becomes window templates with a
// navigation stack over them: the default window ("main", else the first)
// is opened, and every Button named "go_" followed by a window's name opens
// that window.
#pragma once

#include <string_view>

struct VX_App;

// The file at `path`, read whole. False when it cannot be read or is empty
// (silently), when its single window does not parse (the parser prints its
// errors), or when no default window can be opened; the application's
// current state is then left as the failure left it.
bool vxui_load_and_render(VX_App* app, const char* path);

// Parses `text` into the application's current state (replacing its
// widgets) and renders it. False, with the errors printed, when the text
// does not parse or there is no current state.
bool vxui_render_markup_text(VX_App* app, std::string_view text);

// Markup the application holds in memory: always one window, never
// templates or navigation, however many windows the text defines.
bool vxui_load_markup_from_memory(VX_App* app, std::string_view text);

// Wires the navigation buttons of the current state: for each template T,
// the first widget named "go_T", when it is a Button, opens T. Earlier
// targets of this state are freed. Nothing happens without a current state
// or while navigation is off.
void vxui_auto_register_nav_handlers(VX_App* app);
