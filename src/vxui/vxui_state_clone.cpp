// Copying a UI state for a pushed screen: see vxui_state_clone in vxui_nav.h.
//
// Every string a record points at is copied into the copy's own string
// storage, and every array a record owns is copied or started empty, so
// that destroying a copy never touches its template and a template that is
// replaced (a second markup load) leaves its copies intact. When a kind's
// record gains a field that points at storage, this is the file to teach.
#include "log.h"
#include "vxui_fatal.h"
#include "vxui_nav.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <new>

namespace {

// Kinds whose records own documents, processes or models that a copy cannot
// share and cannot duplicate: a template holding one is not copied at all,
// so no handle of a copy ever names a record the copy lacks.
bool kind_cannot_be_copied(VXUI_WidgetKind k) {
    switch (k) {
        case VXUI_WidgetKind::Diff:
        case VXUI_WidgetKind::DiffSplit:
        case VXUI_WidgetKind::Markdown:
        case VXUI_WidgetKind::GraphView:
        case VXUI_WidgetKind::Chart:
        case VXUI_WidgetKind::MapView:
        case VXUI_WidgetKind::FuzzyFinder:
        case VXUI_WidgetKind::Terminal:
            return true;
        default:
            return false;
    }
}

struct Copier {
    VXUI_String_Arena* arena;

    std::string_view str(std::string_view s) const {
        return s.empty() ? std::string_view() : vxui_string_arena_copy(arena, s);
    }

