// Hands the widget tree the visualisation kinds (Treemap, JaggedTreeView,
// FlameGraph, Chart) and the treemap's model loader. Called once at start-up
// through widget_kinds_register_all().
#pragma once

void viz_register_widget_kinds();
