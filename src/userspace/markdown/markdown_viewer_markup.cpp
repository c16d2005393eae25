// The viewer's markup and its sample document.
#include "markdown_viewer_program.h"

std::string markdown_viewer_markup() {
    // Widget names in this text are looked up by the program: markdown_view by find_markdown_view,
    // and the three density buttons when their handlers are registered and their colours set. A
    // rename here must be made there too. In a raw string the "\n" of the source property stays a
    // backslash and an "n", left for the markup's own parser. A closing parenthesis directly
    // followed by a double quote would end the literal early.
    static const char* const markup = R"(widget main_window: Window {
  title: "Markdown Demo" width: 1200 height: 760
  widget root: VBox {
    widget top_bar: HBox {
      height: 40
      widget status_label: Label { text: "Ready drop a file or use fuzzy finder." height: 40 }
      widget top_bar_spacer: Spacer { flex: 1 }
      widget density_buttons: HBox {
        /* As wide as its three buttons and the gaps between them: 128
           units left the last button past the box and the window's
           margin. */
        height: 40
        widget density_compact_btn: Button { text: "A" class: "caption" width: 36 height: 28 }
        widget density_regular_btn: Button { text: "A" class: "body" width: 40 height: 32 }
        widget density_comfortable_btn: Button { text: "A" class: "h4" width: 44 height: 36 }
      }
    }
    widget root_gap: Spacer { height: 8 flex: 0 }
    widget content_row: HBox {
      /* The row takes what the top bar leaves: a height of 100% would be
         the whole window's and put the document's foot below its edge. */
      flex: 1
      /* FILE_PICKER_PLACEHOLDER */
      widget markdown_view: Markdown {
        flex: 1 height: 100%
        source: "# Welcome to Markdown Demo\n\nDrop a Markdown file onto this window, or pick one with the fuzzy finder on the left."
      }
    }
  }
})";
    return file_picker_assemble_markup(markup);
}

// Shown by markdown_post_init when no document was named or the named one could not be loaded; it
// then replaces the short source text in the markup. The view points at a literal, so it stays
// valid for the whole run.
const std::string_view markdown_sample_document = R"(# Sample Markdown Document

This viewer shows Markdown files:

- Drop a Markdown file onto this window
- Pick a folder and a file with the finders on the left

## Features

- **Bold** and *italic* text
- Code blocks with highlighting
- Nested lists, links and images

## Table Example

| Feature | Status | Notes |
|:--------|:------:|------:|
| Tables | Done | Aligned columns |
| Code | Done | Highlighted |
| Images | Done | Scaled to the width of the reading column, so this note wraps |

## Code Example

```python
def count_to(limit):
    total = 0
    for i in range(limit):
        total += i
        print(i)
    return total


result = count_to(10)
print(result)
```

## Quote

> Write the plain thing first; make it fast once it is measured.
> — A note on the workbench
)";
