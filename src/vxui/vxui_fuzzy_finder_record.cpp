// Markup's push of a FuzzyFinder record: the procedures' defaults come with
// init, which the fuzzy finder's library registers.
#include "vxui_fuzzy_finder_record.h"

#include "vxui_pool.h"
#include "vxui_theme.h"

VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_FuzzyFinder r{};
    r.parent.kind = VXUI_WidgetKind::FuzzyFinder;
    r.parent.name = name;
    if (const VXUI_Theme* t = theme_get_current()) {
        r.parent.bg_color = t->textinput.base.bg_color;
        r.parent.fg_color = t->textinput.base.fg_color;
    }
    r.result_grid_index = -1;
    r.widget_index = -1;
    r.dropdown_enabled = true;
    r.dropdown_max_rows = 8;
    r.include_files = true;
    r.font = VXUI_Font_Type::Body;
    return vxui_pool_append_record(pool->fuzzy_finders, std::move(r));
}
