// The Diff (one column) and DiffSplit (side by side) widget kinds: their
// kind-table procedures, input handling, navigation and the procedure that
// gives a widget a document to show. Markup creates both with an empty
// model; nothing in markup or scripting attaches one.
#pragma once

#include "diff_model.h"
#include "vxui_pool.h"
#include "vxui_widget_registry.h"

struct VXUI_State;
struct VXUI_Event;

// Replaces the rows of a Diff or DiffSplit widget (found by handle) with
// those of `doc`, which must outlive the widget or the next attach. For a
// Diff with `folding` set, folding is switched on and the regions are built
// from the widget's fold threshold and padding. Resets scroll, selection and
// hover and marks the widget's geometry dirty. False for a handle that is
// neither kind.
bool diff_view_attach_document(VXUI_State* state, VXUI_UIIndex handle, const Diff_Document* doc, bool folding);

// Every Diff (with folding) and DiffSplit widget of the document shows `doc`.
void diff_view_attach_everywhere(VXUI_State* state, const Diff_Document* doc);

// Puts the Diff and DiffSplit rows into the widget-kind table.
void diff_view_register_widget_kinds();

// ---- Diff ---------------------------------------------------------------------

// Rows the Diff shows: visible rows with folding on, else the rows of its map.
int64_t vxui_diff_total_rows(const VXUI_Diff& d);
void vxui_diff_update_metrics(VXUI_Diff* d);
// Rows drawn for a viewport height (end excluded).
void vxui_diff_update_visible_range(VXUI_Diff* d, float height);
// Scrolls the least so that `row` is inside a viewport of `height`.
void vxui_diff_ensure_visible(VXUI_Diff* d, int64_t row, float height);
// Folding as the widget sees it: on and with a state that has its model.
bool vxui_diff_folding_active(VXUI_Diff* d);

void vxui_diff_goto_next_hunk(VXUI_Diff* d, float viewport_height);
void vxui_diff_goto_prev_hunk(VXUI_Diff* d, float viewport_height);
// Only with at least one match.
void diff_search_next_match(VXUI_Diff* d, float viewport_height);
void diff_search_prev_match(VXUI_Diff* d, float viewport_height);
void vxui_diff_expand_all_folds(VXUI_Diff* d);
void vxui_diff_collapse_all_folds(VXUI_Diff* d);

// The listeners (user data: the UI state).
bool vxui_diff_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
// The pointer left the widget: no row is hovered any more.
bool vxui_diff_on_mouse_leave(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

// Draws (mode VXUI_MODE_WRITE) or counts (VXUI_MODE_DECLARE) the widget in
// local coordinates for a widget of size w x h.
Geometry_Decl vxui_diff_geometry_emit(VXUI_Diff* d, const VXUI_Theme& theme, float w, float h, Geometry_Slot* slot,
                                      Widget_Geometry_Context* ctx, uint32_t mode);

extern const Widget_Type_Entry diff_widget_type_entry;

// ---- DiffSplit ------------------------------------------------------------------

int64_t vxui_diff_split_total_rows(const VXUI_DiffSplit& d);
void vxui_diff_split_update_metrics(VXUI_DiffSplit* d);
// max((w - 2) / 2, 200)
float vxui_diff_split_column_width(float widget_width);

bool vxui_diff_split_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_split_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_split_on_mouse_leave(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_split_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool vxui_diff_split_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

Geometry_Decl vxui_diff_split_geometry_emit(VXUI_DiffSplit* d, const VXUI_Theme& theme, float w, float h,
                                            Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode);

extern const Widget_Type_Entry diff_split_widget_type_entry;
