/*
 * Fills in what the markup left open: one pass over the widget handles gives each record its
 * colours from the current theme, then gives Buttons and Labels a font from their classes. It
 * reads the class ids and explicit flags on the records, so those must be in place first. The
 * version callback stands apart and works on the parse context during parsing.
 */
#include "vxui_theme_classes.h"

#include "vxui_class_registry.h"
#include "vxui_parser.h"
#include "vxui_theme.h"

#include <string>

namespace {

// The result points into the theme itself, so it is good only while that theme lives.
const VXUI_Widget_Style* style_for_kind(const VXUI_Theme* t, VXUI_WidgetKind kind) {
    using K = VXUI_WidgetKind;
    switch (kind) {
    case K::Window: case K::Bare: return &t->window;
    case K::Card: return &t->card;
    case K::HBox: return &t->hbox;
    case K::VBox: return &t->vbox;
    case K::ScrollView: return &t->scrollview.base;
    case K::TabView: return &t->tabview;
    case K::Button: return &t->button.base;
    case K::Label: return &t->label;
    case K::ComboBox: return &t->combobox.base;
    case K::Checkbox: return &t->checkbox.base;
    case K::RadioButton: return &t->radiobutton.base;
    case K::ToggleSwitch: return &t->toggleswitch.base;
    case K::ProgressBar: return &t->progressbar.base;
    case K::TextInput: return &t->textinput.base;
    case K::TextArea: return &t->textarea.base;
    case K::Slider: return &t->slider.base;
    case K::Grid: return &t->grid.base;
    case K::Image: return &t->image;
    case K::Treemap: return &t->treemap;
    case K::JaggedTreeView: return &t->jaggedtreeview;
    case K::FlameGraph: return &t->flamegraph;
    case K::Menu: return &t->menu;
    case K::MenuItem: return &t->menuitem;
    case K::Diff: case K::DiffSplit: return &t->diff.base;
    default: return &t->panel;  // Panel, Spacer and the document and terminal kinds
    }
}

bool font_for_class(std::string_view name, VXUI_Font_Type* font) {
    using F = VXUI_Font_Type;
    static const struct {
        std::string_view name;
        F font;
    } table[] = {
        {"body", F::Body}, {"h1", F::H1}, {"h2", F::H2}, {"h3", F::H3}, {"h4", F::H4}, {"h5", F::H5},
        {"h6", F::H6}, {"caption", F::Caption}, {"section", F::Section}, {"italic", F::BodyItalic},
        {"body-italic", F::BodyItalic}, {"bold", F::BodyBold}, {"body-bold", F::BodyBold}, {"code", F::Code},
        {"monospace", F::Code}, {"code-bold", F::CodeBold}, {"code-italic", F::CodeItalic},
        {"code-light", F::CodeLight},
    };
    for (const auto& e : table) {
        // The match is exact and case-sensitive. Without one, *font stays unwritten, so callers
        // must check the result before using it.
        if (e.name == name) {
            *font = e.font;
            return true;
        }
    }
    return false;
}

}  // namespace

void theme_apply_classes(VXUI_State* state) {
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i));
        if (!base) continue;
        const VXUI_Theme* theme = theme_get_current();
        VXUI_WidgetKind kind = tree.handles[i].kind;
        const VXUI_Widget_Style* style = style_for_kind(theme, kind);
        if (kind == VXUI_WidgetKind::Button) {
            // The first variant class in the widget's own class order wins: "btn-ghost
            // btn-primary" gives the ghost style. With neither, the plain button style chosen
            // above stays.
            for (uint16_t id : base->classes) {
                std::string_view c = vxui_class_registry_name(id);
                if (c == "btn-ghost") {
                    style = &theme->button_ghost.base;
                    break;
                }
                if (c == "btn-primary") {
                    style = &theme->button_primary.base;
                    break;
                }
            }
        }
        // Each colour has its own flag, so markup that sets only the background still gets the
        // theme's foreground.
        if (!(base->box_model.explicit_flags & vxui_bit(Explicit_Property::Bg_Color))) base->bg_color = style->bg_color;
        if (!(base->box_model.explicit_flags & vxui_bit(Explicit_Property::Fg_Color))) base->fg_color = style->fg_color;

        if (kind != VXUI_WidgetKind::Button && kind != VXUI_WidgetKind::Label) continue;
        for (uint16_t id : base->classes) {
            VXUI_Font_Type font;
            // Classes that name no font are passed over, and the first that does ends the search:
            // "btn-primary h2 bold" gives H2. With none, the font already in the record stays.
            if (!font_for_class(vxui_class_registry_name(id), &font)) continue;
            // The font lives in the Button or Label object, not in the shared base, and the pool
            // is addressed by this index rather than by the handle's position i.
            VXUI_UIIndex pool_index = tree.handles[i].concrete_object_index;
            if (kind == VXUI_WidgetKind::Button) vxui_pool_get_button_ptr(&tree.pool, pool_index)->font = font;
            else vxui_pool_get_label_ptr(&tree.pool, pool_index)->font = font;
            break;
        }
    }
}

void vxui_cb_set_version(VXUI_Parse_Context* ctx, int32_t version, int64_t offset) {
    if (!ctx) return;
    // Stored before the check, so the context holds the number read even when it is too new.
    // Version 2 and up report an error at the given offset; lower numbers pass without a message.
    ctx->version = version;
    if (version >= 2) {
        std::string message = "File version " + std::to_string(version) + " is newer than supported version 1";
        vxui_parser_error_at(ctx, offset, message);
    }
}
