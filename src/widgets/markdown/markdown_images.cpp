// Pictures of Markdown paragraphs: one entry per reference, loaded once per
// file name and shared by every reference to it, with their reserved
// height. The href is a file path as written in the document; what a
// document can name is limited to regular picture files of bounded size.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "image_batch.h"
#include "log.h"
#include "markdown_geometry.h"

namespace {

const MD_Span* first_image_span(const MD_Block* block) {
    for (const MD_Span& span : block->spans)
        if (span.kind == MD_Span_Kind::Image) return span.href.empty() ? nullptr : &span;
    return nullptr;
}

void load_entry(MD_Embedded_Image* entry, VX_App* app) {
    if (md_image_href_refused(entry->href)) {
        VX_LOG_WARN("Markdown image not loaded (not a file path): %s", entry->href.c_str());
        entry->load_error = true;
        return;
    }
    Image_File_Texture loaded;
    std::string error;
    if (!image_texture_from_file(entry->href, app, MD_IMAGE_MAX_PIXELS, &loaded, &error)) {
        VX_LOG_WARN("Markdown image not loaded: %s", error.c_str());
        entry->load_error = true;
        return;
    }
    entry->texture_id = loaded.texture;
    entry->native_w = loaded.width;
    entry->native_h = loaded.height;
    entry->is_loaded = true;
}

}  // namespace

bool md_image_href_refused(std::string_view href) {
    // scheme ":" as in a URL; a path's first component never carries one
    // that the document could mean as a local file.
    if (href.empty() || !std::isalpha(static_cast<unsigned char>(href[0]))) return href.empty();
    for (size_t i = 1; i < href.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(href[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

bool md_embedded_image_get_or_create(VXUI_Markdown* w, MD_Block* block, VX_App* app, float column_width) {
    bool changed = false;
    for (MD_Block* child : block->children) changed = md_embedded_image_get_or_create(w, child, app, column_width) || changed;
    if (block->kind != MD_Block_Kind::Paragraph) return changed;
    const MD_Span* span = first_image_span(block);
    if (!span) return changed;

    MD_Embedded_Image* entry = nullptr;
    const MD_Embedded_Image* same_file = nullptr;
    for (MD_Embedded_Image& image : w->embedded_images) {
        if (image.href != span->href) continue;
        if (image.block == block) {
            entry = &image;
            break;
        }
        if (!same_file) same_file = &image;
    }
    if (!entry) {
        // An entry of a replaced document takes this block again, so that
        // a reference that comes back finds its picture without a new one.
        for (MD_Embedded_Image& image : w->embedded_images)
            if (image.href == span->href && image.block == nullptr) {
                entry = &image;
                entry->block = block;
                break;
            }
    }
    if (!entry) {
        MD_Embedded_Image fresh;
        fresh.href = span->href;
        fresh.block = block;
        if (same_file) {
            fresh.texture_id = same_file->texture_id;
            fresh.native_w = same_file->native_w;
            fresh.native_h = same_file->native_h;
            fresh.is_loaded = same_file->is_loaded;
            fresh.load_error = same_file->load_error;
        } else if (app) {
            load_entry(&fresh, app);
        }
        w->embedded_images.push_back(std::move(fresh));
        entry = &w->embedded_images.back();
    }
    float height = 200;
    if (entry->is_loaded && entry->native_w > 0 && entry->native_h > 0)
        height = column_width / (float(entry->native_w) / float(entry->native_h));
    else if (entry->load_error)
        height = 0;
    if (height != block->image_height) {
        block->image_height = height;
        changed = true;
    }
    return changed;
}

void md_embedded_images_release(VXUI_Markdown* w, VX_App* app) {
    // Entries of one file share its texture: release each texture once.
    std::vector<VXUI_Texture_Handle> unique;
    for (const MD_Embedded_Image& image : w->embedded_images) {
        if (image.texture_id.gen == 0) continue;
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const VXUI_Texture_Handle& h) {
            return h.index == image.texture_id.index && h.gen == image.texture_id.gen;
        });
        if (!seen) unique.push_back(image.texture_id);
    }
    image_textures_release(app, unique.data(), unique.size());
    for (MD_Embedded_Image& image : w->embedded_images) {
        image.texture_id = {};
        image.is_loaded = false;
    }
}
