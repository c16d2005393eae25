// The Terminal record's push; its procedures live in the terminal view's
// library (src/widgets/terminal_view).
#include "vxui_pool.h"

VXUI_Push_Result vxui_pool_push_terminal(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_Terminal r{};
    r.parent.kind = VXUI_WidgetKind::Terminal;
    r.parent.name = name;
    r.parent.bg_color = {30, 30, 30, 255};
    r.parent.fg_color = {200, 200, 200, 255};
    r.show_scrollbar = true;
    r.auto_scroll = true;
    r.resize_on_layout = true;
    return vxui_pool_append_record(pool->terminals, std::move(r));
}
