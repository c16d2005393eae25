#include "markdown_frame_layout.h"

#include <algorithm>

#include "md_layout.h"
#include "vxui_theme.h"

namespace {

void reset_for_layout(VXUI_Markdown* w) {
    w->highlight_cap_warning_shown = false;
    w->parent.box_model.content_height = 0;
    w->content_margin_x = 0;
    w->visible_start = 0;
    w->visible_end = -1;
    w->document->total_height = 0;
}

void find_visible_range(VXUI_Markdown* w, float scroll, float viewport_h) {
    const std::vector<MD_Block*>& top = w->document->root->children;
    const int64_t count = static_cast<int64_t>(top.size());
    if (count == 0) {
        w->visible_start = 0;
        w->visible_end = -1;
        return;
    }
    // First block whose bottom is not above the scroll offset.
    const auto first = std::partition_point(top.begin(), top.end(), [scroll](const MD_Block* b) {
        return b->computed_y + b->computed_h < scroll;
    });
    w->visible_start = std::clamp<int64_t>(first - top.begin(), 0, count - 1);
    // Last block whose top is not below the viewport's bottom.
    const float bottom = scroll + viewport_h;
    const auto past = std::partition_point(top.begin(), top.end(),
                                           [bottom](const MD_Block* b) { return b->computed_y <= bottom; });
    w->visible_end = std::min<int64_t>((past - top.begin()) - 1, count - 1);
}

}  // namespace

void md_place_block_pictures(VXUI_Markdown* w, const MD_Block* block, float x, float top, float available) {
    if (!md_block_shows_pictures(block) || !(block->image_height > 0)) return;
    const float area_top = top + block->image_top;
    const auto own = w->images_of_block.find(block);
    if (own == w->images_of_block.end()) return;
    for (size_t index : own->second) {
        MD_Embedded_Image& image = w->embedded_images[index];
        const float room = available - image.flow_x;
        if (!image.is_loaded || !(image.flow_w > 0) || !(room > 0)) {
            image.render_w = image.render_h = 0;
            continue;
        }
        const float scale = std::min(1.0f, room / image.flow_w);
        image.render_x = x + image.flow_x;
        image.render_y = area_top + image.flow_y;
        image.render_w = image.flow_w * scale;
        image.render_h = image.flow_h * scale;
    }
}

void md_place_embedded_images(VXUI_Markdown* w, const MD_Block* block, const MD_Theme* theme, float scroll, float x,
                              float margin_x, float content_width) {
    md_place_block_pictures(w, block, margin_x + x, block->computed_y - scroll, content_width - x);
    float child_x = x;
    // The same indents as the layout, so images line up with the text.
    if (block->kind == MD_Block_Kind::Quote) child_x = x + md_quote_child_indent(theme);
    else if (block->kind == MD_Block_Kind::List) child_x = x + theme->list_indent;
    for (const MD_Block* child : block->children)
        md_place_embedded_images(w, child, theme, scroll, child_x, margin_x, content_width);
}

Markdown_Frame_Layout markdown_layout_frame(VXUI_Markdown* w, Markdown_Pass_Mode mode, float viewport_w,
                                            float viewport_h) {
    Markdown_Frame_Layout out{};
    if (!w || !w->document || !w->document->root) return out;
    const VXUI_Theme& theme = *theme_get_current();
    out.typography = md_derive_theme(w->theme, theme);
    const MD_Theme* t = &out.typography;

    static Markdown_Font_Table fonts;
    if (mode == Markdown_Pass_Mode::Declare) {
        fonts = md_font_table_from_roles();
        markdown_measure_publish(&fonts, font_current_map());
    }
    if (w->document->root->children.empty()) return out;
    out.laid_out = true;

    float content_w = 0;
    float margin = compute_reading_column(t, &content_w, viewport_w);
    const uint64_t typography_key = md_layout_key_typography(*t, fonts);
    VXUI_WidgetBoxModel& box = w->parent.box_model;
    // With `stop_below` above 0 the layout may stop once the document is
    // known to be taller than that; it then returns true, and a full layout
    // has to follow before anything reads the blocks.
    auto lay_out = [&](float width, float stop_below) {
        w->layout_width = width;
        w->layout_cache_key = md_layout_key_finish(typography_key, w->content_revision, width);
        w->layout_content_revision = w->content_revision;
        w->layout_doc_ptr = w->document;
        reset_for_layout(w);
        float height = 0;
        const bool stopped = layout_document_until(w->document, t, width, stop_below, &height);
        box.content_height = height;
        out.relaid_out = true;
        return stopped;
    };
    const float sw = theme.scrollview.scrollbar_width > 0 ? theme.scrollview.scrollbar_width : 8.0f;
    float narrowed_w = 0;
    const float narrowed_margin =
        compute_reading_column(t, &narrowed_w, std::max(viewport_w - sw - 2 - std::max(sw / 2, 4.0f), 0.0f));
    auto cached_at = [&](float width) {
        return w->layout_doc_ptr == w->document && w->layout_content_revision == w->content_revision &&
               w->layout_width == width &&
               w->layout_cache_key == md_layout_key_finish(typography_key, w->content_revision, width);
    };
    // A layout made at the scrollbar's narrower width stands as well while
    // the document still needs the scrollbar; otherwise a tall document
    // would be laid out twice in every frame.
    const bool stands = cached_at(content_w) || (box.content_height > viewport_h && cached_at(narrowed_w));
    // The full width only has to show whether the document fits; a tall one
    // is laid out in full at the scrollbar's width below, so the wide pass
    // stops at the viewport's bottom instead of laying out everything twice.
    if (!stands && lay_out(content_w, viewport_h) && narrowed_w == content_w) lay_out(content_w, 0.0f);

    if (box.content_height > viewport_h) {
        // A scrollbar will show: the column narrows by its room.
        if (narrowed_w != w->layout_width) lay_out(narrowed_w, 0.0f);
        content_w = narrowed_w;
        margin = narrowed_margin;
    }
    box.content_width = content_w;
    w->content_margin_x = margin;

    const float content_h = box.content_height > 0 ? box.content_height : w->document->total_height;
    box.scroll_y = std::clamp(box.scroll_y, 0.0f, std::max(content_h - viewport_h, 0.0f));
    if (!(content_h - viewport_h > 0)) {
        w->scrollbar_hovered = false;
        w->scrollbar_dragging = false;
    }
    find_visible_range(w, box.scroll_y, viewport_h);
    if (!w->embedded_images.empty()) {
        // Only the pictures of visible blocks are placed, so that a frame
        // costs the same in a long document; the others stop being drawn
        // until their block comes into view again.
        for (MD_Embedded_Image& image : w->embedded_images) image.render_w = image.render_h = 0;
        const std::vector<MD_Block*>& top = w->document->root->children;
        for (int64_t i = w->visible_start; i <= w->visible_end && i < int64_t(top.size()); ++i)
            md_place_embedded_images(w, top[size_t(i)], t, box.scroll_y, 0.0f, margin, content_w);
    }
    return out;
}
