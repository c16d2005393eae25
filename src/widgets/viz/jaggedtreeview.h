// The JaggedTreeView widget kind: a folder's tree as an indented list, one
// row per visible folder, "[+]"/"[-]" in front of folders with subfolders,
// a click on a row opening or closing it. The tree is read on the first
// geometry pass that has a path (and again on every pass until that works).
#pragma once

#include "vxui_jagged_tree_record.h"
#include "vxui_kinds.h"
#include "vxui_widget_registry.h"

Widget_Type_Entry jaggedtreeview_kind_row();

// total_height = visible rows x row_height.
void jaggedtreeview_update_content_height(VXUI_JaggedTreeView* view);

Geometry_Decl jaggedtreeview_geometry_emit(VXUI_JaggedTreeView* view, const VXUI_Theme* theme, Geometry_Slot* slot,
                                           Widget_Geometry_Context* ctx, float width, float height, uint32_t mode);

// The MouseDown listener (user data: the UI state): toggles the row under
// the pointer, rows counted from the top of the content box.
bool vxui_jaggedtreeview_toggle_expand(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
