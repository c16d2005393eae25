// A face's textures are made at their full size with nothing written, and
// receive the texels of a glyph only once text that draws it has been
// built: the pages of glyphs no screen shows are never written, so on a
// device whose memory is the process's own they never become resident.
#pragma once

struct VX_App;
struct Font_Texture_Data;

// Writes into every face's textures the runs of the glyphs used since its
// last call (all of them for textures made since). Called before a frame
// that may draw them is submitted; every write has completed on return.
void font_glyph_uploads_flush(VX_App* app);

// The face's textures are going away: their progress with them.
void font_glyph_uploads_forget(const Font_Texture_Data* record);
