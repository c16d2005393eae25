// Pictures of Markdown paragraphs: one entry per reference, with its
// reserved height, and one picture per file, shared by every reference
// that resolves to it. A relative href names a file beside the document;
// what a document can name is limited to regular picture files of bounded
// size, and its pictures together to a budget of decoded bytes.
#include <stdlib.h>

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

// The file an href names: a relative one beside the document, in its
// canonical form (links and dot segments resolved) so that every spelling
// of one file finds the same picture. A name that does not resolve (no
// such file) and a refused one stand for themselves.
std::string resolve_href(const VXUI_Markdown* w, const std::string& href) {
    if (md_image_href_refused(href)) return href;
    std::string path = href;
    if (href[0] != '/' && !w->document_folder.empty()) path = w->document_folder + "/" + href;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string canonical(real);
    ::free(real);
    return canonical;
}

const std::string& picture_path(VXUI_Markdown* w, const std::string& href) {
    auto it = w->picture_paths.find(href);
    if (it == w->picture_paths.end()) it = w->picture_paths.emplace(href, resolve_href(w, href)).first;
    return it->second;
}

bool same_texture(const VXUI_Texture_Handle& a, const VXUI_Texture_Handle& b) {
    return a.index == b.index && a.gen == b.gen;
}

bool holds_texture(const std::vector<VXUI_Texture_Handle>& list, const VXUI_Texture_Handle& h) {
    return std::any_of(list.begin(), list.end(), [&](const VXUI_Texture_Handle& k) { return same_texture(k, h); });
}

uint64_t picture_budget(const VXUI_Markdown* w) {
    return w->picture_budget > 0 ? w->picture_budget : MD_PICTURE_BUDGET_BYTES;
}

// Pictures no reference of the current document has named give their
// bytes back; references of earlier documents that showed them load them
// again when they return.
void evict_unused_pictures(VXUI_Markdown* w, VX_App* app) {
    // Once per document: after that every picture held is one it named.
    if (w->picture_evicted_generation == w->picture_generation) return;
    w->picture_evicted_generation = w->picture_generation;
    std::vector<VXUI_Texture_Handle> released;
    for (auto it = w->picture_files.begin(); it != w->picture_files.end();) {
        if (it->second.generation == w->picture_generation || !it->second.is_loaded) {
            ++it;
            continue;
        }
        released.push_back(it->second.texture);
        w->picture_bytes -= std::min(w->picture_bytes, it->second.bytes);
        it = w->picture_files.erase(it);
    }
    if (released.empty()) return;
    for (MD_Embedded_Image& image : w->embedded_images)
        if (holds_texture(released, image.texture_id)) image.texture_id = {}, image.is_loaded = false;
    image_textures_release(app, released.data(), released.size());
}

void load_picture(VXUI_Markdown* w, const std::string& path, MD_Picture_File* file, VX_App* app) {
    if (md_image_href_refused(path)) {
        VX_LOG_WARN("Markdown image not loaded (not a file path): %s", path.c_str());
        file->load_error = true;
        return;
    }
    const uint64_t budget = picture_budget(w);
    constexpr uint64_t largest = MD_IMAGE_MAX_PIXELS * 4;
    if (budget - std::min(budget, w->picture_bytes) < largest) evict_unused_pictures(w, app);
    const uint64_t left = budget - std::min(budget, w->picture_bytes);
    const uint64_t max_pixels = std::min(MD_IMAGE_MAX_PIXELS, left / 4);
    Image_File_Texture loaded;
    std::string error = "no room left";
    if (max_pixels == 0 || !image_texture_from_file(path, app, max_pixels, &loaded, &error)) {
        if (max_pixels < MD_IMAGE_MAX_PIXELS)
            VX_LOG_WARN("Markdown image not loaded: %s (the document's pictures hold %llu of %llu bytes)",
                        error.c_str(), static_cast<unsigned long long>(w->picture_bytes),
                        static_cast<unsigned long long>(budget));
        else
            VX_LOG_WARN("Markdown image not loaded: %s", error.c_str());
        file->load_error = true;
        return;
    }
    file->texture = loaded.texture;
    file->native_w = loaded.width;
    file->native_h = loaded.height;
    file->bytes = uint64_t(loaded.width) * uint64_t(loaded.height) * 4;
    file->is_loaded = true;
    w->picture_bytes += file->bytes;
}

// The entry of the block's picture: its own, else one a replaced document
// left for the same href, else a new one.
MD_Embedded_Image* entry_for(VXUI_Markdown* w, MD_Block* block, const std::string& href) {
    const auto own = w->image_of_block.find(block);
    if (own != w->image_of_block.end() && w->embedded_images[own->second].href == href)
        return &w->embedded_images[own->second];
    size_t index = w->embedded_images.size();
    const auto left = w->unlinked_images.find(href);
    if (left != w->unlinked_images.end() && !left->second.empty()) {
        index = left->second.back();
        left->second.pop_back();
    } else {
        MD_Embedded_Image fresh;
        fresh.href = href;
        w->embedded_images.push_back(std::move(fresh));
    }
    w->embedded_images[index].block = block;
    w->image_of_block[block] = index;
    return &w->embedded_images[index];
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

    MD_Embedded_Image* entry = entry_for(w, block, span->href);
    entry->path = picture_path(w, span->href);
    MD_Picture_File& file = w->picture_files[entry->path];
    // A file that failed for an earlier document (missing then, or past
    // the budget) is tried once more for this one.
    if (file.generation != w->picture_generation && file.load_error) file.load_error = false;
    file.generation = w->picture_generation;
    if (!file.is_loaded && !file.load_error && app) load_picture(w, entry->path, &file, app);
    entry->texture_id = file.texture;
    entry->native_w = file.native_w;
    entry->native_h = file.native_h;
    entry->is_loaded = file.is_loaded;
    entry->load_error = file.load_error;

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
    auto add = [&](const VXUI_Texture_Handle& h) {
        if (h.gen != 0 && !holds_texture(unique, h)) unique.push_back(h);
    };
    for (const MD_Embedded_Image& image : w->embedded_images) add(image.texture_id);
    for (const auto& [path, file] : w->picture_files) add(file.texture);
    image_textures_release(app, unique.data(), unique.size());
    for (MD_Embedded_Image& image : w->embedded_images) {
        image.texture_id = {};
        image.is_loaded = false;
    }
    w->picture_files.clear();
    w->picture_bytes = 0;
}
