// Widget declarations: creating each widget when its "{" is reached,
// readying it at its "}", rebuilding TabView children into tabs, and one
// state per top-level window in a multi-window document.
#include "vxui_parser.h"
#include "vxui_parser_lookups.h"
#include "vxui_theme_classes.h"
#include "vxui_widget_creators.h"
#include "vxui_widget_registry.h"

#include <string>

namespace {

// Marks a declaration that did not open. Handles are indexes from 0, so it cannot clash with a
// real one.
constexpr VXUI_HandleId k_failed_declaration = -1;

void error_with_text(VXUI_Parse_Context* ctx, int64_t offset, std::string_view prefix, std::string_view text) {
    std::string message;
    message.reserve(prefix.size() + text.size());
    message.append(prefix).append(text);
    vxui_parser_error_at(ctx, offset, message);
}

// The duplicate check looks names up in a set mirroring the state's
// widget_names; it is rebuilt whenever the context moves to another state.
VXUI_Name_Set* name_set(VXUI_Parse_Context* ctx) {
    // In a multi-window document this makes names unique per window, since each window has a state
    // of its own.
    if (ctx->name_set_state != ctx->state) {
        // A widget declaration with a property or two takes some 100 bytes.
        size_t expected = ctx->state->widget_names.size() + ctx->source.size() / 96;
        // A 96000-byte source and a state without names give 1000 expected names, for which the
        // reset picks 2048 slots.
        vxui_name_set_reset(&ctx->name_set, expected);
        for (size_t i = 0; i < ctx->state->widget_names.size(); ++i) {
            vxui_name_set_insert(&ctx->name_set, ctx->state->widget_names, i);
        }
        ctx->name_set_state = ctx->state;
    }
    return &ctx->name_set;
}

// A top-level Window of a multi-window document starts a document of its own.
void start_window(VXUI_Parse_Context* ctx, std::string_view* name) {
    Multi_Window_Result* list = ctx->window_list;
    // Remembers the context's initial state once, before it is replaced below, because no window
    // entry points to it.
    if (list && list->windows.empty() && !ctx->first_state) ctx->first_state = ctx->state;
    VXUI_State* state = vxui_init();
    // State and string storage switch together, so texts copied from here on belong to the new
    // window.
    ctx->state = state;
    ctx->string_arena = &state->string_arena;
    // The name was copied into the previous state's storage, which may be
    // released before this window's state.
    *name = vxui_state_store_string(state, *name);
    ctx->current_window_name.assign(*name);
    if (list) {
        // Listed before its widget is created, so the entry stays even when the declaration then
        // fails.
        list->windows.push_back({std::string(*name), state});
        if (*name == "main" && list->main_name.empty()) list->main_name = "main";
    }
}

// Copies the handle's kind and pool index into the context, where the property and block callbacks
// read them. Begin calls it for the new widget, end for the parent that becomes innermost again.
void make_current(VXUI_Parse_Context* ctx, VXUI_HandleId handle) {
    const VXUI_Handle& h = ctx->state->widgets.handles[handle];
    ctx->current_handle = handle;
    ctx->current_kind = h.kind;
    ctx->current_pool_index = h.concrete_object_index;
}

// Readies a widget whose declaration closed. A failed init leaves it as it is.
void init_to_ready(VXUI_State* state, VXUI_WidgetKind kind, VXUI_UIIndex pool_index) {
    Widget_Lifecycle_Manager& mgr = state->lifecycle_mgr;
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&state->widgets.pool, kind, pool_index);
    // A widget already past this state is left alone, so nothing is readied or counted twice.
    if (base->lifecycle_state != Widget_Lifecycle_State::Uninitialized) return;
    const Widget_Type_Info* info = widget_type_info(kind);
    if (info->init && pool_index >= 0) {
        if (!info->init(mgr.pool, pool_index)) return;
        base = vxui_dispatch_pool_get(&state->widgets.pool, kind, pool_index);
        // An init that moved the state on by itself has finished the job; the steps below would
        // overwrite its state and count again.
        if (base->lifecycle_state == Widget_Lifecycle_State::Ready ||
            base->lifecycle_state == Widget_Lifecycle_State::Destroyed) {
            return;
        }
    }
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    base->init_called = true;
    base->state_transitions += 1;
    base->last_state_change_tick = mgr.current_tick;
    mgr.init_count += 1;
}

// A structural child of a TabView: a record of `kind` with its handle.
VXUI_HandleId push_structural_child(VXUI_State* state, VXUI_WidgetKind kind, std::string_view name,
                                    VXUI_HandleId parent) {
    // The handle names its parent, and the caller puts it into the parent's child list. The
    // duplicate check in vxui_cb_begin_widget is not involved, so several TabViews can reuse the
    // same names.
    VXUI_Tree& tree = state->widgets;
    VXUI_UIIndex index = widget_pool_append(&tree.pool, kind);
    VXUI_HandleId h = vxui_tree_push_handle(&tree, VXUI_Handle{kind, name, parent, {}, index});
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree.pool, kind, index);
    base->kind = kind;
    base->name = name;
    base->handle_id = h;
    return h;
}

}  // namespace

