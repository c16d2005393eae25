// The Markdown viewer's layout trace: while the Markdown widget lays out a
// document, one line per wrapped line of every laid-out block goes to
// standard output (block, byte range, measured width and the widths the
// layout worked with). Only this program installs it.
#pragma once

#include <cstdint>
#include <string>

struct MD_Layout_Context;
struct MD_Block;

struct Markdown_Layout_Trace {
    bool on = false;
    // Which traced line to print, counted from 1 within a layout run;
    // below 1: every line.
    int64_t line = -1;
};

// The program-wide switches the options set.
Markdown_Layout_Trace& markdown_layout_trace();

// Prints the block's wrapped lines as the switches say; advances the
// context's counter for every line, printed or not. Nothing when the trace
// is off, the context or block is missing, or the block has no lines.
void layout_trace_block_lines(MD_Layout_Context* context, const MD_Block* block, float indent, float max_width);

// Installs layout_trace_block_lines as the layout's block observer when the
// trace is on; removes it otherwise.
void markdown_layout_trace_install();
