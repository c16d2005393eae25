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
