// Pictures of Markdown paragraphs, headings and list items: one entry per
// reference, with its reserved height, and one picture per file, shared by
// every reference that resolves to it. A relative href names a file beside
// the document; what a document can name is limited to regular picture
// files of bounded size, and its pictures together to a budget of decoded
// bytes.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "image_batch.h"
#include "log.h"
#include "markdown_geometry.h"
#include "md_layout.h"

namespace {

// Room between two pictures of one line and between lines of pictures.
constexpr float PICTURE_GAP = 4;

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

// The entry of the block's picture number `ordinal`: its own, else one a
// replaced document left for the same href, else a new one.
MD_Embedded_Image* entry_for(VXUI_Markdown* w, MD_Block* block, size_t ordinal, const std::string& href) {
    std::vector<size_t>& own = w->images_of_block[block];
    if (ordinal < own.size() && w->embedded_images[own[ordinal]].href == href) return &w->embedded_images[own[ordinal]];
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
    std::vector<size_t>& list = w->images_of_block[block];  // the look-up above may have moved
    if (ordinal < list.size()) {
        MD_Embedded_Image& replaced = w->embedded_images[list[ordinal]];
        replaced.block = nullptr;
        replaced.render_w = replaced.render_h = 0;
        w->unlinked_images[replaced.href].push_back(list[ordinal]);
        list[ordinal] = index;
    } else {
        list.push_back(index);
    }
    return &w->embedded_images[index];
}

// Links a picture entry to its file, loading the file the first time.
void link_picture(VXUI_Markdown* w, MD_Embedded_Image* entry, const std::string& href, VX_App* app) {
    entry->path = picture_path(w, href);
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
}

// The size a picture is shown at: its own, scaled down (aspect kept) only
// when it is wider than the column; a picture still loading holds a line
// of 200 across the column, one that failed takes no room.
void picture_box(const MD_Embedded_Image& e, float column_width, float* w, float* h) {
    *w = *h = 0;
    if (e.is_loaded && e.native_w > 0 && e.native_h > 0) {
        const float scale = std::min(1.0f, std::max(column_width, 0.0f) / float(e.native_w));
        *w = float(e.native_w) * scale;
        *h = float(e.native_h) * scale;
    } else if (!e.load_error) {
        *w = std::max(column_width, 0.0f);
        *h = 200;
    }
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
    if (!md_block_shows_pictures(block)) return changed;

    // Every picture of the block, in reading order, left to right on a line
    // while they fit the column, then on the next line; a line is as tall as
    // its tallest picture.
    float x = 0, line_top = 0, line_h = 0;
    size_t ordinal = 0;
    for (const MD_Span& span : block->spans) {
        if (span.kind != MD_Span_Kind::Image || span.href.empty()) continue;
        MD_Embedded_Image* entry = entry_for(w, block, ordinal++, span.href);
        link_picture(w, entry, span.href, app);
        float pw = 0, ph = 0;
        picture_box(*entry, column_width, &pw, &ph);
        if (!(pw > 0) || !(ph > 0)) {
            entry->flow_w = entry->flow_h = 0;
            continue;
        }
        if (x > 0 && x + pw > column_width) {
            line_top += line_h + PICTURE_GAP;
            x = line_h = 0;
        }
        entry->flow_x = x;
        entry->flow_y = line_top;
        entry->flow_w = pw;
        entry->flow_h = ph;
        x += pw + PICTURE_GAP;
        line_h = std::max(line_h, ph);
    }
    if (ordinal == 0) return changed;
    const float height = line_top + line_h;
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
