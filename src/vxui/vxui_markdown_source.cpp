#include "vxui_markdown_source.h"

#include <new>

MD_Document* vxui_markdown_set_source(VXUI_Markdown* widget, std::string_view text) {
    if (!widget) return nullptr;
    std::string().swap(widget->source);
    document_destroy(widget->document);
    widget->document = nullptr;
    widget->is_streaming = false;
    // Image entries keep their loaded textures for the next document, but
    // their blocks went with the old one: unlink them and stop drawing them
    // until the new document's image pass links them again.
    for (MD_Embedded_Image& image : widget->embedded_images) {
        image.block = nullptr;
        image.render_w = image.render_h = 0;
    }
    try {
        widget->source.assign(text);
    } catch (const std::bad_alloc&) {
        widget->source.clear();  // parsing still reads the caller's text
    }
    MD_Document* document = parse_document(text);
    widget->geometry_dirty = true;
    if (!document) return nullptr;
    widget->document = document;
    widget->content_revision += 1;
    widget->layout_width = 0;
    widget->layout_cache_key = 0;
    widget->layout_content_revision = 0;
    widget->layout_doc_ptr = nullptr;
    widget->parent.box_model.content_height = 0;
    widget->visible_start = 0;
    widget->visible_end = -1;
    widget->highlight_cap_warning_shown = false;
    widget->parent.dirty_flags |= uint8_t(1u << uint8_t(Dirty_Flag::Geometry)) | uint8_t(1u << uint8_t(Dirty_Flag::Text));
    return document;
}
