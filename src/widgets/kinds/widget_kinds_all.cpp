#include "widget_kinds_all.h"

#include "terminal_view.h"
#include "diff_view.h"
#include "graph_view.h"
#include "map_view.h"
#include "viz_register.h"
#include "markdown_kind.h"
#include "vxui_grid.h"
#include "editing_widgets.h"
#include "fuzzy_finder.h"

// Each kind library adds its `<name>_register_widget_kinds()` call here and
// its target to this folder's link list. Until a kind's library lands, its
// built-in row answers with the defaults the layout gives an unknown kind.
void widget_kinds_register_all() {
    viz_register_widget_kinds();
    markdown_register_widget_kinds();
    grid_register_widget_kinds();
    editing_register_widget_kinds();
    terminal_view_register_widget_kinds();
    diff_view_register_widget_kinds();
    graph_view_register_widget_kinds();
    map_view_register_widget_kinds();
    fuzzy_finder_register_widget_kinds();
}
