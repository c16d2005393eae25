// PLACEHOLDER: see vxui_editing_placeholder.h.
#include "vxui_pool.h"
#include "vxui_state.h"

// Appends a zero-initialised record to the pool, with only its kind and name filled in beforehand.
VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_FuzzyFinder r{};
    r.parent.kind = VXUI_WidgetKind::FuzzyFinder;
    r.parent.name = name;
    return vxui_pool_append_record(pool->fuzzy_finders, std::move(r));
}
