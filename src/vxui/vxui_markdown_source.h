// The one way text enters a Markdown widget.
#pragma once

#include <string>
#include <string_view>

#include "vxui_markdown.h"

// Replaces the widget's source and document. Returns the new document, or
// nil when the widget is absent or the parse fails (the widget then keeps no
// document). The scroll position is left for the next layout to clamp.
MD_Document* vxui_markdown_set_source(VXUI_Markdown* widget, std::string_view text);

// The same with the parse already done (by a start-up thread, while the
// device and window were being made): `text` becomes the widget's source as
// it is, and `document` is what parse_document returned for it (nil for a
// failed parse). The widget owns both afterwards; with no widget the
// document is destroyed.
MD_Document* vxui_markdown_set_parsed_source(VXUI_Markdown* widget, std::string&& text, MD_Document* document);

// The folder relative picture paths of the widget's document resolve
// against (the document file's folder); empty for the working folder.
void vxui_markdown_set_document_folder(VXUI_Markdown* widget, std::string_view folder);
