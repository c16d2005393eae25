// The built-in descriptor rows and the loader behind widget_registry_init,
// for the registry's own tests.
#pragma once

#include "vxui_widget_registry.h"

inline constexpr int VXUI_BUILTIN_WIDGET_ROWS = 34;
extern const Widget_Type_Entry vxui_builtin_widget_types[VXUI_BUILTIN_WIDGET_ROWS];

// Copies `count` rows, then checks every kind; stops the program on the first
// kind that lacks a mandatory entry.
void widget_registry_load(const Widget_Type_Entry* rows, int count);
