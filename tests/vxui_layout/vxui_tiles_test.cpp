// Tile registration, point queries across tile borders, hidden parents and
// open modals, and the per-frame rebuild from the layout.
#include "layout_fixture.h"

#include <cmath>
#include <limits>

namespace {

using K = VXUI_WidgetKind;

// Checks a grid of tiles that lists widgets by the area they cover, from the bare registry up to
// full hit tests. The registry tests fill a Tile_Registry by hand and read back its tiles and
// visible widgets. The Hit_Test cases build a widget tree in the fixture's state, call frame() to
// lay it out and refill the tiles, then ask hit() for the widget at a point. One case skips the
// refill to reach the walk over the tree.
Tile_Coord tc(int32_t x, int32_t y) { return Tile_Coord{x, y}; }

TEST(Tile_Registry_Test, RectanglesLandInEveryTileTheyTouch) {
    Tile_Registry reg;
    tile_registry_init(&reg, 512);
    tile_registry_register(&reg, 1, 0, 500, 0, 30, 10);
    // The last covered pixel is x + w - 1, so a width of 512 from 0 ends at 511 and stays in tile
    // 0, while widget 1 covers 500 to 529 and lands in tiles 0 and 1.
    tile_registry_register(&reg, 2, 0, 0, 0, 512, 512);
    tile_registry_register(&reg, 3, 0, -5, -5, 0, 10);  // zero width: not registered
    EXPECT_EQ(reg.tiles.size(), 2u);
    EXPECT_EQ(reg.tiles[tc(0, 0)].count, 2u);
    EXPECT_EQ(reg.tiles[tc(1, 0)].count, 1u);
    // count() looks without inserting; operator[] would create the tile and spoil the check.
    EXPECT_EQ(reg.tiles.count(tc(1, 1)), 0u);
    Tile_Coord neg = tile_coord_of_point(-1, -1, 512);
    EXPECT_EQ(neg.x, -1);
    EXPECT_EQ(neg.y, -1);

    tile_registry_remove(&reg, 1, {500, 0, 30, 10});
    EXPECT_EQ(reg.tiles[tc(0, 0)].count, 1u);
    EXPECT_EQ(reg.tiles[tc(1, 0)].count, 0u);
    EXPECT_EQ(reg.tiles[tc(0, 0)].handles[0], 2u);
}

// A point's tile is the floor of its coordinate over the tile size, clamped
// to 32 bits, and 0 for a NaN.
TEST(Tile_Registry_Test, PointsFallInTheTileOfTheirFloor) {
    const float inf = std::numeric_limits<float>::infinity();
    // Truncation would give 0 for -0.01 over 512 and -3 for -100 over 30; the floor gives -1 and
    // -4. An exact multiple such as -90 over 30 stays at -3.
    const struct {
        float v, size;
        int32_t cell;
    } cases[] = {
        {0, 512, 0},           {511.99f, 512, 0},     {512, 512, 1},          {-0.0f, 512, 0},
        {-0.01f, 512, -1},     {-512, 512, -1},       {-512.5f, 512, -2},     {1535, 512, 2},
        {100, 30, 3},          {-100, 30, -4},        {90, 30, 3},            {-90, 30, -3},
        {3e12f, 512, 2147483647}, {-3e12f, 512, -2147483647 - 1}, {inf, 512, 2147483647},
        {-inf, 512, -2147483647 - 1}, {std::nanf(""), 512, 0},
    };
    for (const auto& c : cases) {
        const Tile_Coord t = tile_coord_of_point(c.v, c.v, c.size);
        EXPECT_EQ(t.x, c.cell) << c.v << " over " << c.size;
        EXPECT_EQ(t.y, c.cell) << c.v << " over " << c.size;
    }
}

TEST(Tile_Registry_Test, VisibleWidgetsAreDistinctInFirstSeenOrder) {
    Tile_Registry reg;
    tile_registry_init(&reg, 512);
    reg.viewport = {0, 0, 1024, 100};
    tile_registry_register(&reg, 7, 0, 500, 0, 30, 10);
    tile_registry_register(&reg, 8, 0, 600, 0, 30, 10);
    tile_registry_register(&reg, 9, 0, 0, 600, 30, 10);  // below the view
    tile_registry_update_visible(&reg);
    EXPECT_EQ(reg.visible_tiles.size(), 2u);
    EXPECT_EQ(tile_registry_get_visible_widgets(&reg), (std::vector<Widget_Handle>{7, 8}));
    // A second query sees everything again; one index under two kinds and
    // the no-widget handle, both across two tiles, are each listed once.
    EXPECT_EQ(tile_registry_get_visible_widgets(&reg), (std::vector<Widget_Handle>{7, 8}));
    const Widget_Handle other_kind = 7u | 3u << 24;
    tile_registry_register(&reg, other_kind, 0, 480, 0, 100, 10);
    tile_registry_register(&reg, 0xFFFFFFFFu, 0, 480, 20, 100, 10);
    tile_registry_update_visible(&reg);
    // Tile (0, 0) is read first and gives 7, other_kind and 0xFFFFFFFF in order of registration;
    // tile (1, 0) then adds 8, though 8 was registered before two of them.
    EXPECT_EQ(tile_registry_get_visible_widgets(&reg), (std::vector<Widget_Handle>{7, other_kind, 0xFFFFFFFFu, 8}));
}

class Hit_Test : public Layout_Test {
protected:
    // The rebuild takes the rectangles that layout() has just computed, so swapping the two calls
    // would register stale places.
    void frame(VXUI_UIIndex root = 0, int w = 1200, int h = 800) {
        layout(w, h, root);
        tile_registry_rebuild(state, w, h);
    }
    VXUI_HandleId fixed(VXUI_HandleId parent, float w, const char* name) {
        VXUI_HandleId id = preferred(parent, 1, 1, name);
        explicit_width(id, w);
        return id;
    }
    VXUI_UIIndex hit(float x, float y) { return vxui_hit_test(state, x, y); }
};

TEST_F(Hit_Test, WidgetAcrossATileBorderIsFoundOnBothSides) {
    theme->hbox.spacing = 0;
    VXUI_HandleId row = add(K::HBox, "row");
    VXUI_HandleId a = fixed(row, 500, "a");
    VXUI_HandleId b = fixed(row, 30, "b");
    frame();
    EXPECT_EQ(hit(505, 5), b);
    EXPECT_EQ(hit(520, 5), b);  // in tile (1, 0)
    EXPECT_EQ(hit(499.5f, 5), a);
    EXPECT_EQ(hit(530, 5), row);  // half-open on the right
    EXPECT_EQ(hit(-1, -1), -1);
    EXPECT_EQ(base(b)->z_order, vxui_z_order_make(VXUI_Render_Layer::Normal, 1));
}

// Panels lay their children over one another, so a and b both cover the point. At equal depth the
// tile scan keeps a, the first registered; deep, one level further down, beats both.
TEST_F(Hit_Test, DeeperWinsAndEqualDepthKeepsTheFirstRegistered) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId a = add(K::Panel, "a", root);
    VXUI_HandleId b = add(K::Panel, "b", root);
    frame();
    EXPECT_EQ(hit(10, 10), a);
    VXUI_HandleId deep = add(K::Panel, "deep", b);
    state->layout_cache.dirty = true;
    frame();
    EXPECT_EQ(hit(10, 10), deep);
}

