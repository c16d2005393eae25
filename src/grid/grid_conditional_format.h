// Conditional formats of a grid: rules whose expression, evaluated on the
// row of an Arrow column table that a visible cell shows, picks a
// background and a text colour for the cell. The grid only points at a
// format (VXUI_Grid::conditional_format); whoever made it keeps it and
// destroys it after the grid stops using it.
#pragma once

#include "vxui_grid_cell_types.h"

#include "arrow_zsc.h"
#include "expr_types.h"

#include <cstdint>
#include <vector>

// What a matching rule changes. A colour of alpha 0 changes nothing; bold
// and italic are carried for models that read them, the grid does not draw
// them.
struct Grid_Style_Override {
    VXUI_Color bg_color;
    VXUI_Color fg_color;
    bool bold = false;
    bool italic = false;
};

struct Grid_Conditional_Rule {
    Expr* expr = nullptr;  // owned; a rule without one never matches
    Grid_Style_Override style;
    // Bit c set: the rule applies to column c (0-63). No bit set: every
    // column, including those past 63.
    uint64_t column_mask = 0;
    int32_t priority = 0;
};

struct Grid_Conditional_Format {
    // Tried in this order; the first rule that holds wins.
    std::vector<Grid_Conditional_Rule> rules;
    const Arrow_ZSC_Table* arrow_table = nullptr;  // not owned
};

// Adds a rule that takes over `expr`. Rules are kept by descending
// priority; equal priorities keep the order they were added in.
void grid_conditional_format_add_rule(Grid_Conditional_Format* format, Expr* expr, const Grid_Style_Override& style,
                                      uint64_t column_mask, int32_t priority);
// Destroys every rule's expression and empties the list.
void grid_conditional_format_clear(Grid_Conditional_Format* format);

// Whether a rule covers `column`.
bool grid_conditional_rule_covers(const Grid_Conditional_Rule& rule, int64_t column);

// The style of the first rule that covers `column` and whose expression is
// true on `data_row` of the format's table: a true bool, a number other
// than zero (either sign), a non-empty string. Nothing for a format
// without a table or a row of -1.
const Grid_Style_Override* grid_conditional_format_match(const Grid_Conditional_Format* format, int64_t column,
                                                         int64_t data_row);

// Applies a matched style: the background, and the text colour of the
// kinds that have one (Text, Number, Sparkline, Tree; a Progress bar takes
// it as a fixed bar colour). Boolean, Dropdown, Composite and Custom
// content keep their colours.
void grid_apply_style_override(const Grid_Style_Override& style, Cell_Content* content, VXUI_Color* background);
