// The PDF viewer program's own part: its options, its markup, its state and
// the callbacks the program frame and the widgets call. main() fills the
// frame's program record with these.
#pragma once

#include "file_picker.h"
#include "pdf_viewer_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_State;
struct VXUI_Event;
struct VXUI_WidgetBase;
struct VX_Dev_App;

struct Pdf_Viewer_Options {
    std::string initial_path;  // empty: none
    bool export_requested = false;
    std::string export_output_path;  // empty: the default beside the PDF
};

// True when `arg` is an option of the frame or the device layer that takes
// `next` (null: none) as its value.
using Pdf_Value_Option_Test = bool (*)(std::string_view arg, const char* next);

// Reads the program's own options from the arguments after the program name.
// The document is the first --file/--pdf form or, without one, the first
// argument left after skipping options and their values: the program's own
// list, then `value_option` for every other option of the frame and the
// device layer. A path option without its value prints
// "ERROR: --file/--pdf requires a path argument" on standard error.
Pdf_Viewer_Options pdf_viewer_parse_options(const std::vector<std::string_view>& args,
                                            Pdf_Value_Option_Test value_option);

// The program's markup with the file picker in place.
std::string pdf_viewer_markup();

// The held-back screenshot: the frame's capture is held back at start-up and
// requested again once the first page is shown (or the wait runs out).
struct Pdf_Screenshot_Hold {
    int64_t delay = 0;  // passes left; 0: nothing held back
    bool waits_for_document = false;
    uint64_t wait_budget = 0;
};
// One update pass; true when the capture is to be requested in this pass.
bool pdf_screenshot_hold_pass(Pdf_Screenshot_Hold* hold, bool ready);

// Adds a wheel amount (positive: turned away from the user) and steps one
// page back per 3 gathered, one forward per -3, without rendering. True when
// the page changed.
bool pdf_wheel_turn_pages(Viewer_State* viewer, float* accumulator, float amount);

// Program-wide state of the viewer program.
struct Pdf_Viewer_Program {
    Pdf_Viewer_Options options;
    File_Picker picker;
    Pdf_Screenshot_Hold hold;
    float wheel_accumulator = 0;
    bool start_up_export_failed = false;
    std::string start_up_export_failure;  // to show once the first page is on screen
};
Pdf_Viewer_Program& pdf_program();

void app_post_init(VXUI_State* ui, VX_Dev_App* app);
void pdf_on_update(VXUI_State* ui, VX_Dev_App* app);
void on_pdf_file_chosen(std::string_view path, void* user_data);
// Opens the start-up document; its first page is rendered by the update
// pass. A document the engine cannot open, or one without pages, is named
// in the status line ("Failed to load: %s"), as a file chosen in the finder
// is. True when there is a page to show.
bool pdf_open_start_document(std::string_view path);
// The export the command line asked for, of the open document: the status
// line says how it went (a failure again once the first page is shown); a
// failure is also printed on standard error and makes the program end with
// status 1. False when it failed.
bool pdf_start_up_export();
void on_prev_click(std::string_view button, void* user_data);
void on_next_click(std::string_view button, void* user_data);
bool on_viewer_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* user_data);
// After the frame returns: closes the document and stops the engine.
void pdf_viewer_cleanup();