    void base(VXUI_WidgetBase& b) const {
        b.name = str(b.name);
        b.anchor_widget = str(b.anchor_widget);
        // classes and event_listeners are vectors: the record copy made them
        // the copy's own already.
    }
};

// A new array of the source's length holding copies of its records, each
// passed through `fix` after the common head's strings are copied.
template <class T, class Copy_Record, class Fix>
void clone_array(VXUI_Array<T>& dst, const VXUI_Array<T>& src, const Copier& c, Copy_Record copy_record, Fix fix) {
    dst.release();
    if (src.size() == 0) return;
    if (!dst.reserve(src.size())) vxui_panic("Out of memory copying a widget pool (%lld records)",
                                              static_cast<long long>(src.size()));
    for (int64_t i = 0; i < src.size(); ++i) {
        T record = copy_record(src[i]);
        c.base(record.parent);
        fix(record);
        dst.push(std::move(record));
    }
}

template <class T, class Fix>
void clone_plain(VXUI_Array<T>& dst, const VXUI_Array<T>& src, const Copier& c, Fix fix) {
    clone_array(dst, src, c, [](const T& r) { return T(r); }, fix);
}

template <class T>
void clone_plain(VXUI_Array<T>& dst, const VXUI_Array<T>& src, const Copier& c) {
    clone_plain(dst, src, c, [](T&) {});
}

// The grid record holds a unique model-parameter map, so it is built like a
// freshly pushed grid and given the template's settings: its model, style,
// conditional format and callbacks are shared (grids never destroy their
// model); column, row and cell caches, the filter and cell dropdowns and
// the owned geometry start empty, as in a grid that was never drawn.
VXUI_Grid copy_grid(const VXUI_Grid& g) {
    VXUI_Grid r{};
    r.parent = g.parent;
    r.hot = g.hot;
    r.grid_line_color = g.grid_line_color;
    r.last_column_fills_space = g.last_column_fills_space;
    r.is_dropdown_list = g.is_dropdown_list;
    r.show_hover_highlight = g.show_hover_highlight;
    r.toggle_selection_on_reclick = g.toggle_selection_on_reclick;
    r.resize_column = -1;
    r.font = g.font;
    r.model_name = g.model_name;
    if (g.model_params) r.model_params = std::make_unique<Grid_Model_Params>(*g.model_params);
    r.on_selection_change = g.on_selection_change;
    r.selection_callback_userdata = g.selection_callback_userdata;
    r.on_double_click = g.on_double_click;
    r.double_click_userdata = g.double_click_userdata;
    r.on_checkbox_toggle = g.on_checkbox_toggle;
    r.checkbox_toggle_userdata = g.checkbox_toggle_userdata;
    r.on_dropdown_select = g.on_dropdown_select;
    r.dropdown_select_userdata = g.dropdown_select_userdata;
    r.show_filter_icons = g.show_filter_icons;
    r.conditional_format = g.conditional_format;
    r.interface = g.interface;
    r.style_interface = g.style_interface;
    return r;
}

void clone_widget_pool(const VXUI_WidgetPool& s, VXUI_WidgetPool* d, const Copier& c) {
    clone_plain(d->buttons, s.buttons, c, [&](VXUI_Button& r) {
        r.text = c.str(r.text);
        r.menu_name = c.str(r.menu_name);
    });
    clone_plain(d->labels, s.labels, c, [&](VXUI_Label& r) { r.text = c.str(r.text); });
    clone_plain(d->windows, s.windows, c);
    clone_plain(d->bares, s.bares, c);
    clone_plain(d->hboxes, s.hboxes, c);
    clone_plain(d->vboxes, s.vboxes, c);
    // A virtualised container belongs to the scroll view that made it.
    clone_plain(d->scrollviews, s.scrollviews, c, [](VXUI_ScrollView& r) { r.virtualized = nullptr; });
    clone_plain(d->panels, s.panels, c);
    clone_plain(d->cards, s.cards, c);
    // Editing widgets own their texts, so the copy holds its own; only the
    // open list and the layout caches are reset.
    clone_plain(d->comboboxes, s.comboboxes, c, [](VXUI_ComboBox& r) { r.is_expanded = false; });
    clone_plain(d->checkboxes, s.checkboxes, c, [&](VXUI_Checkbox& r) { r.text = c.str(r.text); });
    clone_plain(d->radiobuttons, s.radiobuttons, c);
    clone_plain(d->toggleswitches, s.toggleswitches, c);
    clone_plain(d->progressbars, s.progressbars, c, [&](VXUI_ProgressBar& r) { r.text = c.str(r.text); });
    clone_plain(d->textinputs, s.textinputs, c, [](VXUI_TextInput& r) {
        r.layout_text_ptr = nullptr;
        r.layout_valid = false;
        r.layout_caret_positions.clear();
    });
    clone_plain(d->textareas, s.textareas, c, [](VXUI_TextArea& r) {
        r.layout_text_ptr = nullptr;
        r.layout_valid = false;
        r.layout_lines.clear();
        r.layout_line_count = 0;
        r.layout_caret_positions.clear();
        r.layout_caret_positions_line = -1;
        r.edit_version = 0;
    });
    clone_plain(d->sliders, s.sliders, c);
    clone_array(d->grids, s.grids, c, copy_grid, [&](VXUI_Grid& r) { r.model_name = c.str(r.model_name); });
    // The copy loads its own texture: a texture is destroyed with the record
    // that holds it.
    clone_plain(d->images, s.images, c, [&](VXUI_Image& r) {
        r.image_path = c.str(r.image_path);
        r.load_error = c.str(r.load_error);
        r.image_data = nullptr;
        r.texture_id = {};
        r.is_loaded = false;
    });
    clone_plain(d->tabviews, s.tabviews, c);  // the index arrays are vectors: copied
    // A treemap's pivot context (and the columns behind it) and a flame
    // graph's model belong to the record that loaded or received them: the
    // copy starts without data and loads its own model.
    clone_plain(d->treemaps, s.treemaps, c, [](VXUI_Treemap& r) {
        r.psp_ctx = nullptr;
        r.last_psp_ctx = nullptr;
        r.owns_psp_ctx = false;
        r.is_loaded = false;
        r.layout = Treemap_Layout{};
        r.data_version = r.last_data_version = 0;
        r.next_refresh_ns = 0;
        r.model_users.clear();
        r.model_processes.clear();
        r.model_rss_values.clear();
    });
    clone_plain(d->jaggedtreeviews, s.jaggedtreeviews, c, [&](VXUI_JaggedTreeView& r) { r.path = c.str(r.path); });
    clone_plain(d->flamegraphs, s.flamegraphs, c, [](VXUI_FlameGraph& r) { r.model = nullptr; });
    clone_plain(d->menus, s.menus, c);
    clone_plain(d->menuitems, s.menuitems, c, [&](VXUI_MenuItem& r) {
        r.text = c.str(r.text);
        r.id = c.str(r.id);
    });
    // The kinds a copy refuses stay empty; so do the free lists, which are
    // never used.
}

template <class F>
void for_each_base(VXUI_WidgetPool* p, F&& f) {
    auto each = [&](auto& array) {
        for (auto& r : array) f(r.parent);
    };
    each(p->buttons), each(p->labels), each(p->windows), each(p->bares), each(p->hboxes), each(p->vboxes);
    each(p->scrollviews), each(p->panels), each(p->cards), each(p->comboboxes), each(p->checkboxes);
    each(p->radiobuttons), each(p->toggleswitches), each(p->progressbars), each(p->textinputs);
    each(p->textareas), each(p->sliders), each(p->grids), each(p->images), each(p->tabviews), each(p->treemaps);
    each(p->jaggedtreeviews), each(p->flamegraphs), each(p->menus), each(p->menuitems);
}

}  // namespace

