// The Markdown viewer program's own part: its state, markup and sample
// document, loading a file into the Markdown widget, the density buttons,
// and the callbacks the program frame and the widgets call. main() fills
// the frame's program record with these.
#pragma once

#include "file_picker.h"
#include "status_line.h"
#include "markdown_viewer_options.h"
#include "vxui_theme.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VXUI_State;
struct VXUI_Markdown;
struct VXUI_Button;
struct VX_Dev_App;

// Program-wide state: one instance, set by the options and the callbacks.
struct Markdown_Viewer_Program {
    Markdown_Viewer_Options options;
    float auto_scroll_direction = 1.0f;  // +1 down, -1 up
    bool start_scroll_pending = false;
    bool screenshot_pending = false;
    int32_t last_window_width = 0, last_window_height = 0;
    // The density: the theme variant the frame chose from -theme-variant,
    // then the one the last density button set.
    VXUI_Theme_Variant variant = VXUI_Theme_Variant::Regular;
    VXUI_State* ui = nullptr;
    VXUI_Markdown* markdown = nullptr;  // "markdown_view"; none when missing or of another kind
    File_Picker picker;
    Status_Line status{"status_label", {}, {}, false};
    // Why the last load could not read its file (a FIFO, a device, too
    // large, ...); empty after a good read or for a missing file.
    std::string read_problem;
};
Markdown_Viewer_Program& markdown_program();

// The program markup with the file picker in place, and the document shown
// when none was opened at start.
std::string markdown_viewer_markup();
extern const std::string_view markdown_sample_document;

// Reads `path` into the Markdown widget; `source` is the word the messages
// use ("startup", "finder", "drop"). False, with the reason on standard
// error and in the status line, when there is no widget or the file cannot
// be read; the previous document then stays.
bool load_markdown_from_path(std::string_view path, std::string_view source);

// The status line; nothing before the UI state is known.
void markdown_set_status(std::string_view text);

// Buttons found by name: enabling one, and its record (none when no Button
// has that name).
void vxui_enable_button(VXUI_State* state, std::string_view name);
VXUI_Button* vxui_get_button(VXUI_State* state, std::string_view name);

// Text density: the theme variant with its UI scale, the buttons' colours,
// and the layout dropped so that everything is measured again.
float markdown_density_scale(VXUI_Theme_Variant variant);
const char* markdown_density_name(VXUI_Theme_Variant variant);
void apply_theme_density(VXUI_State* state, VXUI_Theme_Variant variant);
void update_density_buttons(VXUI_State* state, VXUI_Theme_Variant variant);
void invalidate_all_layout(VXUI_State* state);

// The scroll range of the Markdown widget: content height less the viewport,
// never below 0.
float markdown_scroll_limit(const VXUI_Markdown* widget);
// One auto-scroll step; true when the position moved.
bool markdown_auto_scroll_step(Markdown_Viewer_Program* program);

// Callbacks.
void markdown_post_init(VXUI_State* ui, VX_Dev_App* app);
void markdown_on_update(VXUI_State* ui, VX_Dev_App* app);
void on_markdown_file_chosen(std::string_view path, void* user_data);
void on_markdown_file_dropped(VXUI_State* state, std::string_view path);
