// The retained scene and the destruction of its objects.
#include "scene_manager.h"

#include <new>

namespace {

// Tears down the retained scene, handing atlas regions back before the objects holding them are
// deleted. Destroying the manager goes through clearing, which passes each object to one function
// that switches on its tag. Regions go back to the atlases the caller passes in, so these must be
// the ones they came from.
void give_back(Atlas* atlas, Atlas_Item* region) {
    if (atlas != nullptr && region != nullptr) atlas_remove(atlas, region);
}

}  // namespace

SceneManager* scene_manager_init() { return new (std::nothrow) SceneManager(); }

void scene_manager_destroy(SceneManager* scene, const Scene_Atlases& atlases) {
    if (scene == nullptr) return;
    scene_manager_clear(scene, atlases);
    delete scene;
}

// The tag alone picks the type the pointer is cast back to, so it must match the object. The
// argument is a copy: the caller's own pointer dangles afterwards.
void destroy_renderable(Renderable renderable, const Scene_Atlases& atlases) {
    if (renderable.object == nullptr) return;
    switch (renderable.tag) {
        case Renderable_Tag::None:
            return;
        case Renderable_Tag::Text:
            delete static_cast<Text_Object*>(renderable.object);
            return;
        case Renderable_Tag::Fill: {
            auto* fill = static_cast<Fill_Object*>(renderable.object);
            give_back(atlases.fill_curve_atlas, fill->curve_atlas_id);
            give_back(atlases.fill_band_atlas, fill->band_atlas_id);
            delete fill;
            return;
        }
        case Renderable_Tag::Stroke: {
            auto* stroke = static_cast<Stroke_Object*>(renderable.object);
            give_back(atlases.stroke_curve_atlas, stroke->curve_atlas_id);
            delete stroke;
            return;
        }
        case Renderable_Tag::Image:
            delete static_cast<Image_Object*>(renderable.object);
            return;
    }
}

void scene_manager_clear(SceneManager* scene, const Scene_Atlases& atlases) {
    if (scene == nullptr) return;
    for (const Renderable& r : scene->objects) destroy_renderable(r, atlases);
    // Emptying the list drops the dangling pointers, so a second clear cannot destroy them again.
    scene->objects.clear();
    scene->draw_list.clear();
}
