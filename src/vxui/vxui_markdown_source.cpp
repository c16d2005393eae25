#include "vxui_markdown_source.h"

#include <new>

namespace {

// Drops the previous source and document; image entries keep their loaded
// textures for the next document, but their blocks went with the old one:
// unlink them and stop drawing them until the new document's image pass
// links them again.
void drop_previous(VXUI_Markdown* widget) {
    std::string().swap(widget->source);
    document_destroy(widget->document);
    widget->document = nullptr;
    widget->is_streaming = false;
    widget->images_of_block.clear();
    widget->unlinked_images.clear();
    widget->picture_paths.clear();
    ++widget->picture_generation;
    // From the back, so that a returning reference takes the first entry
    // of its href.
    for (size_t i = widget->embedded_images.size(); i-- > 0;) {
        MD_Embedded_Image& image = widget->embedded_images[i];
        image.block = nullptr;
        image.render_w = image.render_h = 0;
        widget->unlinked_images[image.href].push_back(i);
    }
}

MD_Document* install(VXUI_Markdown* widget, MD_Document* document) {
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

}  // namespace

MD_Document* vxui_markdown_set_source(VXUI_Markdown* widget, std::string_view text) {
    if (!widget) return nullptr;
    drop_previous(widget);
    try {
        widget->source.assign(text);
    } catch (const std::bad_alloc&) {
        widget->source.clear();  // parsing still reads the caller's text
    }
    return install(widget, parse_document(text));
}

MD_Document* vxui_markdown_set_parsed_source(VXUI_Markdown* widget, std::string&& text, MD_Document* document) {
    if (!widget) {
        document_destroy(document);
        return nullptr;
    }
    drop_previous(widget);
    widget->source = std::move(text);
    return install(widget, document);
}

void vxui_markdown_set_document_folder(VXUI_Markdown* widget, std::string_view folder) {
    if (!widget || widget->document_folder == folder) return;
    widget->document_folder.assign(folder);
    widget->picture_paths.clear();
    // The pictures are looked for again, in the new folder.
    widget->image_scan_doc = nullptr;
}
