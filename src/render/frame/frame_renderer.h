// The renderer's GPU start-up and shut-down: the simple batches (main and
// modal) with their pipelines, the fonts, the shared atlases, the pipelines
// of the glyph-kit passes, the descriptor pools of those and of the image
// pass (whose pipeline the first frame with an image makes), the frame
// geometry buffer and the scene. Start-up failures are logged and return
// false (a broken pipeline stops the program).
#pragma once

struct VX_App;

bool frame_renderer_init(VX_App* app);
void frame_renderer_destroy(VX_App* app);