void vxui_parser_error_at(VXUI_Parse_Context* ctx, int64_t offset, std::string_view message) {
    VXUI_Source_Position at = vxui_parse_context_position(ctx, offset);
    vxui_cb_add_error(ctx, at.line, at.column, message);
}

VXUI_WidgetBase* vxui_parser_current_widget(VXUI_Parse_Context* ctx) {
    if (!ctx || !ctx->state || ctx->current_handle < 0) return nullptr;
    // current_handle still names the enclosing widget at this point, so without this test the
    // failed declaration's properties would land there.
    if (!ctx->widget_stack.empty() && ctx->widget_stack.back() == k_failed_declaration) return nullptr;
    if (ctx->current_handle >= ctx->state->widgets.handles.size()) return nullptr;
    return vxui_dispatch_pool_get(&ctx->state->widgets.pool, ctx->current_kind, ctx->current_pool_index);
}

void vxui_cb_begin_widget(VXUI_Parse_Context* ctx, std::string_view name, std::string_view type_name,
                          int64_t offset) {
    if (!ctx) return;
    // Inside a declaration that failed to open, everything is dropped with it.
    if (!ctx->widget_stack.empty() && ctx->widget_stack.back() == k_failed_declaration) {
        // One marker per nested declaration keeps each closing brace matched with exactly one pop.
        ctx->widget_stack.push_back(k_failed_declaration);
        return;
    }
    if (ctx->multi_window && ctx->widget_stack.empty() && type_name == "Window") {
        // Checked before start_window, so a refused window costs no new state: with 256 listed,
        // the 257th stops here.
        if (ctx->window_list && ctx->window_list->windows.size() >= VXUI_MAX_TOP_LEVEL_WINDOWS) {
            vxui_parser_error_at(ctx, offset,
                                 "more than " + std::to_string(VXUI_MAX_TOP_LEVEL_WINDOWS) +
                                     " top-level windows in one document");
            ctx->widget_stack.push_back(k_failed_declaration);
            return;
        }
        start_window(ctx, &name);
    }

    VXUI_Kind_Lookup lookup = vxui_parser_widget_kind_from_name(type_name);
    if (!lookup.found) {
        error_with_text(ctx, offset, "Unknown widget type: ", type_name);
        ctx->widget_stack.push_back(k_failed_declaration);
        return;
    }
    VXUI_State* state = ctx->state;
    VXUI_Name_Set* names = name_set(ctx);
    if (vxui_name_set_contains(names, state->widget_names, name)) {
        error_with_text(ctx, offset, "Duplicate widget name: ", name);
        ctx->widget_stack.push_back(k_failed_declaration);
        return;
    }
    // The name is taken before the widget exists, so it stays taken when creation fails and a
    // second use is reported as a duplicate.
    state->widget_names.push_back(name);
    vxui_name_set_insert(names, state->widget_names, state->widget_names.size() - 1);

    unsigned k = static_cast<unsigned>(lookup.kind);
    VXUI_Widget_Creator creator = vxui_widget_creators[k];
    // Starts as failed, so a kind without a creator takes the same error path as a creator that
    // fails.
    VXUI_Push_Result created{-1, false};
    if (creator) created = creator(name, &state->widgets.pool, &state->menu_definitions);
    if (!created.ok) {
        error_with_text(ctx, offset, "Failed to create widget of type: ", type_name);
        ctx->widget_stack.push_back(k_failed_declaration);
        return;
    }
    // A top-level widget has parent -1. The back of the stack is a real handle here, as the failed
    // case returned at the top.
    VXUI_HandleId parent = ctx->widget_stack.empty() ? -1 : ctx->widget_stack.back();
    VXUI_HandleId handle =
        vxui_tree_push_handle(&state->widgets, VXUI_Handle{lookup.kind, name, parent, {}, created.index});
    // Appends to the parent's children (and a parent Menu's items) and gives
    // the record its handle and the common reset.
    vxui_tree_link_handle(&state->widgets, handle);
    ctx->widget_stack.push_back(handle);
    make_current(ctx, handle);
}

void vxui_cb_end_widget(VXUI_Parse_Context* ctx) {
    if (!ctx || ctx->widget_stack.empty()) return;
    // Nothing was made current for a failed declaration, so the enclosing widget is still current
    // and needs no restoring.
    if (ctx->widget_stack.back() == k_failed_declaration) {
        ctx->widget_stack.pop_back();
        return;
    }
    VXUI_State* state = ctx->state;
    VXUI_HandleId closing = ctx->widget_stack.back();
    // The children are rearranged before init, so that the init step sees the tab bar and the
    // content containers. current_kind belongs to the closing widget because each child's end
    // restored it.
    if (ctx->current_kind == VXUI_WidgetKind::TabView) vxui_tabview_post_process_children(ctx, closing);
    init_to_ready(state, ctx->current_kind, ctx->current_pool_index);
    VXUI_WidgetKind closed_kind = ctx->current_kind;
    ctx->widget_stack.pop_back();
    // The pop comes first, so an empty stack means the outermost Window closed; its tree is then
    // complete and the classes can be applied to all of it.
    if (ctx->multi_window && closed_kind == VXUI_WidgetKind::Window && ctx->widget_stack.empty()) {
        theme_apply_classes(state);
    }
    if (!ctx->widget_stack.empty()) make_current(ctx, ctx->widget_stack.back());
}

