// Theme colours and style classes applied to a finished document, and the
// markup version directive.
#pragma once

#include "vxui_state.h"

// For every widget: the current theme's colours for its kind (a Button's
// "btn-primary" or "btn-ghost" class picks that variant), except colours the
// markup set explicitly; Buttons and Labels take the font of their first
// font class ("h1", "bold", "code", ...).
void theme_apply_classes(VXUI_State* state);
