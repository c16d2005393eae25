// The standard-error line each screenshot is reported with: the frame and
// swapchain image it came from, the redraw state, the image pass's counts
// and, for the document viewers, their status text and page image, so a
// capture that shows the wrong picture can be told from one that shows a
// stale frame.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <string>

struct VX_App;

struct Capture_Report {
    int64_t frame = 0;
    uint32_t swap_idx = 0;
    std::string status;  // the "status_label" Label's text
    bool scene_dirty = false;
    bool any_dirty = false;
    uint32_t last_rendered = 0;
    uint32_t images = 0;
    uint32_t image_draws = 0;
    // The "page_image" Image
    bool page_image_loaded = false;
    bool tex_valid = false;
    int64_t image_width = 0, image_height = 0;
    VXUI_Rect rect{};
    int err = 0;
    int32_t cap_idx = 0;
};

// Reads the application and its UI state as they are after the frame; a
// widget of either name that is missing or of another kind reads as empty.
Capture_Report capture_report_gather(const VX_App* app, int err, int32_t cap_idx);

// "PDFDBG capture: frame=... cap_idx=..." without a line break.
std::string capture_report_line(const Capture_Report& report);