VXUI_State* vxui_state_clone(const VXUI_State* src) {
    if (src == nullptr) return nullptr;
    for (int64_t i = 0; i < src->widgets.handles.size(); ++i) {
        const VXUI_Handle& h = src->widgets.handles[i];
        if (kind_cannot_be_copied(h.kind)) {
            VX_LOG_ERROR("A window holding a %.*s widget cannot be opened as a new screen",
                         int(widget_type_info(h.kind)->type_name.size()), widget_type_info(h.kind)->type_name.data());
            return nullptr;
        }
    }
    auto* c = new (std::nothrow) VXUI_State();
    if (c == nullptr) return nullptr;
    if (!vxui_string_arena_init(&c->string_arena)) {
        delete c;
        return nullptr;
    }
    const Copier copier{&c->string_arena};
    clone_widget_pool(src->widgets.pool, &c->widgets.pool, copier);

    const int64_t n = src->widgets.handles.size();
    if (n > 0 && !c->widgets.handles.reserve(n)) vxui_panic("Out of memory copying %lld handles", (long long)n);
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_Handle& h = src->widgets.handles[i];
        c->widgets.handles.push(
            VXUI_Handle{h.kind, copier.str(h.name), h.parent_index, h.child_indices, h.concrete_object_index});
    }
    c->widget_names.reserve(src->widget_names.size());
    for (std::string_view name : src->widget_names) c->widget_names.push_back(copier.str(name));
    for (const auto& [key, t] : src->custom_widget_templates)
        c->custom_widget_templates.emplace(key, VXUI_Custom_Widget_Template{t.base_type, copier.str(t.body_tokens)});

    vxui_state_init_subsystems(c, int(n));
    c->lifecycle_mgr = {&c->widgets.pool, nullptr, 0, 0, 0};
    // Menus are part of the document, not handlers: a pushed screen keeps the
    // menus its markup defined.
    c->menu_definitions = src->menu_definitions;
    for (const auto& [widget, menu] : src->context_menus) c->context_menus.emplace(widget, copier.str(menu));
    c->mark_scene_dirty = nullptr;
    c->scene_dirty_userdata = nullptr;
    c->coord_transform = nullptr;
    c->coord_transform_userdata = nullptr;
    c->app_state_ptr = src->app_state_ptr;
    // Named treemap models are loaded for the copy as the markup loader
    // loads them for a parsed window.
    for (VXUI_Treemap& t : c->widgets.pool.treemaps)
        if (!t.model_name.empty()) vxui_treemap_model_load(&t);
    // Listeners act on the state they were registered with; in the copy
    // that is the copy.
    for_each_base(&c->widgets.pool, [c](VXUI_WidgetBase& b) {
        for (VXUI_EventListener& l : b.event_listeners) l.userdata = c;
    });
    return c;
}
