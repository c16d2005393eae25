// The collection's repeat check. A frame in which nothing the widget walk
// reads has changed since a walk that left every widget's geometry as its
// record asks (nothing refused by the atlases or the buffers) would walk
// all widgets only to take every producer that walk registered, add up the
// same totals and count the same atlas usage: the check
// tells such a frame by one pass over the handles and records, and the
// collection then takes last frame's result as a whole.
//
// What the walk reads: the visible widgets (the tile registry's entries,
// viewport and tile size), per handle its kind and parent and per record
// its flags, its box model's hidden flag, its computed rectangle, its two
// colours and its geometry and text dirty bits, the cache entries (the store's last entry
// revision changes with every entry that changes) and the producers kept
// from the frame before. A widget that declares nothing keeps no cache
// entry and is declared again by every walk; a repeated walk does not, so
// such a widget starts to draw when its dirty bits, its size or one of the
// inputs above change.
#pragma once

#include <cstddef>

struct Geometry_Store;
struct Tile_Registry;
struct VXUI_State;
struct VXUI_WidgetBase;

// Whether the widget walk of this collection would repeat the last one.
// Called after the producers were reset for the frame and before anything
// of the walk; `bases` holds every handle's record. Stores what it read
// for the next frame either way. `pending_work` is true when some widget
// still has work that the walk does on its own (a terminal's rows).
bool collect_repeat_check(Geometry_Store* store, const Tile_Registry* tiles, const VXUI_State* state,
                          VXUI_WidgetBase* const* bases, bool pending_work);

// The walk's result taken from the last one: its producers stay, its totals
// are added again. The widgets' texture usage is left as the walk left it.
void collect_repeat_take(Geometry_Store* store);

// After a full widget walk: whether its result can be repeated (the check
// read this frame's records and every widget's geometry settled), and what
// it left.
void collect_repeat_remember_walk(Geometry_Store* store, const Tile_Registry* tiles, bool repeatable);

// After the collection's end: the producers and entries as it left them.
void collect_repeat_remember_end(Geometry_Store* store);
