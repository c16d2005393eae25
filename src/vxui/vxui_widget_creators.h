// One creator per widget kind: builds the kind's default record with the
// given name and pushes it into the kind's array. The markup callbacks create
// every widget through this table.
#pragma once

#include "vxui_state.h"

using VXUI_Menu_Definitions = VXUI_Name_Map<VXUI_UIIndex>;
using VXUI_Widget_Creator = VXUI_Push_Result (*)(std::string_view name, VXUI_WidgetPool* pool,
                                                 VXUI_Menu_Definitions* menu_definitions);

// Indexed by VXUI_WidgetKind.
extern const VXUI_Widget_Creator vxui_widget_creators[VXUI_WIDGET_KIND_COUNT];

// Also records the new menu's pool index under its name (replacing an earlier
// menu of that name) when `menu_definitions` is given.
VXUI_Push_Result widget_create_menu(std::string_view name, VXUI_WidgetPool* pool,
                                    VXUI_Menu_Definitions* menu_definitions);
VXUI_Push_Result widget_create_tabview(std::string_view name, VXUI_WidgetPool* pool,
                                       VXUI_Menu_Definitions* menu_definitions);
