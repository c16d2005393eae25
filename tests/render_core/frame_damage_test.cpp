// What a frame must draw again, from the primitives of two frames.
#include "frame_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Box {
    float x0, y0, x1, y1;
    uint64_t hash;
};

Damage_Rect frame(Frame_Damage* d, const std::vector<Box>& boxes, uint64_t whole = 1, uint32_t w = 640,
                  uint32_t h = 480) {
    damage_begin(d, w, h);
    damage_add_whole(d, whole);
    for (const Box& b : boxes) damage_add_box(d, b.x0, b.y0, b.x1, b.y1, b.hash);
    return damage_end(d);
}

bool covers(const Damage_Rect& r, float x0, float y0, float x1, float y1) {
    return r.x0 <= x0 && r.y0 <= y0 && r.x1 >= x1 && r.y1 >= y1;
}

const std::vector<Box> SCENE = {{10, 10, 200, 40, 11}, {300, 100, 340, 130, 22}, {50, 400, 600, 470, 33}};

TEST(FrameDamage, FirstFrameAndUnchangedFrames) {
    Frame_Damage d;
    const Damage_Rect first = frame(&d, SCENE);
    EXPECT_EQ(first.x0, 0);
    EXPECT_EQ(first.y0, 0);
    EXPECT_EQ(first.x1, 640);
    EXPECT_EQ(first.y1, 480);
    EXPECT_TRUE(damage_rect_empty(frame(&d, SCENE)));
    EXPECT_TRUE(damage_rect_empty(frame(&d, SCENE)));
}

// Each change must be covered where its pixels were and where they are now,
// and must leave the far parts of the window alone.
TEST(FrameDamage, ChangesCoverOldAndNewPixelsOnly) {
    struct Case {
        const char* name;
        std::vector<Box> start;
        std::vector<Box> next;
        Box must_cover[2];
    };
    const std::vector<Case> cases = {
        {"content of one box", SCENE, {SCENE[0], {300, 100, 340, 130, 99}, SCENE[2]},
         {{300, 100, 340, 130, 0}, {300, 100, 340, 130, 0}}},
        {"a box moves", SCENE, {SCENE[0], {320, 150, 360, 180, 22}, SCENE[2]},
         {{300, 100, 340, 130, 0}, {320, 150, 360, 180, 0}}},
        {"a box disappears", SCENE, {SCENE[0], SCENE[2]}, {{300, 100, 340, 130, 0}, {300, 100, 340, 130, 0}}},
        {"a box appears", SCENE, {SCENE[0], SCENE[1], {500, 150, 520, 190, 44}, SCENE[2]},
         {{500, 150, 520, 190, 0}, {500, 150, 520, 190, 0}}},
        // The same two overlapping primitives in the other order can blend
        // or stack differently.
        {"order of overlapping boxes",
         {SCENE[0], {310, 110, 330, 120, 55}, {300, 100, 340, 130, 22}, SCENE[2]},
         {SCENE[0], {300, 100, 340, 130, 22}, {310, 110, 330, 120, 55}, SCENE[2]},
         {{310, 110, 330, 120, 0}, {310, 110, 330, 120, 0}}},
    };
    for (const Case& c : cases) {
        Frame_Damage d;
        frame(&d, c.start);
        const Damage_Rect r = frame(&d, c.next);
        ASSERT_FALSE(damage_rect_empty(r)) << c.name;
        for (const Box& b : c.must_cover) EXPECT_TRUE(covers(r, b.x0, b.y0, b.x1, b.y1)) << c.name;
        // Nothing of the untouched boxes' own area beyond the changed one.
        EXPECT_GT(r.y0, 40) << c.name;
        EXPECT_LT(r.y1, 400) << c.name;
        EXPECT_LT((r.x1 - r.x0) * (r.y1 - r.y0), 640 * 480 / 8) << c.name;
    }
}

