// The PDF engine boundary: plain procedures over opaque records, the only
// place that talks to MuPDF. MuPDF reports failures by long jumps; every
// call into it is wrapped here, so no jump ever crosses this interface and
// callers see error codes only.
//
// Failures leave a code that pdf_engine_last_error() answers until the next
// failing call, in the numbering the viewer's messages use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum Pdf_Error_Code : uint32_t {
    PDF_ERR_SUCCESS = 0,
    PDF_ERR_UNKNOWN = 1,
    PDF_ERR_FILE = 2,      // not found or could not be opened
    PDF_ERR_FORMAT = 3,    // not a PDF, or damaged beyond repair
    PDF_ERR_PASSWORD = 4,  // a password is needed
    PDF_ERR_SECURITY = 5,  // an encryption scheme the engine cannot read
    PDF_ERR_PAGE = 6,      // page missing or its content cannot be read
};

struct Pdf_Engine_Document;
struct Pdf_Engine_Page;

// Documents hold the engine: it starts when the count of open documents goes
// from 0 to 1 and is torn down when it goes back to 0.
int64_t pdf_engine_user_count();
// How many times the engine has been started since the process began (so a
// caller can see that a reopen restarted it).
int64_t pdf_engine_start_count();

// Opens a PDF file without a password. Nothing (and the code set) when the
// file cannot be read, is not a PDF, or needs a password.
Pdf_Engine_Document* pdf_engine_open(const char* path);
void pdf_engine_close(Pdf_Engine_Document* doc);
// The page count; -1 when it cannot be read.
int64_t pdf_engine_page_count(Pdf_Engine_Document* doc);
Pdf_Error_Code pdf_engine_last_error();
// Records a failure found by a caller of the engine (a page too large to
// draw, say) so that it reads like the engine's own.
void pdf_engine_set_last_error(Pdf_Error_Code code);

Pdf_Engine_Page* pdf_engine_load_page(Pdf_Engine_Document* doc, int64_t index);
void pdf_engine_close_page(Pdf_Engine_Page* page);
// Page size in points, as shown (rotation applied).
float pdf_engine_page_width(Pdf_Engine_Page* page);
float pdf_engine_page_height(Pdf_Engine_Page* page);

// A target of 32-bit pixels, bytes red, green, blue, alpha, rows `stride`
// bytes apart. Always in this order: the engine's blend modes that mix hue,
// saturation and luminosity take a pixel's first three bytes as red, green
// and blue, so any other order gives them wrong colours.
struct Pdf_Bitmap {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t stride = 0;
};

// Draws the page into the bitmap, scaled by (scale_x, scale_y) from points
// to pixels, through the page drawing device (pdf_slug_device.h). False
// (and the code set) when the page content could not be run at all; an
// element that fails on its own (a damaged image, say) is left out.
bool pdf_engine_render_page(Pdf_Engine_Page* page, const Pdf_Bitmap* bitmap, float scale_x, float scale_y);

// The page's characters in reading order as code points, with a line feed
// after each line of text. False (and the code set) when the page has no
// readable text layer.
bool pdf_engine_page_text(Pdf_Engine_Page* page, std::vector<uint32_t>* out);
