// Folding the frame's batches into the damage tiles: see the header.
#include "damage_collect.h"

#include "atlas.h"
#include "frame_damage.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

namespace {

// Past this many primitives the frame is simply drawn whole: hashing them
// would cost more than it could save.
constexpr uint64_t PRIMITIVE_BUDGET = 400000;

struct Screen {
    float width = 0, height = 0;
};

// A box of points; a point that is not a number makes the box stand for
// the whole window.
struct Box {
    // The box starts inside out, so the first point sets all four sides. If no point is added, x1
    // stays below x0 and fold reports the whole window.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool unknown = false;
    void add(float x, float y) {
        // Tested explicitly because std::min and std::max, called in this argument order, keep the
        // old side when the new value is NaN; the bad point would simply vanish from the box.
        if (std::isnan(x) || std::isnan(y)) {
            unknown = true;
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void fold(Frame_Damage* d, uint64_t hash) const {
        if (unknown || x1 < x0) damage_add_box(d, NAN, NAN, NAN, NAN, hash);
        else damage_add_box(d, x0, y0, x1, y1, hash);
    }
};

// Clip rows m0, m1, m3 of an instance applied to a point, in pixels. A
// point behind the eye (w <= 0) gives NaN: the primitive then counts for
// the whole window.
void to_pixels(const float m0[4], const float m1[4], const float m3[4], float x, float y, const Screen& s,
               float* px, float* py) {
    // The third column is skipped because the shapes lie at z = 0. In a window 800 pixels wide, cx
    // = 0 with w = 1 gives (0 + 1) * 0.5 * 800 = 400, the middle.
    const float cx = m0[0] * x + m0[1] * y + m0[3];
    const float cy = m1[0] * x + m1[1] * y + m1[3];
    const float w = m3[0] * x + m3[1] * y + m3[3];
    // Written as a negated comparison so that a NaN w is caught along with zero and negative ones.
    if (!(w > 0)) {
        *px = *py = NAN;
        return;
    }
    *px = (cx / w + 1.0f) * 0.5f * s.width;
    *py = (cy / w + 1.0f) * 0.5f * s.height;
}

// State shared by all the fold functions during one frame. The texel maps must be filled before
// the indexed passes look into them.
struct Collector {
    VX_App* app = nullptr;
    VXUI_State* state = nullptr;
    Frame_Damage* damage = nullptr;
    Screen screen;
    uint64_t primitives = 0;
    bool over_budget = false;
    // Fill and stroke vertices address the atlas texels of their producer:
    // the texels' hash by the producer's first vertex.
    std::unordered_map<uint32_t, uint64_t> fill_texels, stroke_texels;

    // Call it before hashing n primitives. The count only grows, so once it passes the budget
    // every later call returns false too: 400000 is still allowed, 400001 is not.
    bool spend(uint64_t n) {
        primitives += n;
        if (primitives > PRIMITIVE_BUDGET) over_budget = true;
        return !over_budget;
    }
};

// The texels of an atlas region, row by row; a region outside the mirror
// hashes differently every frame, so whatever uses it is always redrawn.
template <class Texel>
uint64_t region_hash(const Atlas* atlas, const Zeroed_Vector<Texel>& cpu,
                     const Atlas_Item* item, uint64_t seed, uint64_t frame) {
    // A producer without this region adds nothing to the hash, which is not an error.
    if (item == nullptr) return seed;
    // The last test asks that the mirror hold every row down to the region's bottom: in an atlas
    // 1024 texels wide, a region at y = 10 with height 2 needs 12 * 1024 = 12288 texels.
    if (atlas == nullptr || item->texture_index != 0 || item->x < 0 || item->y < 0 || item->width < 0 ||
        item->height < 0 || item->x + item->width > atlas->width || item->y + item->height > atlas->height ||
        size_t(atlas->width) * size_t(item->y + item->height) > cpu.size())
        return damage_hash_mix(seed, frame ^ 0xa5a5a5a5a5a5a5a5ull);
    // The position is hashed as well, so a region that moves within the atlas gives a new hash
    // even if its texels are unchanged.
    uint64_t h = damage_hash_mix(seed, uint64_t(uint32_t(item->x)) << 32 | uint32_t(item->y));
    for (int32_t r = 0; r < item->height; ++r) {
        const Texel* row = cpu.data() + size_t(item->y + r) * size_t(atlas->width) + size_t(item->x);
        h = damage_hash_bytes(row, size_t(item->width) * sizeof(Texel), h);
    }
    return h;
}

// Builds the lookup that fold_indexed_pass uses to make a texel change show up in the triangles of
// its producer, even when their vertices stay the same.
void map_producer_texels(Collector& c) {
    VX_App* a = c.app;
    const uint64_t frame = a->app.ctx.total_frames;
    for (const Producer_Entry& p : c.state->geometry_store.producers) {
        if (!p.slot.valid) continue;
        if (p.snapshot.decl.fill_indices != 0) {
            // The curve hash becomes the seed of the band hash, so a change in either region
            // changes the result.
            uint64_t h = region_hash(a->fill_curve_atlas, a->fill_curve_cpu, p.slot.curve_region, 1, frame);
            h = region_hash(a->fill_band_atlas, a->fill_band_cpu, p.slot.band_region, h, frame);
            // Mixed into the existing value, not assigned: producers that share a first vertex all
            // contribute. A new key starts from 0.
            c.fill_texels[p.slot.fill_v_offset] = damage_hash_mix(c.fill_texels[p.slot.fill_v_offset], h);
        }
        if (p.snapshot.decl.stroke_indices != 0) {
            const uint64_t h = region_hash(a->stroke_curve_atlas, a->stroke_curve_cpu, p.slot.stroke_region, 2, frame);
            c.stroke_texels[p.slot.stroke_v_offset] = damage_hash_mix(c.stroke_texels[p.slot.stroke_v_offset], h);
        }
    }
}

// Describes one pass by pointers and spans into the application's buffers. It owns nothing, so
// those buffers must stay unchanged while it is in use.
struct Indexed_Pass {
    // Seeds the hashes, so that the same geometry drawn by two passes is told apart.
    uint64_t id;
    std::span<const Draw_Indexed_Indirect_Command> commands;
    const void* instances;  // records beginning with the m0..m3 rows
    size_t instance_size;
    size_t instance_count;
    const Vertex_Buffer* vertices;
    const Index_Buffer* indices;
    const std::unordered_map<uint32_t, uint64_t>* texels;  // null for text
};

struct Instance_Rows {
    const float* m0;
    const float* m1;
    const float* m3;
};

// The record must begin with four rows of four floats. The row at f + 8 affects only depth and is
// left out.
Instance_Rows rows_of(const void* record) {
    const float* f = static_cast<const float*>(record);
    return {f, f + 4, f + 12};
}

// A command's triangles one by one when it draws one instance (a widget's
// whole text is one command, and one changed cell must not redraw it all),
// else its mesh's box under each instance (a terminal draws each glyph's
// mesh once per place).
void fold_indexed_pass(Collector& c, const Indexed_Pass& pass) {
    const auto& verts = pass.vertices->data;
    const auto& idx = pass.indices->data;
    const auto* instances = static_cast<const unsigned char*>(pass.instances);
    for (const Draw_Indexed_Indirect_Command& cmd : pass.commands) {
        if (c.over_budget) return;
        if (cmd.indexCount == 0 || cmd.instanceCount == 0) continue;
        const bool in_range = size_t(cmd.firstIndex) + cmd.indexCount <= idx.size() && cmd.vertexOffset >= 0 &&
                              size_t(cmd.firstInstance) + cmd.instanceCount <= pass.instance_count;
        if (!in_range) {
            // The frame number in the hash makes it differ from the last frame's, so a command
            // that cannot be read forces the whole window to be redrawn.
            damage_add_whole(c.damage, c.app->app.ctx.total_frames ^ pass.id);
            continue;
        }
        uint64_t seed = pass.id;
        if (pass.texels) {
            // The lookup succeeds only if the command's vertexOffset is the first vertex of a
            // producer. Otherwise the frame number takes the place of the texel hash and the
            // command's primitives are redrawn every frame.
            const auto it = pass.texels->find(uint32_t(cmd.vertexOffset));
            seed = damage_hash_mix(seed, it != pass.texels->end() ? it->second : c.app->app.ctx.total_frames);
        }
        const uint16_t* ix = idx.data() + cmd.firstIndex;
        // Leftover indices are dropped, as in a triangle list: 8 indices make 2 triangles.
        const uint32_t triangles = cmd.indexCount / 3;
        // Indices are relative to vertexOffset. One that leads past the vertices yields null, and
        // the callers then use a NaN point and the frame number, which covers the whole window.
        auto vertex = [&](uint32_t k) -> const Slug_Vertex4U* {
            const size_t v = size_t(cmd.vertexOffset) + ix[k];
            return v < verts.size() ? &verts[v] : nullptr;
        };
        if (cmd.instanceCount == 1) {
            if (!c.spend(triangles)) return;
            const unsigned char* record = instances + size_t(cmd.firstInstance) * pass.instance_size;
            const Instance_Rows m = rows_of(record);
            // The instance record is hashed once and every triangle continues from that value. A
            // changed record thus marks all the triangles, a changed vertex only those that use
            // it.
            const uint64_t inst = damage_hash_bytes(record, pass.instance_size, seed);
            for (uint32_t t = 0; t < triangles; ++t) {
                Box box;
                uint64_t h = inst;
                for (uint32_t k = 0; k < 3; ++k) {
                    const Slug_Vertex4U* v = vertex(t * 3 + k);
                    if (v == nullptr) {
                        box.add(NAN, NAN);
                        h = damage_hash_mix(h, c.app->app.ctx.total_frames);
                        continue;
                    }
                    h = damage_hash_bytes(v, sizeof *v, h);
                    float px, py;
                    to_pixels(m.m0, m.m1, m.m3, v->position.x, v->position.y, c.screen, &px, &py);
                    box.add(px, py);
                }
                box.fold(c.damage, h);
            }
            continue;
        }
        // The mesh is hashed once and each instance adds one step: 500 instances of a 2-triangle
        // mesh cost 502, not 1000.
        if (!c.spend(uint64_t(cmd.instanceCount) + triangles)) return;
        // This box is in the mesh's own units; it becomes pixels only under each instance's rows
        // below.
        Box local;
        uint64_t mesh = seed;
        for (uint32_t k = 0; k < triangles * 3; ++k) {
            const Slug_Vertex4U* v = vertex(k);
            if (v == nullptr) {
                mesh = damage_hash_mix(mesh, c.app->app.ctx.total_frames);
                local.add(NAN, NAN);
                continue;
            }
            mesh = damage_hash_bytes(v, sizeof *v, mesh);
            local.add(v->position.x, v->position.y);
        }
        // One or two indices draw nothing. Leaving here also keeps the empty box with its infinite
        // sides out of the corner loop.
        if (triangles == 0) continue;
        for (uint32_t i = 0; i < cmd.instanceCount; ++i) {
            const unsigned char* record = instances + size_t(cmd.firstInstance + i) * pass.instance_size;
            const uint64_t h = damage_hash_bytes(record, pass.instance_size, mesh);
            // The mesh has a vertex that could not be read or is NaN, so every instance counts for
            // the whole window, each with its own hash.
            if (local.unknown) {
                damage_add_box(c.damage, NAN, NAN, NAN, NAN, h);
                continue;
            }
            const Instance_Rows m = rows_of(record);
            Box box;
            // Four corners are enough: when w is positive at all of them it is positive across the
            // whole box, and the mesh's image stays within the corners' bounds. A corner with any
            // other w turns the box into the whole window.
            for (float x : {local.x0, local.x1})
                for (float y : {local.y0, local.y1}) {
                    float px, py;
                    to_pixels(m.m0, m.m1, m.m3, x, y, c.screen, &px, &py);
                    box.add(px, py);
                }
            box.fold(c.damage, h);
        }
    }
}

// Simple rectangles and lines are in logical units: pixels are
// (x + pan) * scale.
struct Logical_View {
    float scale = 1, pan_x = 0, pan_y = 0;
};

// A scale of zero or less is replaced by 1, so boxes do not collapse or flip.
Logical_View logical_view(const VX_App* a) { return {a->ui_scale > 0 ? a->ui_scale : 1.0f, a->pan_x, a->pan_y}; }

// With pan 5 and scale 2, a rectangle at x = 10 of width 20 covers pixels 30 to 70. The hash takes
// only the instance's bytes; pan and scale enter through damage_collect_window_state.
void fold_simple_rects(Collector& c, const ovk::Simple_Batches& batches, uint64_t id) {
    if (!batches.simple_rect_ready || batches.simple_rect_batch == nullptr) return;
    const auto& list = batches.simple_rect_batch->instances;
    if (!c.spend(list.size())) return;
    const Logical_View v = logical_view(c.app);
    for (const ovk::Simple_Rect_Instance& r : list)
        damage_add_box(c.damage, (r.x + v.pan_x) * v.scale, (r.y + v.pan_y) * v.scale,
                       (r.x + r.w + v.pan_x) * v.scale, (r.y + r.h + v.pan_y) * v.scale,
                       damage_hash_bytes(&r, sizeof r, id));
}

void fold_simple_lines(Collector& c, const ovk::Simple_Batches& batches, uint64_t id) {
    if (!batches.simple_line_ready || batches.simple_line_batch == nullptr) return;
    const auto& list = batches.simple_line_batch->instances;
    if (!c.spend(list.size())) return;
    const Logical_View v = logical_view(c.app);
    for (const ovk::Simple_Line_Instance& l : list) {
        // The shader's quad: the segment's box grown by half the width and
        // one unit more.
        const float grow = l.width * 0.5f + 1.0f;
        // The ends may come in either order, hence min and max. For x from 30 to 10 and width 2,
        // grow is 2 and the box runs from 8 to 32.
        const float x0 = std::min(l.p0[0], l.p1[0]) - grow, x1 = std::max(l.p0[0], l.p1[0]) + grow;
        const float y0 = std::min(l.p0[1], l.p1[1]) - grow, y1 = std::max(l.p0[1], l.p1[1]) + grow;
        damage_add_box(c.damage, (x0 + v.pan_x) * v.scale, (y0 + v.pan_y) * v.scale, (x1 + v.pan_x) * v.scale,
                       (y1 + v.pan_y) * v.scale, damage_hash_bytes(&l, sizeof l, id));
    }
}

// Pictures: the unit square under the instance's rows; a texture slot
// stands for the texture's handle this frame, and a handle for its pixels
// (a new picture is a new texture).
void fold_images(Collector& c, std::span<const Image_Instance> instances,
                 std::span<const Draw_Indexed_Indirect_Command> commands, uint64_t id) {
    if (!c.spend(instances.size())) return;
    for (const Draw_Indexed_Indirect_Command& cmd : commands) {
        for (uint32_t i = 0; i < cmd.instanceCount; ++i) {
            const size_t n = size_t(cmd.firstInstance) + i;
            // Instance numbers only rise within a command, so the rest would be out of range as
            // well.
            if (n >= instances.size()) break;
            const Image_Instance& inst = instances[n];
            uint64_t h = damage_hash_bytes(&inst, sizeof inst, id);
            // The instance holds just a slot number, which can stay the same while the slot gets
            // another picture; mixing in the handle's generation and index makes that change
            // visible. A slot without a handle is hashed by its record alone.
            const auto handle = c.app->image_texture_index_to_handle.find(inst.texture_index);
            if (handle != c.app->image_texture_index_to_handle.end())
                h = damage_hash_mix(h, uint64_t(handle->second.gen) << 32 | handle->second.index);
            Box box;
            for (float x : {0.0f, 1.0f})
                for (float y : {0.0f, 1.0f}) {
                    const float cx = inst.m0[0] * x + inst.m0[1] * y + inst.m0[3];
                    const float cy = inst.m1[0] * x + inst.m1[1] * y + inst.m1[3];
                    const float w = inst.m3[0] * x + inst.m3[1] * y + inst.m3[3];
                    // Same rule as in to_pixels: one corner at or behind the eye makes the picture
                    // count for the whole window.
                    if (!(w > 0)) {
                        box.add(NAN, NAN);
                        continue;
                    }
                    box.add((cx / w + 1.0f) * 0.5f * c.screen.width, (cy / w + 1.0f) * 0.5f * c.screen.height);
                }
            box.fold(c.damage, h);
        }
    }
}

}  // namespace

void damage_collect_window_state(VX_App* a, const float clear_rgba[4], Frame_Damage* d) {
    // Hashed as raw bytes, so the struct must stay free of padding: four-byte fields come first,
    // then eight single bytes. The braces zero the entry of ready that is not assigned below.
    struct {
        uint32_t width, height, format;
        float clear[4];
        float scale, pan_x, pan_y;
        uint32_t pipelines[6];
        uint8_t ready[8];
    } s{};
    const ovk::Context& ctx = a->app.ctx;
    s.width = ctx.swapchain.extent.width;
    s.height = ctx.swapchain.extent.height;
    s.format = uint32_t(ctx.swapchain.format);
    std::copy(clear_rgba, clear_rgba + 4, s.clear);
    s.scale = a->ui_scale;
    s.pan_x = a->pan_x;
    s.pan_y = a->pan_y;
    // The handles' generations stand for the pipelines and the picture quad's buffers, so a change
    // in one of them changes the hash of the whole window.
    s.pipelines[0] = a->fill_indirect_pipeline.gen;
    s.pipelines[1] = a->stroke_indirect_pipeline.gen;
    s.pipelines[2] = a->text_indirect_pipeline.gen;
    s.pipelines[3] = a->image_indirect_pipeline.gen;
    s.pipelines[4] = a->image_quad_vbo.gen;
    s.pipelines[5] = a->image_quad_ibo.gen;
    s.ready[0] = a->text_set0_ready;
    s.ready[1] = a->fill_descriptor_set_ready;
    s.ready[2] = a->stroke_descriptor_set_ready;
    s.ready[3] = a->simple.simple_rect_ready;
    s.ready[4] = a->simple.simple_line_ready;
    s.ready[5] = a->modal_simple.simple_rect_ready;
    s.ready[6] = a->modal_simple.simple_line_ready;
    uint64_t h = damage_hash_bytes(&s, sizeof s, 3);
    // A face's texture filled since the last frame turns its glyphs from
    // nothing into text.
    h = damage_hash_bytes(a->text_slot_state.data(), a->text_slot_state.size(), h);
    damage_add_whole(d, h);
}

// Folds the ordinary passes first, then the modal ones. Without a state nothing is folded.
void damage_collect_frame(VX_App* a, VXUI_State* state, Frame_Damage* d) {
    if (state == nullptr) return;
    Collector c;
    c.app = a;
    c.state = state;
    c.damage = d;
    // The size comes from the damage record, so that the boxes are in the same pixels as its
    // tiles.
    c.screen = {float(d->width), float(d->height)};
    // Has to precede the indexed passes, which would otherwise find no texel hashes and redraw all
    // fills and strokes every frame.
    map_producer_texels(c);
    const Geometry_Store& store = state->geometry_store;
    const Draw_Phase& m = a->modal_phase;
    // In the order of the passes.
    fold_simple_rects(c, a->simple, 10);
    fold_indexed_pass(c, {11, a->fill_commands_scratch, a->fill_instances_scratch.data(), sizeof(Fill_Instance),
                          a->fill_instances_scratch.size(), &store.fill_vertices, &store.fill_indices, &c.fill_texels});
    fold_simple_lines(c, a->simple, 12);
    fold_indexed_pass(c, {13, a->stroke_commands_scratch, a->stroke_instances_scratch.data(), sizeof(Fill_Instance),
                          a->stroke_instances_scratch.size(), &store.stroke_vertices, &store.stroke_indices,
                          &c.stroke_texels});
    fold_indexed_pass(c, {14, a->text_commands_scratch, a->text_instances_scratch.data(), sizeof(Text_Instance),
                          a->text_instances_scratch.size(), &store.text_vertices, &store.text_indices, nullptr});
    fold_images(c, a->image_instances_scratch, a->image_commands_scratch, 15);
    // The modal phase has its own commands and instances but draws from the same vertex and index
    // buffers, so the texel maps apply to it too. Its ids are ten higher, which makes a primitive
    // that moves between the phases hash differently.
    fold_simple_rects(c, a->modal_simple, 20);
    fold_indexed_pass(c, {21, m.fill_commands, m.fill_instances.data(), sizeof(Fill_Instance), m.fill_instances.size(),
                          &store.fill_vertices, &store.fill_indices, &c.fill_texels});
    fold_simple_lines(c, a->modal_simple, 22);
    fold_indexed_pass(c, {23, m.stroke_commands, m.stroke_instances.data(), sizeof(Fill_Instance),
                          m.stroke_instances.size(), &store.stroke_vertices, &store.stroke_indices, &c.stroke_texels});
    fold_indexed_pass(c, {24, m.text_commands, m.text_instances.data(), sizeof(Text_Instance), m.text_instances.size(),
                          &store.text_vertices, &store.text_indices, nullptr});
    // Folding stopped partway, so the tiles know only some of the primitives. A hash that changes
    // with the frame number marks the whole window and makes up for the rest.
    if (c.over_budget) damage_add_whole(d, a->app.ctx.total_frames ^ 0x5bd1e995u);
}
