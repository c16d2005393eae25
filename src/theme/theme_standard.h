// The style values shared by the three non-default built-in themes.
#pragma once

#include "theme_builtin_internal.h"

// Fills metrics and the styles from t->palette; the palette must be set.
void theme_assemble_standard_styles(VXUI_Theme* t);

// Fills button_primary and button_ghost; runs after the button slot is final.
void theme_assemble_button_classes(VXUI_Theme* t, VXUI_Color primary_hover,
                                   VXUI_Color primary_active);
