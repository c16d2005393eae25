/*
 * Builds each visualisation kind's row and stores it in the widget registry, then hands treemaps
 * their model loader.
 */
#include "viz_register.h"

#include "chart.h"
#include "flamegraph.h"
#include "jaggedtreeview.h"
#include "treemap_models.h"
#include "treemap_widget.h"

void viz_register_widget_kinds() {
    widget_registry_set_kind(treemap_kind_row());
    widget_registry_set_kind(jaggedtreeview_kind_row());
    widget_registry_set_kind(flamegraph_kind_row());
    widget_registry_set_kind(chart_kind_row());
    // Passes the function itself; no model is loaded by this line.
    vxui_treemap_set_model_loader(treemap_model_load);
}