TEST(FrameDamage, WindowWideStateAndSizeRedrawEverything) {
    Frame_Damage d;
    frame(&d, SCENE);
    const Damage_Rect whole_changed = frame(&d, SCENE, 2);
    EXPECT_TRUE(covers(whole_changed, 0, 0, 640, 480));
    frame(&d, SCENE, 2);
    const Damage_Rect resized = frame(&d, SCENE, 2, 800, 600);
    EXPECT_TRUE(covers(resized, 0, 0, 800, 600));
    EXPECT_TRUE(damage_rect_empty(frame(&d, SCENE, 2, 800, 600)));
    damage_forget(&d);
    EXPECT_TRUE(covers(frame(&d, SCENE, 2, 800, 600), 0, 0, 800, 600));
}

TEST(FrameDamage, BoxesPartlyOutsideOrNotANumber) {
    Frame_Damage d;
    const std::vector<Box> start = {{-50, -50, 5, 5, 1}, {630, 470, 900, 900, 2}};
    frame(&d, start);
    const Damage_Rect corner = frame(&d, {{-50, -50, 5, 5, 3}, {630, 470, 900, 900, 2}});
    EXPECT_TRUE(covers(corner, 0, 0, 5, 5));
    EXPECT_LE(corner.x1, 2 * DAMAGE_TILE_SIZE);
    // Off-window primitives change no pixel.
    EXPECT_TRUE(damage_rect_empty(frame(&d, {{-50, -50, 5, 5, 3}, {630, 470, 900, 900, 2}, {-90, -90, -10, -10, 7}})));
    const float nan = std::nanf("");
    frame(&d, {{nan, 0, 10, 10, 5}});
    EXPECT_TRUE(covers(frame(&d, {{nan, 0, 10, 10, 6}}), 0, 0, 640, 480));
}

