// Markdown layout: the reading column, the vertical position, height and
// wrapped lines of every block, code-block lines, table columns and rows.
// Results are written into the blocks; a document is laid out again only
// when its cache key changes (the frame procedure of the widget decides).
//
// Sections: procedures carried by the context, typography, layout, wrapping.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "md_document.h"
#include "md_line_break.h"
#include "md_theme.h"
#include "text_measure_procs.h"

struct VXUI_Theme;

// --------------------------------------------------- procedures of the context

// Width of `text` in the face of `style`.
using MD_Measure_Proc = float (*)(std::string_view text, MD_Text_Style style, float size, float tracking);
// Fills the block's line arrays; returns the line count and its height.
using MD_Wrap_Proc = MD_Wrap_Result (*)(MD_Block* block, std::string_view text, const std::vector<MD_Span>& spans,
                                        MD_Text_Style style, float max_width, float font_size, float tracking,
                                        float line_height);

// The system's measure procedure: the published font table and map.
float md_text_measure(std::string_view text, MD_Text_Style style, float size, float tracking);

struct MD_Layout_Context {
    float width;
    const MD_Theme* theme;
    float y;
    MD_Measure_Proc measure;
    MD_Wrap_Proc wrap;  // may be nil
    // For the block observer below: the number of the layout run (from 1,
    // counted across the process) and the lines the observer counted in it.
    int32_t pass = 0;
    uint64_t trace_counter = 0;
};

// An observer of the layout, for diagnostics: called once for each block
// laid out (table cells included) after its wrapped lines, height and line
// count are set. `indent` is the block's x offset in the layout and
// `max_width` the width its lines were wrapped to. Nil (the default): none.
using MD_Layout_Block_Hook = void (*)(MD_Layout_Context* ctx, const MD_Block* block, float indent, float max_width);
void md_layout_set_block_hook(MD_Layout_Block_Hook hook);
// Called by the layout steps; nothing when no hook is set.
void md_layout_observe_block(MD_Layout_Context* ctx, const MD_Block* block, float indent, float max_width);

// ---------------------------------------------------------------- typography

// The frame's typography: the stored one with the sizes, spacing and colours
// of the current theme.
MD_Theme md_derive_theme(const MD_Theme& stored, const VXUI_Theme& theme);
// The faces of the role table in the measurer's style order.
Markdown_Font_Table md_font_table_from_roles();

// Cache key: FNV-1a over words. The first part covers the typography and the
// faces; finishing adds the content revision and the content width.
uint64_t md_layout_key_typography(const MD_Theme& derived, const Markdown_Font_Table& fonts);
uint64_t md_layout_key_finish(uint64_t state, uint64_t content_revision, float content_width);

// Left margin of the centred reading column for `available` width.
float compute_reading_column(const MD_Theme* theme, float* out_content_width, float available);

// -------------------------------------------------------------------- layout

// Lays out every top-level block with the system's measure and wrap
// procedures; returns and stores `total_height`.
float layout_document(MD_Document* document, const MD_Theme* theme, float content_width);
// The system's procedures, stopping after the first top-level block that
// ends below `stop_below` (never when it is not above 0). True when it
// stopped: the blocks after it are not laid out, and the height returned and
// stored is where it stopped, already more than `stop_below`.
bool layout_document_until(MD_Document* document, const MD_Theme* theme, float content_width, float stop_below,
                           float* out_height);
// The same with given procedures (wrap may be nil).
float layout_document_with(MD_Document* document, const MD_Theme* theme, float content_width, MD_Measure_Proc measure,
                           MD_Wrap_Proc wrap);
void layout_block(MD_Layout_Context* ctx, MD_Block* block, float indent);
float block_spacing_between(const MD_Theme* theme, const MD_Block* previous, const MD_Block* next);
float md_block_font_size(const MD_Block* block, const MD_Theme* theme);
// Whether the block's pictures are drawn: those of the blocks whose own
// text is laid out in lines (paragraphs, headings and list items; a loose
// item's text is in its paragraphs), in rows below that text, `image_height`
// tall from `image_top`. A table cell's rows and columns are sized for its
// text alone, so its pictures show as their alt text.
bool md_block_shows_pictures(const MD_Block* block);
// Indent of a quote's children: quote indent, bar width and bar gap.
float md_quote_child_indent(const MD_Theme* theme);

// Internal steps, exposed for tests.
int64_t layout_text_block(MD_Layout_Context* ctx, MD_Block* block, float width, float* out_height);
float layout_code_block(MD_Layout_Context* ctx, MD_Block* block, int64_t* out_lines);
float layout_table(MD_Layout_Context* ctx, MD_Block* block, float available, int64_t* out_lines);

// ------------------------------------------------------------------ wrapping

// Empties the block's three line arrays (room for 16 lines on first use).
bool block_prepare_wrap_storage(MD_Block* block);
float md_inline_code_padding(const MD_Theme* theme);
int64_t wrap_block_lines_measured(MD_Block* block, std::string_view text, const std::vector<MD_Span>& spans,
                                  MD_Text_Style base, float max_width, float font_size, float tracking,
                                  float code_padding, MD_Measure_Proc measure);
int64_t wrap_text_lines_simple(MD_Block* block, std::string_view text, float max_width, float font_size);
float measure_rich_line_width(std::string_view text, const std::vector<MD_Span>& spans, int64_t a, int64_t b,
                              float font_size, float code_padding, float tracking, MD_Text_Style base,
                              MD_Measure_Proc measure);
MD_Text_Style span_style_for_range(const std::vector<MD_Span>& spans, int64_t a, int64_t b, MD_Text_Style base);
