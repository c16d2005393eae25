// One instanced, indexed indirect pass of the glyph-kit pipelines, shared by
// the main passes and the modal phase: a buffer set of the frame slot, the
// slot's set 1, the instance and command upload and the draw.
#pragma once

#include "batch_manager.h"
#include "draw_phase.h"
#include "instance_records.h"

#include <vector>

struct VX_App;

struct Draw_Pass {
    const char* name;
    ovk::Pipeline_Handle pipeline;
    ovk::Descriptor_Set_Handle set0;
    bool set0_ready;
    ovk::Descriptor_Pool_Handle pool;
    Batch_Manager* manager;
    Batch_Set1_Slots* set1;
    const Batch_Config* config;
    ovk::Buffer_Handle vbo, ibo;
    const void* instances;
    uint32_t instance_count;
    const std::vector<Draw_Indexed_Indirect_Command>* commands;
    // The glyph-kit passes report their commands, instances and draw to the
    // geometry trace; the image pass, whose records are of another shape,
    // reports nothing.
    bool traced = true;
};

// Records the pass into `cmd`; the reason it drew nothing, or None.
Draw_Skip draw_pass_run(VX_App* app, VkCommandBuffer cmd, const Draw_Pass& pass);

// The stroke pipeline's set 0 (stroke curve texture), made on first use.
bool draw_prepare_stroke_set0(VX_App* app);

// Producers drawn by the modal phase: Modal- or Overlay-layer widgets and
// the overlay producers. The lists are built before the frame's rendering
// and recorded inside it.
void modal_phase_build(VX_App* app, VXUI_State* state);
void modal_phase_record(VX_App* app, VkCommandBuffer cmd);
