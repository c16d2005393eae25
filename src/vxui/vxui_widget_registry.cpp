/*
 * Keeps two global tables indexed by kind number, one of record layouts and procedures and one of
 * geometry procedures, and routes generic calls through them. The built-in rows must be loaded
 * first; single rows can then be replaced. A lookup turns the kind into a checked slot, reads its
 * row, and then either computes a record address inside the pool or calls the row's procedure. The
 * tables take no lock, so rows are to be replaced before other threads read them.
 */
#include "vxui_widget_registry.h"

#include "vxui_fatal.h"
#include "vxui_pool.h"
#include "vxui_widget_registry_internal.h"
#include "vxui_theme.h"

namespace {

// Zeroed until loaded; an element_size of 0 is what marks a kind as unregistered.
Widget_Type_Info g_type_info[VXUI_WIDGET_KIND_COUNT];
Widget_Protocol_Entry g_protocol[VXUI_WIDGET_KIND_COUNT];

// The unsigned cast turns a negative kind into a huge number, so one comparison covers both ends
// of the range.
unsigned kind_slot(VXUI_WidgetKind kind) {
    unsigned k = static_cast<unsigned>(kind);
    vxui_bounds_check(k, VXUI_WIDGET_KIND_COUNT);
    return k;
}

// The start-up initialiser of global defaults fills the registry before main;
// the themes library cannot call up into the widget tree, so the tree hands
// it the step.
const bool registry_startup_step_added = builtin_themes_add_startup_step(widget_registry_init);

}  // namespace

// Rows are stored by their kind, so their order is free and a later duplicate wins. Loading again
// puts the built-in rows back over replaced ones.
void widget_registry_load(const Widget_Type_Entry* rows, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned k = kind_slot(rows[i].kind);
        g_type_info[k] = rows[i].info;
        g_protocol[k] = {rows[i].protocol.declare, rows[i].protocol.write, 1};
    }
    // Walks the kinds rather than the rows, so a kind that no row named is caught too, by its zero
    // element_size.
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        const Widget_Type_Info& t = g_type_info[k];
        const char* name = vxui_widget_kind_name(static_cast<VXUI_WidgetKind>(k));
        if (t.element_size == 0) vxui_panic("Widget type %s not registered! Missing element_size.", name);
        if (!t.get_size_policy) vxui_panic("Widget type %s not registered! Missing get_size_policy.", name);
        if (!t.get_intrinsic_size) vxui_panic("Widget type %s not registered! Missing get_intrinsic_size.", name);
        if (t.type_name.empty()) vxui_panic("Widget type %s not registered! Missing type_name.", name);
    }
}

void widget_registry_set_kind(const Widget_Type_Entry& row) {
    unsigned k = kind_slot(row.kind);
    const Widget_Type_Info& old = g_type_info[k];
    const Widget_Type_Info& t = row.info;
    const char* name = vxui_widget_kind_name(row.kind);
    // Before the built-in rows are loaded the old row is all zero, so a real record size fails
    // this comparison: load first, replace afterwards.
    if (t.pool_offset != old.pool_offset || t.element_size != old.element_size || t.base_offset != old.base_offset) {
        vxui_panic("Widget type %s registered with another pool array or record size.", name);
    }
    if (!t.get_size_policy || !t.get_intrinsic_size || t.type_name.empty()) {
        vxui_panic("Widget type %s registered without its mandatory entries.", name);
    }
    // Nothing is merged: a procedure left empty in the new row is gone, even if the old row had
    // one.
    g_type_info[k] = t;
    g_protocol[k] = {row.protocol.declare, row.protocol.write, 1};
}

void widget_registry_init() { widget_registry_load(vxui_builtin_widget_types, VXUI_BUILTIN_WIDGET_ROWS); }

const Widget_Type_Info* widget_type_info(VXUI_WidgetKind kind) { return &g_type_info[kind_slot(kind)]; }

const Widget_Protocol_Entry* widget_protocol_entry(VXUI_WidgetKind kind) { return &g_protocol[kind_slot(kind)]; }

VXUI_WidgetBase* vxui_dispatch_pool_get(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index) {
    const Widget_Type_Info& t = g_type_info[kind_slot(kind)];
    if (t.element_size < 1) vxui_assert_fail("Widget type not registered");
    auto* bytes = reinterpret_cast<unsigned char*>(pool);
    const auto* array = reinterpret_cast<const VXUI_Array_Header*>(bytes + t.pool_offset);
    if (index < 0 || index >= array->len) {
        vxui_panic("%.*s pool index %d out of bounds (len=%d)", static_cast<int>(t.type_name.size()),
                   t.type_name.data(), index, static_cast<int>(array->len));
    }
    // With 96-byte records and base_offset 0, index 3 lies 288 bytes into the array. Widening
    // before the multiplication keeps large indices from overflowing an int.
    auto* record = static_cast<unsigned char*>(array->raw) + static_cast<int64_t>(index) * t.element_size;
    return reinterpret_cast<VXUI_WidgetBase*>(record + t.base_offset);
}

bool vxui_pool_has_widget(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index) {
    const unsigned k = static_cast<unsigned>(kind);
    // Tests the range itself because kind_slot would stop the program, and does so before the
    // table is indexed.
    if (!pool || k >= unsigned(VXUI_WIDGET_KIND_COUNT) || index < 0) return false;
    const Widget_Type_Info& t = g_type_info[k];
    if (t.element_size < 1) return false;
    const auto* array = reinterpret_cast<const VXUI_Array_Header*>(reinterpret_cast<unsigned char*>(pool) + t.pool_offset);
    return index < array->len;
}

bool vxui_dispatch_set_property(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                                std::string_view name, const VXUI_PropertyValue* value) {
    const Widget_Type_Info& t = g_type_info[kind_slot(kind)];
    return t.set_property ? t.set_property(pool, index, name, value) : false;
}

Geometry_Snapshot widget_protocol_declare(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                                          const VXUI_Theme* theme, Widget_Geometry_Context* ctx, VXUI_Rect bounds) {
    const Widget_Protocol_Entry& p = g_protocol[kind_slot(kind)];
    // Loading sets registered to 1 even for a row with empty geometry procedures, so the pointer
    // needs its own test.
    if (p.registered != 1 || !p.declare) return Geometry_Snapshot{};
    return p.declare(pool, index, bounds, theme, ctx);
}

void widget_protocol_write(VXUI_WidgetPool* pool, VXUI_WidgetKind kind, VXUI_UIIndex index,
                           const Geometry_Snapshot* snapshot, Geometry_Slot* slot, Widget_Geometry_Context* ctx) {
    const Widget_Protocol_Entry& p = g_protocol[kind_slot(kind)];
    // Without a write procedure the slot keeps what it held.
    if (p.registered == 1 && p.write) p.write(pool, index, snapshot, slot, ctx);
}

std::string_view vxui_widget_type_name(VXUI_WidgetKind kind) {
    const Widget_Type_Info& t = g_type_info[kind_slot(kind)];
    // The fallback matters before loading, since the load check rejects empty names.
    if (!t.type_name.empty()) return t.type_name;
    return vxui_widget_kind_name(kind);
}
