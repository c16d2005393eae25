// The emitting half of the Markdown widget's geometry pass: a laid-out
// document becomes background rectangles, quote bars, list markers, table
// borders and text runs in widget-local coordinates, in the same sequence
// in the declare pass (counts) and the write pass (geometry), followed by
// the scrollbar. The picture files of paragraphs, headings and list items
// are found and loaded here too, before layout, so that their height is
// reserved.
//
// Sections: the pass, block emission, code blocks, tables, scrollbar,
// embedded images.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry_store.h"
#include "geometry_trace.h"
#include "markdown_emit_text.h"
#include "vxui_markdown.h"
#include "vxui_shape_emitter.h"

struct VXUI_Theme;
struct VXUI_WidgetPool;
struct VX_App;

// ------------------------------------------------------------------ the pass

// Declares (mode VXUI_MODE_DECLARE) or writes (VXUI_MODE_WRITE) the widget's
// geometry for its rectangle. All zero for an index outside the pool or a
// widget without a document; the write pass writes nothing then.
Geometry_Decl markdown_geometry_pass(VXUI_WidgetPool* pool, VXUI_UIIndex index, Geometry_Slot* slot,
                                     Widget_Geometry_Context* ctx, uint32_t mode, VXUI_Rect rect);

// ---------------------------------------------------------- block emission

struct MD_Emit_Context {
    Geometry_Decl* decl;
    Geometry_Slot* slot;
    Widget_Geometry_Context* ctx;
    uint32_t mode;
    VXUI_Markdown* widget;
    const MD_Theme* t;         // the frame's typography
    const VXUI_Theme* theme;   // token colours
    float origin_x;            // left edge of the reading column
    float content_w;
    float scroll;
    VXUI_Text_Clip clip;       // the widget's rectangle, widget-local
    std::vector<Highlight_Token>* scratch;
};

// Whether this is the write pass of a traced frame: the geometry trace
// then records the blocks, lines and segments.
inline bool md_tracing(const MD_Emit_Context* e) {
    return trace_geometry_active() && (e->mode & VXUI_MODE_WRITE) && e->ctx && e->ctx->state;
}

struct MD_List_Context {
    bool is_list = false;
    bool ordered = false;
    int64_t number = 0;
};

void emit_block_geometry(MD_Emit_Context* e, const MD_Block* block, const MD_List_Context* list, float x, int depth,
                         const MD_Block* parent);
// One wrapped line [start, start + length) of a block with spans; returns
// the pen x after it.
float emit_rich_text_line(MD_Emit_Context* e, const MD_Block* block, int64_t start, int64_t length, float x,
                          float baseline, float size, float line_height, float tracking, VXUI_Font_Type base_font,
                          uint32_t base_color, const MD_Text_Context* text_ctx);
// The lines of a block that meet the clip: [first, last], last < first
// when none.
struct MD_Line_Range {
    int64_t first, last;
};
MD_Line_Range md_visible_lines(const MD_Emit_Context* e, float top, float line_height, int64_t count);

// The theme's 0xRRGGBBAA word as a packed shape colour.
uint32_t md_pack_color(uint32_t rgba);
// A filled rectangle cut to the widget's rectangle. The document scrolls
// under the widget, and a block partly outside it must not paint over what
// lies above or below the widget.
void md_fill_clipped(MD_Emit_Context* e, VXUI_Color color, float x, float y, float w, float h, float radius);

// ------------------------------------------------------------- code blocks

// A code block's width: its widest line and the padding on both sides. Its
// lines are never wrapped, so a long one makes the block run past the
// column, and the sideways scroll brings its end into view.
float md_code_block_width(const MD_Theme* t, const MD_Block* block);
void md_emit_code_background(MD_Emit_Context* e, const MD_Block* block, float x, float top, float available,
                             const MD_Text_Context* text_ctx);
void md_emit_code_lines(MD_Emit_Context* e, MD_Block* block, float x, float top, const MD_Text_Context* text_ctx);
// The palette colour of a token kind.
VXUI_Color md_token_color(const VXUI_Theme& theme, Token_Kind kind);

// ------------------------------------------------------------------- tables

void emit_table_geometry(MD_Emit_Context* e, const MD_Block* table, float x, float top, float available, int depth);
// A laid-out table's width, borders included (0 before layout).
float md_table_width(const MD_Theme* t, const MD_Block* table);
// How far a table or code block `width` wide is moved left in `available`
// by the widget's sideways scroll: never further than it runs past.
float md_sideways_shift(float scroll_x, float width, float available);
// How far the widest table or code block of the widget's document runs past
// its column (indents included); the sideways scroll goes no further.
float md_widest_overflow(const VXUI_Markdown* w, const MD_Theme* t);

// ---------------------------------------------------------------- scrollbar

// The scrollbar of a viewport of vw x vh over content_h, scrolled by
// `scroll`; the same numbers for drawing it and for pointer handling.
struct MD_Scrollbar {
    bool present = false;
    float x = 0, width = 0;      // bar column
    float track_h = 0;           // track from y 2
    float thumb_y = 0, thumb_h = 0;
    float travel = 0;            // track_h - thumb_h
    float max_scroll = 0;
};
MD_Scrollbar md_scrollbar_geometry(const VXUI_Theme& theme, float vw, float vh, float content_h, float scroll);
void md_emit_scrollbar(MD_Emit_Context* e, float vw, float vh);

// ---------------------------------------------------------- embedded images

// Picture files named by an href with a URL scheme, or above this many
// pixels, are not loaded; the entry shows as missing.
inline constexpr uint64_t MD_IMAGE_MAX_PIXELS = 64ull << 20;

// Finds or makes the image entries of a block and its descendants and
// loads new pictures (when an application is given); true when a block's
// reserved image height changed.
bool md_embedded_image_get_or_create(VXUI_Markdown* widget, MD_Block* block, VX_App* app, float column_width);
// Whether an href is refused before any file is opened (a URL scheme).
bool md_image_href_refused(std::string_view href);
// Releases the textures of the widget's entries, each once.
void md_embedded_images_release(VXUI_Markdown* widget, VX_App* app);
