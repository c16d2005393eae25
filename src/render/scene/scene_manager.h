// The retained scene: the frame's recorded text and image draws, the widget
// being emitted (for diagnostics), and the renderable objects that own atlas
// regions and are destroyed whenever the scene is rebuilt.
#pragma once

#include "atlas.h"
#include "glyph_kit.h"

#include <cstdint>
#include <string>
#include <vector>

struct Text_Object {
    std::string text;
};

struct Fill_Object {
    Atlas_Item* curve_atlas_id = nullptr;  // region of the fill curve atlas
    Atlas_Item* band_atlas_id = nullptr;   // region of the fill band atlas
    std::vector<Slug_QuadraticBezier2D> curves;
};

struct Stroke_Object {
    Atlas_Item* curve_atlas_id = nullptr;  // region of the stroke curve atlas
    std::vector<Slug_QuadraticBezier2D> curves;
};

struct Image_Object {};

enum class Renderable_Tag : uint8_t { None = 0, Text = 1, Fill = 2, Stroke = 3, Image = 4 };

// A tagged, owning reference to one of the four object records.
struct Renderable {
    Renderable_Tag tag = Renderable_Tag::None;
    void* object = nullptr;
};

enum class Draw_Call_Type : uint8_t {
    Rect = 0,
    Rect_Stroke = 1,
    Circle = 2,
    Circle_Stroke = 3,
    Text = 4,
    Image = 5,
    Line = 6,
    Triangle = 7,
};

struct Draw_Call {
    Draw_Call_Type call_type = Draw_Call_Type::Rect;
    std::string widget_id;
    std::string widget_type;
    float x = 0, y = 0, w = 0, h = 0;
    float bg_color[4] = {};
    float fg_color[4] = {};
    std::string text;
    std::string font;
    float font_size = 0;
    float radius = 0;
    float border_width = 0;
};

struct SceneManager {
    std::vector<Renderable> objects;
    std::vector<Draw_Call> draw_list;
    std::string current_widget_id;
    std::string current_widget_type;
};

// The atlases whose regions the objects hold; any of them may be missing,
// and then regions of that atlas are simply not given back.
struct Scene_Atlases {
    Atlas* fill_curve_atlas = nullptr;
    Atlas* fill_band_atlas = nullptr;
    Atlas* stroke_curve_atlas = nullptr;
};

// Null when memory runs out.
SceneManager* scene_manager_init();
// Destroys every object, then the manager. A null manager is ignored.
void scene_manager_destroy(SceneManager* scene, const Scene_Atlases& atlases);

// Frees what the object owns (giving its atlas regions back) and the object.
// A None tag or a null object does nothing.
void destroy_renderable(Renderable renderable, const Scene_Atlases& atlases);

// Before the scene is rebuilt: every object destroyed in order, both lists
// emptied (their capacity kept).
void scene_manager_clear(SceneManager* scene, const Scene_Atlases& atlases);