TEST_F(Hit_Test, NothingUnderAHiddenAncestorIsHit) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId p = add(K::Panel, "p", root);
    VXUI_HandleId q = add(K::Panel, "q", p);
    frame();
    EXPECT_EQ(hit(10, 10), q);
    hide(p);  // the tiles still list q until the next rebuild
    // The query checks the visibility of ancestors itself: q and p are both ruled out, which
    // leaves root as the deepest visible widget.
    EXPECT_EQ(hit(10, 10), root);
}

TEST_F(Hit_Test, DenseTileNeverDropsAWidget) {
    theme->hbox.spacing = 0;
    VXUI_HandleId row = add(K::HBox, "row");
    VXUI_HandleId last = -1;
    for (int i = 0; i < 300; ++i) last = fixed(row, 1, "w");
    frame();
    // The row and its 300 children make 301 entries in one tile. The last child covers x 299 to
    // 300, so a scan that stopped after 256 entries could miss it.
    EXPECT_GT(state->tile_registry.tiles[tc(0, 0)].count, 256u);
    EXPECT_EQ(hit(299.5f, 5), last);
}

TEST_F(Hit_Test, WithoutTilesTheTreeIsWalkedAndTheLastSiblingWins) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId a = add(K::Panel, "a", root);
    VXUI_HandleId b = add(K::Panel, "b", root);
    layout(100, 100, root);  // no rebuild: the registry holds no tiles
    // Guards the premise: with tiles present the query would take the other path, where the first
    // sibling wins instead of the last.
    ASSERT_FALSE(tile_registry_has_tiles(&state->tile_registry));
    EXPECT_EQ(hit(10, 10), b);
    hide(b);
    EXPECT_EQ(hit(10, 10), a);
    EXPECT_EQ(hit(150, 10), -1);
    (void)a;
}

