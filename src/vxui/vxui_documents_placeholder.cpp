// PLACEHOLDER: see vxui_documents_placeholder.h.
#include "vxui_pool.h"

void graph_view_init(VXUI_GraphView*) {}

// Value-initialises the record, then sets just kind and name before moving it into the pool's map
// views.
VXUI_Push_Result vxui_pool_push_map_view(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_MapView r{};
    r.parent.kind = VXUI_WidgetKind::MapView;
    r.parent.name = name;
    return vxui_pool_append_record(pool->map_views, std::move(r));
}
