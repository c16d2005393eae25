// The kind-table rows of the editing widgets, one procedure per kind file.
#pragma once

#include "vxui_pool.h"
#include "vxui_widget_registry.h"

#include <cstddef>

// A row's fixed part: the pool array, record size and alignment, markup name
// and container flag; the kind files fill in their procedures.
template <class T>
Widget_Type_Info editing_row_info(int pool_offset, std::string_view type_name, bool is_container) {
    Widget_Type_Info t{};
    t.pool_offset = pool_offset;
    t.element_size = static_cast<int>(sizeof(T));
    t.element_align = static_cast<int>(alignof(T));
    t.base_offset = 0;
    t.type_name = type_name;
    t.is_container = is_container;
    t.handle_event = [](VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; };
    return t;
}

Widget_Type_Entry textarea_row();
Widget_Type_Entry textinput_row();
Widget_Type_Entry combobox_row();
Widget_Type_Entry menu_row();
Widget_Type_Entry menuitem_row();
Widget_Type_Entry tabview_row();
Widget_Type_Entry radiobutton_row();
