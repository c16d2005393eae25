// The kind-table row of a widget kind that is not a container: where its
// records live in the pool, their size and alignment, and the procedures of
// the kind's own file.
#pragma once

#include "vxui_pool.h"
#include "vxui_widget_registry.h"

#include <string_view>

struct Kind_Row_Procs {
    Widget_Size_Policy_Proc size_policy;
    Widget_Intrinsic_Size_Proc intrinsic_size;
    Widget_Handle_Event_Proc handle_event;
    Widget_Register_Handlers_Proc register_handlers;
    Widget_Hit_Test_Proc hit_test;
    Widget_Set_Property_Proc set_property;
    Widget_Describe_Proc describe;
    Widget_Init_Proc init;
    Widget_Destroy_Proc destroy;
    Widget_Geometry_Protocol geometry;
};

template <class Record>
constexpr Widget_Type_Entry kind_row(VXUI_WidgetKind kind, int pool_offset, std::string_view type_name,
                                     const Kind_Row_Procs& p) {
    Widget_Type_Entry e{};
    e.kind = kind;
    Widget_Type_Info& i = e.info;
    i.pool_offset = pool_offset;
    i.element_size = int(sizeof(Record));
    i.element_align = int(alignof(Record));
    i.base_offset = 0;  // `parent` is the first member of every record
    i.get_size_policy = p.size_policy;
    i.get_intrinsic_size = p.intrinsic_size;
    i.handle_event = p.handle_event;
    i.register_handlers = p.register_handlers;
    i.hit_test = p.hit_test;
    i.set_property = p.set_property;
    i.describe = p.describe;
    i.init = p.init;
    i.destroy = p.destroy;
    i.type_name = type_name;
    i.is_container = false;
    e.protocol = p.geometry;
    return e;
}
