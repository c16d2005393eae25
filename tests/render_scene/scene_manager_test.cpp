// Destroying scene objects gives their atlas regions back; clearing empties
// both lists and keeps their room. Objects that are not freed show up as
// leaks under the sanitizers.
#include "scene_manager.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t OWNER = 7;

struct Atlases {
    Atlas* fill_curve = atlas_create(64, 64);
    Atlas* fill_band = atlas_create(64, 64);
    Atlas* stroke_curve = atlas_create(64, 64);
    ~Atlases() {
        atlas_destroy(fill_curve);
        atlas_destroy(fill_band);
        atlas_destroy(stroke_curve);
    }
    Scene_Atlases all() const { return {fill_curve, fill_band, stroke_curve}; }
};

Atlas_Item* region(Atlas* atlas) {
    Atlas_Add_Result r = atlas_add(nullptr, atlas, 40, 16, OWNER);
    EXPECT_TRUE(r.ok);
    return r.item;
}

bool held(const Atlas_Item* item) { return item->owner_widget_idx == OWNER; }

TEST(SceneManager, DestroyingObjectsGivesEachRegionBackToItsOwnAtlas) {
    Atlases a;
    auto* fill = new Fill_Object{region(a.fill_curve), region(a.fill_band), {Slug_QuadraticBezier2D{}}};
    auto* stroke = new Stroke_Object{region(a.stroke_curve), {Slug_QuadraticBezier2D{}}};
    Atlas_Item* fill_curve = fill->curve_atlas_id;
    Atlas_Item* fill_band = fill->band_atlas_id;
    Atlas_Item* stroke_curve = stroke->curve_atlas_id;
    // A region of another atlas stays where it is.
    Atlas_Item* bystander = region(a.fill_curve);

    destroy_renderable({Renderable_Tag::Fill, fill}, a.all());
    EXPECT_FALSE(held(fill_curve));
    EXPECT_FALSE(held(fill_band));
    EXPECT_TRUE(held(stroke_curve));
    destroy_renderable({Renderable_Tag::Stroke, stroke}, a.all());
    EXPECT_FALSE(held(stroke_curve));
    EXPECT_TRUE(held(bystander));

    // The freed room is handed out again.
    EXPECT_TRUE(atlas_add(nullptr, a.fill_curve, 40, 16, OWNER).ok);
}

TEST(SceneManager, ObjectsWithoutRegionsOrAtlasesAreFreedAlone) {
    Atlases a;
    destroy_renderable({Renderable_Tag::Text, new Text_Object{"label text"}}, a.all());
    destroy_renderable({Renderable_Tag::Image, new Image_Object{}}, a.all());
    destroy_renderable({Renderable_Tag::Fill, new Fill_Object{}}, a.all());  // no regions
    // Without the atlas the region cannot be given back; the object still goes.
    Atlas_Item* kept = region(a.stroke_curve);
    destroy_renderable({Renderable_Tag::Stroke, new Stroke_Object{kept, {}}}, Scene_Atlases{});
    EXPECT_TRUE(held(kept));
    destroy_renderable({Renderable_Tag::None, nullptr}, a.all());
    destroy_renderable({Renderable_Tag::Text, nullptr}, a.all());
}

TEST(SceneManager, ClearDestroysEveryObjectAndEmptiesBothListsKeepingTheirRoom) {
    Atlases a;
    SceneManager* scene = scene_manager_init();
    ASSERT_NE(scene, nullptr);

    // An empty object list still empties the draw list.
    scene->draw_list.resize(5);
    scene_manager_clear(scene, a.all());
    EXPECT_TRUE(scene->draw_list.empty());
    EXPECT_GE(scene->draw_list.capacity(), 5u);

    Atlas_Item* curve = region(a.fill_curve);
    scene->objects.push_back({Renderable_Tag::Text, new Text_Object{"x"}});
    scene->objects.push_back({Renderable_Tag::Fill, new Fill_Object{curve, nullptr, {}}});
    scene->objects.push_back({Renderable_Tag::Image, new Image_Object{}});
    scene->draw_list.push_back({});
    scene_manager_clear(scene, a.all());
    EXPECT_TRUE(scene->objects.empty());
    EXPECT_GE(scene->objects.capacity(), 3u);
    EXPECT_TRUE(scene->draw_list.empty());
    EXPECT_FALSE(held(curve));

    // Destroying the manager destroys what it still holds.
    scene->objects.push_back({Renderable_Tag::Text, new Text_Object{"y"}});
    scene_manager_destroy(scene, a.all());
    scene_manager_destroy(nullptr, a.all());
}

}  // namespace