TEST_F(Hit_Test, OpenModalLimitsTheHitToItself) {
    theme->hbox.spacing = 0;
    VXUI_HandleId row = add(K::HBox, "row");
    VXUI_HandleId left = fixed(row, 200, "left");
    VXUI_HandleId modal = add(K::Panel, "modal", row);
    explicit_width(modal, 200);
    VXUI_HandleId inside = add(K::Panel, "inside", modal);
    explicit_width(inside, 50);
    explicit_height(inside, 50);
    frame();
    Widget_Overlay_Options opt;
    opt.modal = true;
    // No frame follows, so the answers rest on the rectangles of the frame before, narrowed by the
    // open modal. It covers x 200 to 400, which shuts out left at (10, 10).
    ASSERT_TRUE(widget_overlay_show_modal(state, modal, {}, opt));
    EXPECT_EQ(hit(10, 10), -1);       // outside the modal
    EXPECT_EQ(hit(210, 10), inside);  // on a descendant
    EXPECT_EQ(hit(300, 300), modal);  // inside, on nothing else
    widget_overlay_close_modal(state, modal);
    EXPECT_EQ(hit(10, 10), left);
    EXPECT_EQ(hit(210, 10), row);  // the closed overlay is hidden and unregistered
}

TEST_F(Hit_Test, DetachedOverlayIsRegisteredAboveTheTreeByTheRebuild) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId under = add(K::Panel, "under", root);
    VXUI_HandleId popup = add(K::Panel, "popup", root);
    Widget_Overlay_Options opt;
    opt.modal = false;
    ASSERT_TRUE(widget_overlay_show_modal(state, popup, {true, root}, opt));  // leaves root's child list
    // The layout from root does not reach the detached popup, so this rectangle survives frame()
    // and the rebuild registers it as it stands.
    base(popup)->box_model.computed_rect = {100, 100, 50, 50};  // its owner places it
    frame();
    EXPECT_EQ(hit(120, 120), popup);
    EXPECT_EQ(hit(20, 20), under);
    EXPECT_EQ(base(popup)->render_layer, VXUI_Render_Layer::Modal);
}

// The rebuild places a widget in the tiles that the point queries name for
// its corners, at tile borders, below zero and past the 32-bit range, for a
// power-of-two tile size and another.
TEST_F(Hit_Test, RebuildRegistersInTheTilesOfItsCorners) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId popup = add(K::Panel, "popup", root);
    Widget_Overlay_Options opt;
    opt.modal = false;
    ASSERT_TRUE(widget_overlay_show_modal(state, popup, {true, root}, opt));
    const struct {
        float x, y, w, h;
    } rects[] = {
        {511.99f, 0, 0.02f, 1}, {512, 512, 1, 1},       {-0.01f, -0.01f, 0.02f, 0.02f}, {-512.5f, -512, 600, 1},
        {89.5f, 90, 1.5f, 30},  {1535, -1, 2, 2},       {3e12f, -3e12f, 1, 1},          {0.25f, 1e-30f, 1e-3f, 1},
    };
    for (const float size : {512.0f, 30.0f}) {
        for (const auto& r : rects) {
            tile_registry_init(&state->tile_registry, size);
            base(popup)->box_model.computed_rect = {r.x, r.y, r.w, r.h};
            frame();
            const Tile_Coord a = tile_coord_of_point(r.x, r.y, size);
            // For x -512.5 and width 600 at size 512, the first corner is in column -2 and the
            // last pixel, 86.5, in column 0, so three columns must list the popup.
            const Tile_Coord b = tile_coord_of_point(r.x + r.w - 1, r.y + r.h - 1, size);
            size_t tiles = 0;
            for (const auto& [c, t] : state->tile_registry.tiles) {
                bool listed = false;
                for (uint32_t k = 0; k < t.count; ++k) listed |= vxui_widget_handle_index(t.handles[k]) == popup;
                const bool inside = c.x >= a.x && c.x <= b.x && c.y >= a.y && c.y <= b.y;
                EXPECT_EQ(listed, inside) << r.x << "," << r.y << " size " << size << " tile " << c.x << "," << c.y;
                tiles += listed;
            }
            // The loop sees just the tiles that exist, so this count catches a missing one. The
            // 64-bit subtraction cannot overflow for coordinates at opposite ends of the 32-bit
            // range. For x 0.25 and width 0.001 the last pixel falls in column -1, so the factor
            // is 0 and no tile is expected.
            EXPECT_EQ(tiles, size_t(int64_t(b.x) - a.x + 1) * size_t(int64_t(b.y) - a.y + 1)) << r.x << "," << r.y;
        }
    }
}

}  // namespace
