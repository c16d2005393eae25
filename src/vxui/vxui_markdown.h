// The Markdown widget's record. The widget tree's pool holds it by value, so
// it is declared here; the document model it points at lives in the data
// models below the tree, and the widget's procedures above it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "md_document.h"
#include "md_highlight.h"
#include "md_theme.h"
#include "vxui_texture_handle.h"
#include "vxui_widget_base.h"

// An image shown in a paragraph, heading or list item. `render_x` already
// includes the reading column's left margin; `render_w` is measured from
// the content width.
struct MD_Embedded_Image {
    std::string href;
    VXUI_Texture_Handle texture_id;
    bool is_loaded = false;
    bool load_error = false;
    int64_t native_w = 0, native_h = 0;
    MD_Block* block = nullptr;  // nil when the block's document was replaced
    float render_x = 0, render_y = 0, render_w = 0, render_h = 0;
    // Its place in the picture area of its block (below the text), as the
    // picture search laid the block's pictures out in reading order.
    float flow_x = 0, flow_y = 0, flow_w = 0, flow_h = 0;
    std::string path;  // the picture file the href resolved to (its key in `picture_files`)
};

// A picture file as the widget holds it, shared by every reference that
// resolves to the same file, however it is spelled.
struct MD_Picture_File {
    VXUI_Texture_Handle texture;
    int64_t native_w = 0, native_h = 0;
    bool is_loaded = false;
    bool load_error = false;
    uint64_t bytes = 0;       // decoded size, counted against the budget
    uint64_t generation = 0;  // the last document (`picture_generation`) that named it
};

// Decoded bytes the pictures of one document may hold together; a picture
// past them shows as missing (its alt text stays).
inline constexpr uint64_t MD_PICTURE_BUDGET_BYTES = 512ull << 20;

// An incremental parser; nothing in this system makes one.
struct Stream_Parser;

struct VXUI_Markdown {
    VXUI_WidgetBase parent;
    std::string source;
    MD_Document* document;  // owned; nil before the first source or after a failed parse
    MD_Theme theme;
    Stream_Parser* stream_parser;
    bool is_streaming;
    bool auto_scroll;
    bool scrollbar_hovered;
    bool scrollbar_dragging;
    float scrollbar_drag_offset;
    int64_t visible_start, visible_end;
    bool geometry_dirty;
    uint64_t content_revision;
    float layout_width;
    uint64_t layout_cache_key;
    uint64_t layout_content_revision;
    const MD_Document* layout_doc_ptr;
    float content_margin_x;
    bool highlight_cap_warning_shown;
    Highlight_Context highlight_ctx;
    std::vector<MD_Embedded_Image> embedded_images;
    // What the last search for pictures ran on (document, revision, column
    // width); the geometry pass searches again only when one changes.
    const MD_Document* image_scan_doc;
    uint64_t image_scan_revision;
    float image_scan_width;
    // Relative picture paths resolve against this folder (the document's);
    // empty: the working folder.
    std::string document_folder;
    // Look-ups over `embedded_images` for the current document: the entries
    // of each block in reading order, and by href the entries a replaced
    // document left unlinked (taken from the back). Both are rebuilt with
    // every source.
    std::unordered_map<const MD_Block*, std::vector<size_t>> images_of_block;
    std::unordered_map<std::string, std::vector<size_t>> unlinked_images;
    // Picture files by canonical path, the href each name resolved to for
    // the current document, the decoded bytes held and their budget (0: the
    // default), and the number of the current document.
    std::unordered_map<std::string, MD_Picture_File> picture_files;
    std::unordered_map<std::string, std::string> picture_paths;
    uint64_t picture_bytes;
    uint64_t picture_budget;
    uint64_t picture_generation;
    uint64_t picture_evicted_generation;  // the document for which unused pictures were last let go
};

// Frees what the record owns (document, source, highlight contexts, image
// entries); the record stays usable, empty.
inline void vxui_markdown_release_owned(VXUI_Markdown* r) {
    document_destroy(r->document);
    r->document = nullptr;
    r->layout_doc_ptr = nullptr;
    r->image_scan_doc = nullptr;
    std::string().swap(r->source);
    highlight_context_destroy(&r->highlight_ctx);
    std::vector<MD_Embedded_Image>().swap(r->embedded_images);
    r->images_of_block.clear();
    r->unlinked_images.clear();
    r->picture_files.clear();
    r->picture_paths.clear();
    r->picture_bytes = 0;
}
