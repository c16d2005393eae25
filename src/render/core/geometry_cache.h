// Moving a cache entry's ranges to a new declaration (all or nothing),
// releasing it, and the write and render slots built over its ranges.
#pragma once

#include "atlas.h"
#include "geometry_store.h"

// True when every range of the entry now fits `decl`; on false every range
// handed out during the call has been given back and the entry still
// describes its old ranges. The declaration itself is not stored.
bool geometry_cache_entry_realloc(Geometry_Store* store, Geometry_Cache_Entry* entry, const Geometry_Decl& decl);

// The shared atlases a cache entry's regions come from.
struct Geometry_Entry_Atlases {
    Atlas* curve = nullptr;
    Atlas* band = nullptr;
    Atlas* stroke = nullptr;
};

// Gives back the entry's ranges (when valid) and, with atlases, its atlas
// regions; then zeroes it. The renderer's geometry_cache_entry_release takes
// the atlases from the application.
void geometry_cache_entry_give_back(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                    const Geometry_Entry_Atlases* atlases);

void geometry_cache_prepare_simple_instances(Geometry_Cache_Entry* entry, const Geometry_Decl& decl);

// Offsets from the entry, counts from `decl`. A zeroed slot for a missing
// entry or declaration.
Geometry_Slot geometry_cache_make_write_slot(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                             const Geometry_Decl* decl);
void geometry_slot_clear(Geometry_Slot* slot, const Geometry_Decl& decl);
void geometry_store_mark_entry_dirty(Geometry_Store* store, const Geometry_Cache_Entry* entry,
                                     const Geometry_Decl& decl);
// The read-only slot of a committed entry; stops the program when a range
// lies outside its buffer.
Geometry_Slot geometry_cache_make_render_slot(Geometry_Store* store, Geometry_Cache_Entry* entry);
// Registers a producer drawn from a cache entry: its snapshot holds only the
// entry's declaration and `bounds`, its slot is the entry's render slot and
// its alloc_index the widget index. `taken`, when given, tells whether last
// frame's producer at this position was taken as it was.
int64_t geometry_store_add_cached_producer(Geometry_Store* store, int64_t widget_index, Geometry_Cache_Entry* entry,
                                           VXUI_Rect bounds, Producer_Type type, bool* taken = nullptr);

// Gives a newly obtained region back unless it is the entry's current one;
// a widget index of -1 accepts any owner.
void geometry_atlas_release_on_rollback(Atlas* atlas, Atlas_Item* current, Atlas_Item* fresh, int64_t widget_index);
