/*
 * Turns markup text into widget states. Both parse functions run the same grammar over a parse
 * context, and a parse counts as good only when the grammar accepts the text and the context has
 * recorded no error. One fills a state the caller already has, the other collects a state per
 * window. The built-in markup takes the first route and then has its handlers attached by widget
 * name.
 */
#include "vxui_markup_load.h"

#include "named_file.h"
#include "vxui_handlers.h"
#include "vxui_label_text.h"
#include "vxui_parser.h"
#include "vxui_theme.h"
#include "vxui_theme_classes.h"

#include <cstdio>

void vxui_markup_print_notes(const std::vector<std::string>& notes) {
    for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());
    if (!notes.empty()) std::fflush(stderr);
}

bool vxui_parse_markup(std::string_view text, VXUI_State* state) {
    vxui_clear_widgets(state);
    // Empty text skips the parser and still succeeds: the state ends with its widgets cleared and
    // the theme classes applied.
    if (!text.empty()) {
        VXUI_Parse_Context* ctx = vxui_parse_context_create(state, text);
        bool parsed = vxui_grammar_parse(text.data(), static_cast<int64_t>(text.size()), ctx, nullptr);
        // A document that failed says what failed; its notes come once it loads.
        if (parsed && ctx->error_count == 0) vxui_markup_print_notes(ctx->notes);
        // The errors live in the context, so they are printed before it is destroyed. This return
        // also skips the theme classes.
        if (!parsed || ctx->error_count != 0) {
            vxui_parse_context_print_errors(ctx);
            vxui_parse_context_destroy(ctx);
            return false;
        }
        vxui_parse_context_destroy(ctx);
    }
    theme_apply_classes(state);
    return true;
}

bool vxui_parse_markup_windows(std::string_view text, Multi_Window_Result* out) {
    out->windows.clear();
    out->main_name.clear();
    VXUI_Parse_Context* ctx = vxui_parse_context_create_multi_window(text, out);
    bool ok = vxui_grammar_parse(text.data(), static_cast<int64_t>(text.size()), ctx, nullptr);
    ok = ok && ctx->error_count == 0;
    if (!ok) vxui_parse_context_print_errors(ctx);
    // The notes are moved out here because the context holding them is destroyed below.
    if (ok) out->notes = std::move(ctx->notes);
    // The state the context started with holds whatever stood outside every
    // window; it is kept only when the document declared no window at all.
    VXUI_State* initial = ctx->first_state ? ctx->first_state : ctx->state;
    // Ownership of the initial state is settled here: it either becomes the single unnamed entry
    // or is destroyed, so a document with two windows returns two entries and drops it.
    if (ok && out->windows.empty()) {
        theme_apply_classes(initial);
        out->windows.push_back({std::string(), initial});
    } else {
        vxui_destroy(initial);
    }
    vxui_parse_context_destroy(ctx);
    // A failure after some windows were collected must destroy their states before the list is
    // cleared, since the entries hold plain pointers.
    if (!ok) {
        for (Multi_Window_Entry& w : out->windows) vxui_destroy(w.state);
        out->windows.clear();
        out->main_name.clear();
    }
    return ok;
}

bool vxui_markup_read_file(const char* path, std::string* out, std::string* error) {
    const Named_File_Result read = named_file_read(path, VXUI_MAX_MARKUP_FILE_BYTES, out);
    if (read.ok()) return true;
    *error = std::string("cannot read ") + path + ": " + named_file_reason(read, VXUI_MAX_MARKUP_FILE_BYTES);
    return false;
}

namespace {

void empty_click(std::string_view, void*) {}

}  // namespace

void embedded_input1_change_noop(std::string_view, void*) {}
void embedded_secondary_button_noop(std::string_view, void*) {}

bool vxui_load_embedded_markup(VXUI_State* state) {
    if (!vxui_parse_markup(vxui_builtin_markup, state)) {
        std::fputs("Failed to parse embedded VXUI content\n", stderr);
        return false;
    }
    // The status card names the theme in use, not the one the markup was
    // written under.
    if (const VXUI_Theme* theme = theme_get_current()) vxui_label_set_text(state, "theme_value", theme->name);
    vxui_register_button_handler(state, "primary_button", empty_click, nullptr);
    vxui_register_button_handler(state, "secondary_button", embedded_secondary_button_noop, nullptr);
    vxui_register_button_handler(state, "danger_button", empty_click, nullptr);
    const VXUI_UIIndex input = vxui_find_widget_by_name(state, "input1");
    // The kind is checked because the concrete index is used to look in the text input pool; a
    // widget of another kind under that name is left alone.
    if (input >= 0 && state->widgets.handles[input].kind == VXUI_WidgetKind::TextInput) {
        vxui_pool_get_textinput_ptr(&state->widgets.pool, state->widgets.handles[input].concrete_object_index)
            ->on_change = embedded_input1_change_noop;
    }
    return true;
}
