// The one way text enters a Markdown widget.
#pragma once

#include <string_view>

#include "vxui_markdown.h"

// Replaces the widget's source and document. Returns the new document, or
// nil when the widget is absent or the parse fails (the widget then keeps no
// document). The scroll position is left for the next layout to clamp.
MD_Document* vxui_markdown_set_source(VXUI_Markdown* widget, std::string_view text);
