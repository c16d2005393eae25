/*
 * Sends text measuring through one process-wide pointer, g_measurer, which starts at the built-in
 * service and can be swapped at run time. Widths take the theme's size for the font and then go
 * through that pointer; baselines ask it for a centre offset first and fall back to plain
 * arithmetic.
 */
#include "vxui_text_measure.h"

#include "font_registry.h"
#include "text_measure.h"

namespace {

// The renderer's text service, the one the intrinsic sizes use, so sizes
// and text placement agree.
VXUI_Text_Extent service_measure(void*, std::string_view text, VXUI_Font_Type font, float font_size,
                                 float letter_spacing) {
    Text_Size size = measure_text_with_asset(text, font_asset_for_type(font), nullptr, font_size, letter_spacing);
    return {size.width, size.height};
}

const VXUI_Text_Measurer g_service{nullptr, service_measure, nullptr};
const VXUI_Text_Measurer* g_measurer = &g_service;

}  // namespace

const VXUI_Text_Measurer* vxui_text_measurer_current() { return g_measurer; }

void vxui_text_measurer_set(const VXUI_Text_Measurer* measurer) {
    // A measurer without a measure function counts as none, so vxui_measure_text can call through
    // the pointer unchecked. Only the address is kept: the struct must outlive its installation.
    g_measurer = measurer && measurer->measure ? measurer : &g_service;
}

VXUI_Text_Extent vxui_measure_text(std::string_view text, VXUI_Font_Type font, float font_size,
                                   float letter_spacing) {
    return g_measurer->measure(g_measurer->userdata, text, font, font_size, letter_spacing);
}

float vxui_font_size_for(VXUI_Font_Type font) { return vxui_get_font_size(font); }

float vxui_text_width(std::string_view text, VXUI_Font_Type font) {
    if (text.empty()) return 0;
    return vxui_measure_text(text, font, vxui_font_size_for(font), 0).width;
}

float vxui_text_baseline(Widget_Geometry_Context* ctx, VXUI_Font_Type font, float s, float h,
                         bool use_font_description) {
    float offset = 0;
    if (use_font_description && ctx && g_measurer->baseline_center_offset &&
        g_measurer->baseline_center_offset(g_measurer->userdata, ctx, font, s, &offset)) {
        return offset + h * 0.5f;
    }
    // For s = 16 in h = 24 this gives 12 + 4 = 16.
    return s * 0.75f + (h - s) * 0.5f;
}
