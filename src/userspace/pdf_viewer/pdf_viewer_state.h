// The PDF viewer's records and operations: the open document and the viewer
// state (opening, closing, page stepping, error texts), rendering a page to
// fit the page area and handing it to the page image, the status line, and
// the Markdown export of the document's text.
//
// Everything runs on the UI thread. Strings and pixel buffers are owned by
// the records (standard containers stand for the viewer's allocator).
#pragma once

#include "pdf_engine.h"
#include "status_line.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_State;
struct VXUI_Image;

struct PDF_Document {
    Pdf_Engine_Document* handle = nullptr;  // none after closing
    std::string path;
    int64_t page_count = 0;  // 0 when the engine reports fewer than 1
};

// The last rendered page: RGBA, rows packed top to bottom, alpha 255.
struct Render_Frame {
    std::vector<uint8_t> pixels;
    int64_t width = 0, height = 0;
    int64_t stride = 0;  // width * 4
    float page_width_pt = 0, page_height_pt = 0;
};

struct Viewer_State {
    PDF_Document* document = nullptr;
    int64_t current_page = 0;
    int64_t page_count = 0;
    float zoom = 1.0f;
    float min_zoom = 0.25f;
    float max_zoom = 4.0f;
    int64_t viewport_width = 1;
    int64_t viewport_height = 1;
    Render_Frame frame;
    bool needs_render = false;
    std::string current_path;
    std::string last_error;
};

// The program-wide state the operations below read: set up by the viewer
// program's start-up; tests fill it themselves.
struct Pdf_Viewer_App {
    VXUI_State* ui = nullptr;
    Viewer_State* viewer = nullptr;
    VXUI_Image* page_image = nullptr;
    bool page_ready = false;
    Status_Line status{"status_label", {}, {}, false};
};

Pdf_Viewer_App& pdf_app();

// The status line (Label "status_label"), cut to the room the top bar's
// buttons leave it; nothing while no UI state is known.
void pdf_set_status(std::string_view text);

// ---- Document and viewer state --------------------------------------------------

Viewer_State* viewer_state_create();
void viewer_state_destroy(Viewer_State* viewer);

// Opens `path` (trimmed of white space) in the program's viewer, closing the
// previous document first. With render_now the first page is rendered and
// the result is whether it was shown; otherwise it is rendered by the next
// update pass.
bool action_open_file(std::string_view path, bool render_now);
PDF_Document* document_open(std::string_view path);
void document_close(PDF_Document* doc);
// The pages of the document that can be shown: its page count, or fewer
// when pages from some point on cannot be loaded (the count a damaged file
// gives is larger than its pages). A few page loads, whatever the count.
int64_t document_loadable_page_count(PDF_Document* doc);
void action_close_file(Viewer_State* viewer);
void render_frame_destroy(Render_Frame* frame);
void set_owned_string(std::string* target, std::string_view text);
void clear_error(Viewer_State* viewer);
// Steps one page back (-1) or forward (+1), rendering when the page changed.
void viewer_step_page(Viewer_State* viewer, int step);
const char* pdf_error_text(uint32_t code);
// Why the last open of `viewer` did not show a page: the engine's error when
// no document is open, else that it has no pages, else the render's error.
std::string pdf_open_failure_reason(const Viewer_State* viewer);

// Leading and trailing white space (Unicode) removed.
std::string_view pdf_trim_space(std::string_view text);

// ---- Rendering and upload ---------------------------------------------------------

// Renders the current page to fit the viewport and uploads it to the page
// image; true only when the image's texture was replaced.
bool document_render_page_fit_rgba();
// The pixel size of a page of w x h points fitted into the viewport at the
// zoom (the viewport below 1 pixel means 96 pixels per inch). At zoom 1 the
// gap the page leaves across the viewport is even on both sides, so the page
// image centres it on whole pixels.
void pdf_fit_pixel_size(float page_w, float page_h, int64_t viewport_w, int64_t viewport_h, float zoom,
                        int64_t* out_w, int64_t* out_h);
// Draws one page at (pixel_w x pixel_h) on opaque white and converts it to
// RGBA into `frame`. False (engine code set) when the page cannot be drawn.
bool pdf_render_page_rgba(Pdf_Engine_Document* doc, int64_t index, float zoom, int64_t viewport_w,
                          int64_t viewport_h, Render_Frame* frame);
bool image_load_from_data_impl(VXUI_Image* image, const uint8_t* pixels, size_t length, int64_t width,
                               int64_t height);
void image_unload_texture(VXUI_Image* image);
void update_status_line();
std::string pdf_status_line_text(const Viewer_State* viewer);

// ---- Markdown export ------------------------------------------------------------

// False, with a short reason in `why` when there is one, when the export
// failed. When nothing was written (`written_path` empty) an earlier file at
// the output stays as it was; when a page could not be loaded the export
// ends there, and the pages before it are written.
bool export_document_to_markdown_file(PDF_Document* doc, std::string_view source_path,
                                      std::string_view output_path, std::string* written_path,
                                      std::string* why = nullptr);
// The export with its status line: "Exported markdown: PATH", or "Markdown
// export failed" and the reason, also into `said` when given. False when
// the export failed.
bool export_markdown_and_report(PDF_Document* doc, std::string_view source_path, std::string_view output_path,
                                std::string* said = nullptr);
// Page text as Markdown that reads as the page did: every character that
// would start markup is escaped.
std::string escape_page_text_for_markdown(std::string_view text);
// The whole Markdown text. A page that cannot be loaded ends it; its index
// then goes to `stopped_at` (otherwise -1).
std::string convert_document_to_markdown(PDF_Document* doc, int64_t* stopped_at = nullptr);
// The cleaned text of one page (empty when it has none). False when the page
// cannot be loaded.
bool extract_page_text_of_loaded_page(PDF_Document* doc, int64_t index, std::string* text);
std::string extract_page_text(PDF_Document* doc, int64_t index);
// The engine's characters of a page as the clean-up takes them: control
// and non-characters dropped, tabs and no-break spaces made spaces; UTF-16
// halves are left alone (they are no characters).
std::vector<uint32_t> page_chars_to_raw_text(const std::vector<uint32_t>& chars);
std::string normalize_extracted_page_text(const std::vector<uint32_t>& raw);
std::string default_output_path_for_pdf(std::string_view source_path);
void on_export_markdown_click(std::string_view button_name, void* userdata);
