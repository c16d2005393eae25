// The status line of a viewer's top bar: a Label sharing its row with the
// program's buttons. A status wider than the room the buttons leave would
// push them out of the window (a label keeps its text's width), so the text
// shown is cut with an ellipsis to that room; the buttons keep their place.
#pragma once

#include <string>
#include <string_view>

struct VXUI_State;

struct Status_Line {
    std::string label_name;  // the Label's widget name
    std::string full;        // the status as the program said it
    std::string shown;       // what the Label holds
    bool said = false;       // `full` was set (else the markup's text stands)
};

// Says `text`: the Label shows it whole, or cut to the room once laid out.
void status_line_set(Status_Line* line, VXUI_State* ui, std::string_view text);

// Run every pass after layout: cuts the status to the room the row leaves
// it now (the window may have changed), changing the Label only when the
// cut changes.
void status_line_fit(Status_Line* line, VXUI_State* ui);

// The room for the Label's text in its row: its own width, the widths of
// the flexible spacers beside it and what the row has left over, less what
// the row's last widget runs past its right edge and the label's padding.
// 0 or less before the row is laid out.
float status_line_room(VXUI_State* ui, std::string_view label_name);