bool overlapping(const Damage_Rect& a, const Damage_Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

int64_t pixels_of(const Damage_Rect& r) { return int64_t(r.x1 - r.x0) * (r.y1 - r.y0); }

// Every pixel of the box lies in one of the areas.
bool covered_by(const std::vector<Damage_Rect>& areas, const Box& b) {
    for (int y = int(std::floor(b.y0)); y < int(std::ceil(b.y1)); ++y)
        for (int x = int(std::floor(b.x0)); x < int(std::ceil(b.x1)); ++x) {
            bool in = false;
            for (const Damage_Rect& r : areas) in |= x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
            if (!in) return false;
        }
    return true;
}

// Separate changes give separate areas that never overlap (a pixel drawn
// twice would blend twice) and cover every change; areas close enough that
// drawing the tiles between them costs less than drawing them apart are
// joined, and past the limit the closest ones are, never all of them into
// their box.
TEST(FrameDamage, SeparateChangesGiveSeparateAreas) {
    struct Case {
        const char* name;
        std::vector<Box> changed;  // each of them changes content between frames
        size_t areas;              // 0: any number up to the limit
        int64_t most_tiles;        // drawn at most, all areas together
    };
    const std::vector<Case> cases = {
        {"two far apart", {{20, 20, 60, 40, 1}, {500, 400, 600, 440, 2}}, 2, 3 * 2 + 7 * 4},
        {"a column of cells", {{400, 100, 460, 120, 1}, {400, 128, 460, 148, 2}, {400, 156, 460, 176, 3}}, 1,
         5 * 6},
        {"overlapping boxes", {{100, 100, 200, 200, 1}, {150, 150, 260, 240, 2}}, 1, 11 * 10},
        {"cells of two columns in many rows",
         {{400, 100, 440, 116, 1}, {520, 130, 600, 146, 2}, {400, 220, 440, 236, 3}, {520, 280, 600, 296, 4},
          {400, 370, 440, 386, 5}, {520, 420, 600, 436, 6}},
         6, 3 * (4 * 2 + 6 * 2)},
        // A block of changed rows with a narrow column running down from
        // it, as when rows shift below a changed group: drawn as one box it
        // would take in the whole empty corner beside the column.
        {"a block with a column below it", {{64, 100, 300, 200, 1}, {280, 200, 296, 460, 2}}, 2, 16 * 7 + 2 * 16},
        // Cells a few tiles apart cost less drawn together.
        {"two cells in a row", {{100, 100, 130, 116, 1}, {200, 100, 230, 116, 2}}, 1, 9 * 2},
        {"more areas than drawn separately",
         {{10, 10, 20, 20, 1}, {200, 10, 210, 20, 2}, {400, 10, 410, 20, 3}, {600, 10, 610, 20, 4},
          {10, 200, 20, 210, 5}, {200, 200, 210, 210, 6}, {400, 200, 410, 210, 7}, {600, 200, 610, 210, 8},
          {10, 400, 20, 410, 9}, {200, 400, 210, 410, 10}, {400, 400, 410, 410, 11}, {600, 400, 610, 410, 12}},
         0, 12 * 4 + 4 * 20},
    };
    for (const Case& c : cases) {
        Frame_Damage d;
        std::vector<Box> start = c.changed, next = c.changed;
        for (Box& b : next) b.hash += 100;
        frame(&d, start);
        const Damage_Rect box = frame(&d, next);
        if (c.areas != 0) {
            EXPECT_EQ(d.rects.size(), c.areas) << c.name;
        }
        EXPECT_LE(d.rects.size(), DAMAGE_MAX_RECTS) << c.name;
        int64_t drawn = 0;
        for (size_t i = 0; i < d.rects.size(); ++i) {
            drawn += pixels_of(d.rects[i]);
            EXPECT_TRUE(covers(box, d.rects[i].x0, d.rects[i].y0, d.rects[i].x1, d.rects[i].y1)) << c.name;
            for (size_t j = i + 1; j < d.rects.size(); ++j)
                EXPECT_FALSE(overlapping(d.rects[i], d.rects[j])) << c.name << " " << i << " " << j;
        }
        EXPECT_LE(drawn, c.most_tiles * DAMAGE_TILE_SIZE * DAMAGE_TILE_SIZE) << c.name;
        for (const Box& b : c.changed) {
            EXPECT_TRUE(covered_by(d.rects, b)) << c.name << " box at " << b.x0 << "," << b.y0;
            EXPECT_TRUE(covers(box, b.x0, b.y0, b.x1, b.y1)) << c.name;
        }
    }
    Frame_Damage d;
    frame(&d, SCENE);
    frame(&d, SCENE);
    EXPECT_TRUE(d.rects.empty());
    damage_forget(&d);
    frame(&d, SCENE);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0].x1, 640);
}

// Changes everywhere, in more places than are worth sorting out, give the
// box around them.
TEST(FrameDamage, ChangesInVeryManyPlacesGiveTheirBox) {
    std::vector<Box> cells;
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            cells.push_back({float(8 + col * 64), float(8 + row * 48), float(16 + col * 64), float(12 + row * 48),
                             uint64_t(1 + row * 10 + col)});
    Frame_Damage d;
    frame(&d, cells);
    for (Box& b : cells) b.hash += 1000;
    const Damage_Rect box = frame(&d, cells);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0].x0, box.x0);
    EXPECT_EQ(d.rects[0].y0, box.y0);
    EXPECT_EQ(d.rects[0].x1, box.x1);
    EXPECT_EQ(d.rects[0].y1, box.y1);
}

TEST(FrameDamage, HashOfBytesSeesEveryByte) {
    const unsigned char a[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const uint64_t base = damage_hash_bytes(a, sizeof a, 0);
    for (size_t i = 0; i < sizeof a; ++i) {
        unsigned char b[13];
        std::copy(a, a + 13, b);
        b[i] ^= 0x40;
        EXPECT_NE(damage_hash_bytes(b, sizeof b, 0), base) << i;
    }
    EXPECT_NE(damage_hash_bytes(a, 12, 0), damage_hash_bytes(a, 13, 0));
    EXPECT_NE(damage_hash_bytes(a, 13, 1), base);
}

}  // namespace
