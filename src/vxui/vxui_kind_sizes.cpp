// Size policies and intrinsic sizes of the simple kinds.
#include "vxui_kind_sizes.h"

#include "vxui_fatal.h"
#include "vxui_pool.h"
#include "text_measure.h"
#include "vxui_theme.h"

namespace {

using P = VXUI_Size_Policy;

// Hands out a reference into the current theme without a null check, so a theme must be set before
// a kind is asked for its size.
const VXUI_Theme_Metrics& metrics() { return theme_get_current()->metrics; }

int16_t trunc16(float v) {
    // NaN is the one value that differs from itself, and it becomes 0. The range checks come
    // before the cast because converting an out-of-range float to int16_t is undefined; in range
    // the fraction is dropped, so 83.9 gives 83 and -2.7 gives -2.
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return INT16_MAX;
    if (v <= -32768.0f) return INT16_MIN;
    return static_cast<int16_t>(v);
}

float text_width(std::string_view text, VXUI_Font_Type font) {
    // Empty text skips measuring, which leaves the caller with its padding alone.
    if (text.empty()) return 0;
    return measure_text_with_asset(text, font_asset_for_type(font), nullptr, vxui_get_font_size(font), 0).width;
}

template <class T>
T& record(VXUI_Array<T>& array, VXUI_UIIndex index) {
    vxui_bounds_check(index, array.size());
    return array[index];
}

}  // namespace

// The measuring step gives a slot with children the highest policy found among the visible ones,
// so a container's own value here matters mainly while it is empty.
VXUI_Size_Policies bare_get_size_policy() { return {P::Preferred, P::Preferred}; }
VXUI_Size_Policies window_get_size_policy() { return {P::Expanding, P::Expanding}; }
VXUI_Size_Policies hbox_get_size_policy() { return {P::Preferred, P::Preferred}; }
VXUI_Size_Policies vbox_get_size_policy() { return {P::Preferred, P::Preferred}; }
VXUI_Size_Policies scrollview_get_size_policy() { return {P::Expanding, P::Expanding}; }
VXUI_Size_Policies panel_get_size_policy() { return {P::Preferred, P::Preferred}; }
VXUI_Size_Policies card_get_size_policy() { return {P::Preferred, P::Preferred}; }
// Along a box's main axis, Minimum keeps at least the text's width and grows only with a stretch,
// while Fixed holds the height at its hint.
VXUI_Size_Policies label_get_size_policy() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies image_get_size_policy() { return {P::Preferred, P::Preferred}; }
VXUI_Size_Policies button_get_size_policy() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies checkbox_get_size_policy() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies toggleswitch_get_size_policy() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies slider_get_size_policy() { return {P::Expanding, P::Fixed}; }
VXUI_Size_Policies progressbar_get_size_policy() { return {P::Expanding, P::Fixed}; }

// A container's real size is summed from its children when the layout measures it, so it adds
// nothing of its own here.
VXUI_Intrinsic_Size container_get_intrinsic_size(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) { return {0, 0}; }

VXUI_Intrinsic_Size scrollview_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    // Called for its bounds check alone; the size does not depend on the record.
    record(pool->scrollviews, index);
    return {metrics().width_scroll_view, metrics().height_scroll_view};
}

VXUI_Intrinsic_Size label_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_Label& l = record(pool->labels, index);
    const VXUI_Theme_Metrics& m = metrics();
    // The height comes from a fixed sample, not from the label's text, so an empty label is as
    // tall as a filled one.
    float ag = measure_text_with_asset("Ag", font_asset_for_type(l.font), nullptr, vxui_get_font_size(l.font), 0)
                   .height;
    return {trunc16(text_width(l.text, l.font) + m.label_padding_h), trunc16(ag + 2 * m.label_padding_v)};
}

VXUI_Intrinsic_Size image_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_SizeConstraints& c = record(pool->images, index).parent.box_model.constraints;
    const VXUI_Theme_Metrics& m = metrics();
    // Each axis is decided alone and no aspect ratio is kept: a width of 120.5 without a height
    // gives 120 by the theme's image height.
    return {c.width > 0 ? trunc16(c.width) : m.width_image, c.height > 0 ? trunc16(c.height) : m.height_image};
}

VXUI_Intrinsic_Size button_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_Button& b = record(pool->buttons, index);
    const VXUI_Theme_Metrics& m = metrics();
    // Padding is added before truncating: text 40.6 wide with padding 10 gives 60.
    return {trunc16(text_width(b.text, b.font) + 2 * m.button_padding_h), m.height_button};
}

VXUI_Intrinsic_Size checkbox_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_Checkbox& c = record(pool->checkboxes, index);
    const VXUI_Theme_Metrics& m = metrics();
    // Without text the gap and the right padding are dropped too. With text 50, box 16, gap 8 and
    // right padding 4 the width is 78.
    float w = c.text.empty() ? m.check_box_size
                             : text_width(c.text, c.font) + (m.check_box_size + m.check_gap) + m.check_padding_r;
    return {trunc16(w), m.height_checkbox};
}

VXUI_Intrinsic_Size toggleswitch_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool->toggleswitches, index);
    return {metrics().width_toggle_switch, metrics().height_toggle_switch};
}

VXUI_Intrinsic_Size slider_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool->sliders, index);
    return {metrics().width_slider, metrics().height_slider};
}

VXUI_Intrinsic_Size progressbar_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool->progressbars, index);
    return {metrics().width_progress_bar, metrics().height_progress_bar};
}