// Each Button starts a tab, and the children after it up to the next Button are its content.
// Children Button A, Label, Button B, Grid become a bar holding A and B, one container holding the
// Label and one holding the Grid. A child before the first Button is in no tab and drops out of
// the child list.
void vxui_tabview_post_process_children(VXUI_Parse_Context* ctx, VXUI_HandleId tabview) {
    VXUI_State* state = ctx->state;
    VXUI_Tree& tree = state->widgets;
    struct Tab {
        VXUI_HandleId button;
        std::vector<VXUI_HandleId> members;
    };
    std::vector<Tab> tabs;
    for (VXUI_HandleId child : vxui_tree_get_handle_ptr(&tree, tabview)->child_indices) {
        if (vxui_tree_get_handle_ptr(&tree, child)->kind == VXUI_WidgetKind::Button) {
            tabs.push_back({child, {}});
        } else if (!tabs.empty()) {
            tabs.back().members.push_back(child);
        }
    }

    std::string_view bar_name = vxui_state_store_string(state, "TabBar");
    std::string_view content_name = vxui_state_store_string(state, "TabContent");
    VXUI_HandleId bar = push_structural_child(state, VXUI_WidgetKind::HBox, bar_name, tabview);
    {
        VXUI_WidgetBoxModel& box = tree.pool.hboxes[tree.handles[bar].concrete_object_index].parent.box_model;
        box.spacing = 0;
        // Only the height gets its explicit flag below, so this 0 is not read as a fixed width.
        box.constraints.width = 0;
        box.constraints.height = 40;
        // The layout reads a size only when its flag says markup set it.
        box.explicit_flags |= vxui_bit(Explicit_Property::Height);
        box.flex_grow = 0;
        box.align_self = VXUI_AlignSelf::Stretch;
    }
    std::vector<VXUI_HandleId> contents;
    contents.reserve(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        VXUI_HandleId c = push_structural_child(state, VXUI_WidgetKind::Bare, content_name, tabview);
        VXUI_WidgetBoxModel& box = tree.pool.bares[tree.handles[c].concrete_object_index].parent.box_model;
        box.flex_grow = 1.0f;
        box.align_self = VXUI_AlignSelf::Stretch;
        contents.push_back(c);
    }

    // Fetched after the last push, because a growing handle list can move its entries and leave an
    // older reference dangling.
    std::vector<VXUI_HandleId>& children = vxui_tree_get_handle_ptr(&tree, tabview)->child_indices;
    children.clear();
    children.push_back(bar);
    children.insert(children.end(), contents.begin(), contents.end());

    VXUI_TabView& tv = tree.pool.tabviews[tree.handles[tabview].concrete_object_index];
    float tab_width = tv.tab_width > 0 ? tv.tab_width : 200.0f;
    for (size_t i = 0; i < tabs.size(); ++i) {
        VXUI_Handle* button = vxui_tree_get_handle_ptr(&tree, tabs[i].button);
        button->parent_index = bar;
        VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree.pool, button->kind, button->concrete_object_index);
        // The tab index matches the button's place in the bar and the entry in contents: the
        // second tab gets 1.
        base->box_model.tab_index = static_cast<int32_t>(i);
        base->box_model.constraints.width = tab_width;
        base->box_model.constraints.height = 40;
        base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
        vxui_tree_get_handle_ptr(&tree, bar)->child_indices.push_back(tabs[i].button);
        for (VXUI_HandleId m : tabs[i].members) {
            vxui_tree_get_handle_ptr(&tree, m)->parent_index = contents[i];
            vxui_tree_get_handle_ptr(&tree, contents[i])->child_indices.push_back(m);
        }
    }

    tv.tab_button_indices.clear();
    tv.tab_content_ranges.clear();
    for (size_t i = 0; i < tabs.size(); ++i) {
        tv.tab_button_indices.push_back(tabs[i].button);
        tv.tab_content_ranges.push_back({contents[i], 0});
    }
    if (tv.active_tab_index < 0) tv.active_tab_index = 0;
    for (size_t i = 0; i < contents.size(); ++i) {
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&tree, contents[i]);
        VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree.pool, h->kind, h->concrete_object_index);
        // Shows one container and hides the rest: with three tabs and active index 1, contents 0
        // and 2 get Hidden. An active index past the last tab hides them all.
        if (static_cast<int64_t>(i) == tv.active_tab_index) {
            base->flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Hidden));
        } else {
            base->flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Hidden));
        }
    }
}
