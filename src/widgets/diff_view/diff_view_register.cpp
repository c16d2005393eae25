// Registration of the two diff kinds and the attach procedure.
#include "diff_view.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

// Connects the two diff kinds to the rest of the UI: one call puts their table entries into the
// widget registry, another fills an existing widget with the rows of a document. Attaching
// resolves a handle to its pool record, rebuilds the model there and puts scrolling, selection and
// hover back to the start. The variant for a whole UI runs the same attach over the handle table.
void diff_view_register_widget_kinds() {
    widget_registry_set_kind(diff_widget_type_entry);
    widget_registry_set_kind(diff_split_widget_type_entry);
}

bool diff_view_attach_document(VXUI_State* state, VXUI_UIIndex handle, const Diff_Document* doc, bool folding) {
    if (!state || handle < 0 || handle >= static_cast<VXUI_UIIndex>(state->widgets.handles.size())) return false;
    const VXUI_Handle& h = state->widgets.handles[handle];
    VXUI_WidgetPool& pool = state->widgets.pool;
    if (h.kind == VXUI_WidgetKind::Diff) {
        VXUI_Diff& d = kind_record(pool.diffs, h.concrete_object_index);
        // The old regions index rows of the model that the next line replaces, so they go first;
        // with `folding` false nothing rebuilds them.
        diff_fold_destroy(&d.fold_state);
        diff_model_build(&d.model, doc);
        d.folding_enabled = folding;
        if (folding) diff_fold_build_regions(&d.fold_state, &d.model, d.fold_threshold, d.fold_padding);
        d.scroll_offset_x = d.scroll_offset_y = 0;
        // An empty range is enough here: the declare pass computes the real one from the offset
        // and the widget's height.
        d.visible_line_start = d.visible_line_end = 0;
        d.selected_line = d.hover_line = -1;
        vxui_request_redraw(&d.parent, state);
        return true;
    }
    if (h.kind == VXUI_WidgetKind::DiffSplit) {
        VXUI_DiffSplit& d = kind_record(pool.diffsplits, h.concrete_object_index);
        diff_model_build(&d.model, doc);
        d.model.side = Diff_Side::Left;
        d.scroll_offset_y = 0;
        d.visible_line_start = d.visible_line_end = 0;
        d.selected_line = d.hover_line = -1;
        vxui_request_redraw(&d.parent, state);
        return true;
    }
    return false;
}

void diff_view_attach_everywhere(VXUI_State* state, const Diff_Document* doc) {
    if (!state) return;
    for (int64_t i = 0; i < static_cast<int64_t>(state->widgets.handles.size()); ++i) {
        const VXUI_WidgetKind kind = state->widgets.handles[size_t(i)].kind;
        if (kind == VXUI_WidgetKind::Diff || kind == VXUI_WidgetKind::DiffSplit)
            diff_view_attach_document(state, static_cast<VXUI_UIIndex>(i), doc, kind == VXUI_WidgetKind::Diff);
    }
}
