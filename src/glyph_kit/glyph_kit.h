// Glyph kit: text layout, glyph and shape geometry over quadratic curves.
//
// A C-style boundary: plain records with natural alignment, 32-bit
// enumerations, unmangled functions. Nothing here throws, allocates across
// calls or keeps state between text operations.
//
// Coordinates are object pixels with y pointing down. The pen starts where
// the caller says (usually (0, 0)); the baseline is at the pen's y, so
// capitals lie in [y - cap, y].
//
// Sections: records, enumerations, font files, text operations, line
// breaking, shape operations.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------- records

struct Slug_Point2D { float x, y; };
using Slug_Vector2D = Slug_Point2D;
struct Slug_Point3D { float x, y, z; };
using Slug_Bivector3D = Slug_Point3D;
struct Slug_Vector4D { float x, y, z, w; };
struct Slug_Integer2D { int32_t x, y; };
struct Slug_Box2D { Slug_Point2D min, max; };
struct Slug_Matrix2D { float m00, m10, m01, m11; };
struct Slug_QuadraticBezier2D { Slug_Point2D p[3]; };
struct Slug_ColorRGBA { float red, green, blue, alpha; };
struct Slug_Color4U { uint8_t red, green, blue, alpha; };
struct Slug_ColorData {
    Slug_ColorRGBA color[2];
    float gradient[2];
    bool gradient_flag;
};
struct Slug_Texel16 { uint16_t data[4]; };
struct Slug_Texel32 { float data[4]; };
struct Slug_Band_Texel { uint16_t data[2]; };
struct Slug_Triangle16 { uint16_t index[3]; };
struct Slug_Triangle32 { uint32_t index[3]; };

// Vertex of every text, fill and stroke mesh (68 bytes).
//   position: x, y (object px); z, w = outward corner normal used to dilate
//             the quad by one pixel in the vertex shader.
//   texcoord: x, y = shape-space position (em units for glyphs, px relative
//             to the shape's bounds for fills and strokes); z = linear texel
//             index (y * width + x) of the band data (text, fills) or of the
//             first curve (strokes); w = h band max + v band max * 256
//             (text, fills) or the curve count (strokes).
//   jacobian: d(texcoord.xy)/d(position.xy) as (du/dx, du/dy, dv/dx, dv/dy).
//   banding:  band scale x, y and offset x, y (band = floor(t * s + o));
//             strokes: x = stroke width in shape units.
//   color:    straight RGBA, 8 bits per channel.
struct Slug_Vertex4U {
    Slug_Vector4D position;
    Slug_Vector4D texcoord;
    Slug_Vector4D jacobian;
    Slug_Vector4D banding;
    Slug_Color4U color;
};
static_assert(sizeof(Slug_Vertex4U) == 68, "vertex record is 68 bytes");

struct Slug_Font_Desc {
    const void* font_header;  // file start + 80
    float font_scale;
    float font_offset;
};

// Font map of a run with two or more fonts: row t of the index table is the
// fallback order of font type font_type_array[t].
struct Slug_FontMap {
    int32_t font_type_count;
    int32_t font_source_count;
    const uint32_t* font_type_array;
    const uint8_t* font_index_table;
};

enum Slug_Vertex_Type : uint32_t { Slug_Vertex_Type_Vertex4U = 0, Slug_Vertex_Type_VertexRGBA = 1 };
enum Slug_Index_Type : uint32_t { Slug_Index_Type_Index16 = 0, Slug_Index_Type_Index32 = 1 };

struct Slug_Geometry_Buffer {
    void* vertex_ptr;
    void* triangle_ptr;
    uint32_t vertex_index;
    Slug_Vertex_Type vertex_type;
    Slug_Index_Type index_type;
};

// ----------------------------------------------------------- enumerations

enum Slug_Alignment_Type : uint32_t {
    Slug_Alignment_Left = 0x5446454C,
    Slug_Alignment_Right = 0x54484752,
    Slug_Alignment_Center = 0x544E4543,
};
enum Slug_Effect_Type : uint32_t {
    Slug_Effect_None = 0,
    Slug_Effect_Shadow = 0x44414853,
    Slug_Effect_Outline = 0x4E4C544F,
    Slug_Effect_OutlineShadow = 0x48534C4F,
};
enum Slug_Fill_Rule_Type : uint32_t { Slug_Fill_Rule_Nonzero = 0, Slug_Fill_Rule_EvenOdd = 0x45564F44 };
enum Slug_Geometry_Type : uint32_t {
    Slug_Geometry_Quads = 0x44415551,
    Slug_Geometry_Polygons = 0x594C4F50,
    Slug_Geometry_Rectangles = 0x54434552,
};
enum Slug_Gradient_Type : uint32_t {
    Slug_Gradient_None = 0,
    Slug_Gradient_Linear = 0x4C494E52,
    Slug_Gradient_Radial = 0x5241444C,
};
enum Slug_StrokeCapType : uint32_t {
    Slug_StrokeCap_Flat = 0x464C4154,
    Slug_StrokeCap_Triangle = 0x74726961,
    Slug_StrokeCap_Square = 0x53515541,
    Slug_StrokeCap_Round = 0x524F4E44,
};
enum Slug_StrokeJoinType : uint32_t { Slug_StrokeJoin_Bevel = 0x4245564C, Slug_StrokeJoin_Round = 0x524F4E44 };
enum Slug_Texture_Type : uint32_t {
    Slug_Texture_Default = 0,
    Slug_Texture_Float16 = 0x484C4634,
    Slug_Texture_Float32 = 0x464C5434,
    Slug_Texture_Uint16 = 0x31365532,
};
enum Slug_Stroke_Flags : uint32_t { Slug_Stroke_Closed = 1, Slug_Stroke_Contours = 2 };

enum Slug_Layout_Flags : uint32_t {
    Slug_Layout_FormatDirectives = 0x1,
    Slug_Layout_ClippingPlanes = 0x2,
    Slug_Layout_VerticalClip = 0x4,
    Slug_Layout_KernDisable = 0x10,
    Slug_Layout_MarkDisable = 0x20,
    Slug_Layout_DecomposeDisable = 0x40,
    Slug_Layout_SequenceDisable = 0x80,
    Slug_Layout_AlternateDisable = 0x100,
    Slug_Layout_LayerDisable = 0x200,
    Slug_Layout_LayerTextColor = 0x400,
    Slug_Layout_FullJustification = 0x1000,
    Slug_Layout_RightToLeft = 0x2000,
    Slug_Layout_Bidirectional = 0x4000,
    Slug_Layout_VerticalRotation = 0x8000,
    Slug_Layout_GridPositioning = 0x10000,
    Slug_Layout_ParagraphAttributes = 0x20000,
    Slug_Layout_TabSpacing = 0x40000,
    Slug_Layout_SoftHyphen = 0x80000,
    Slug_Layout_WrapDisable = 0x100000,
};

// Four-letter keys of GetFontKeyData.
enum : uint32_t {
    Slug_Key_HITE = 0x48495445,  // [0] cap height in em
    Slug_Key_MTRC = 0x4D545243,  // [0] + [1] = cap height; [2] ascender, [3] descender (em, y up), [4] line gap
};

// Text layout parameters. The kit reads: font_type, font_size (em px),
// text_tracking (em units added to every advance), text_color.color[0],
// text_alignment, text_leading (line advance in em; 0 = the primary font's
// own line height), tab_size (em; 0 = four spaces), layout_flags,
// clip_left/right/top/bottom, missing_glyph_index. The rest is carried.
//
// Clip planes use the vertex convention: run-relative, y down
// (clip_top < clip_bottom, the baseline at y = 0).
struct Slug_Layout_Data {
    uint32_t font_type;
    float font_size;
    float font_stretch;
    float text_tracking;
    float text_skew;
    Slug_Vector2D text_scale;
    Slug_Vector2D text_offset;
    Slug_ColorData text_color;
    Slug_Alignment_Type text_alignment;
    float text_leading;
    float paragraph_spacing;
    float left_margin;
    float right_margin;
    float first_line_indent;
    float tab_size;
    float tab_round;
    uint32_t layout_flags;
    uint32_t render_flags;
    Slug_Geometry_Type geometry_type;
    uint32_t format_mask;
    uint32_t sequence_mask;
    uint32_t alternate_mask;
    uint32_t style_index;
    int32_t script_level;
    bool decoration_flag[2];
    int32_t space_count;
    const uint32_t* space_array;
    uint32_t placeholder_base;
    int32_t placeholder_count;
    const float* placeholder_width_array;
    Slug_Effect_Type effect_type;
    Slug_Vector2D shadow_offset;
    Slug_ColorData shadow_color;
    Slug_Vector2D outline_offset;
    Slug_ColorData outline_color;
    Slug_Vector2D object_scale;
    Slug_Vector2D object_offset;
    float clip_left;
    float clip_right;
    float clip_top;
    float clip_bottom;
    int32_t missing_glyph_index;
    const Slug_Layout_Data* default_layout_data;
};

struct Slug_Fill_Data {
    Slug_ColorRGBA fill_color;
    Slug_Fill_Rule_Type fill_rule_type;
    Slug_Gradient_Type gradient_type;
    Slug_Bivector3D gradient_line;  // t = a * px + b * py + c in shape px
    Slug_Point3D gradient_circle;
    Slug_ColorRGBA gradient_color[2];
};

struct Slug_Stroke_Data {
    float stroke_width;
    Slug_ColorRGBA stroke_color;
    Slug_StrokeCapType cap_type;
    Slug_StrokeJoinType join_type;
    float miter_limit;
    int32_t dash_count;
    float dash_offset;
    const float* dash_array;
};

struct Slug_GlyphRange {
    int32_t firstGlyph;
    int32_t lastGlyph;
    float spaceJustify;
};

// lineFlags of a row of line breaking.
enum : uint32_t {
    Slug_Line_HardBreak = 0x1,  // the row ends with a hard break
    Slug_Line_Last = 0x2,       // no row follows
    Slug_Line_SoftHyphen = 0x4, // the row was broken at a soft hyphen
};

// One row of line breaking. trimTextLength and fullTextLength are byte
// offsets from the start of the text: where the row ends without and with
// its trailing whitespace and line break. Row i > 0 starts at row i-1's
// fullTextLength. Glyph numbers count characters from the start of the text.
struct Slug_LineData {
    Slug_GlyphRange base;
    int32_t glyphCount;
    uint32_t lineFlags;
    float lineSpan;  // px, width without trailing whitespace
    int32_t trimTextLength;
    int32_t fullTextLength;
};

// A break character. flags: Slug_Break_Hard (1) makes it a hard break;
// Slug_Break_Pair (2, with 1) makes the character followed by a line feed one
// single break (CR LF). Without flags the character is a soft break point.
enum : uint32_t { Slug_Break_Hard = 0x1, Slug_Break_Pair = 0x2 };
struct Slug_Break_Char {
    uint32_t code;
    uint32_t flags;
};

// Caret record of slug_get_text_positions (24 bytes).
struct Slug_Text_Position {
    float x;          // caret x in front of the offset
    float y;          // baseline y of its line
    float advance;    // advance of the character at the offset (0 at the end)
    int32_t glyph;    // character number
    int32_t line;     // line number
    int32_t offset;   // byte offset of the character's start
};
static_assert(sizeof(Slug_Text_Position) == 24, "position record is 24 bytes");

// Result of slug_locate_text_position.
struct Slug_Location_Data {
    int32_t text_offset;  // byte offset of the nearest caret position
    int32_t glyph;        // character number at that offset
    float position_x;     // that caret's x
    float position_y;     // baseline y of its line
};

// Fill workspace: scratch of the fill counter and builder. Not thread-safe.
enum : int32_t { Slug_Max_Fill_Curves = 8192, Slug_Max_Bands = 32, Slug_Curve_Index_Entries = 524288 };
struct Slug_FillWorkspace {
    Slug_QuadraticBezier2D curveArray[Slug_Max_Fill_Curves];
    Slug_Box2D curveBoundingBox[Slug_Max_Fill_Curves];
    Slug_Box2D curveControlHull[Slug_Max_Fill_Curves];
    uint16_t curveLocation[Slug_Max_Fill_Curves][2];
    uint16_t bandCurveCount[2][Slug_Max_Bands];
    uint32_t bandCurveStart[2][Slug_Max_Bands];
    Slug_Box2D bandControlRange[Slug_Max_Bands];
    uint16_t curveIndexTable[Slug_Curve_Index_Entries];
};

static_assert(sizeof(Slug_FillWorkspace) == 1540992, "one shared fill scratch of 1,540,992 bytes");

struct Slug_Band_Options {
    int32_t band_count;  // per direction, 1..32
    int32_t reserved;
    float band_scale;
};

// Destination of texels: written linearly from (x, y), wrapping at width.
struct Slug_Texture_Dest {
    void* texels;
    Slug_Texture_Type type;
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
};

// Where a shape lands: its points are moved by offset (in px).
struct Slug_Placement {
    Slug_Vector2D offset;
};

// ------------------------------------------------------------- font files

// The 80-byte header of every font file (little-endian).
struct Slug_File_Header {
    uint32_t resource_signature;
    uint32_t resource_version;
    uint32_t resource_type;
    int32_t resource_count;
    int32_t reserved[4];
    uint32_t curve_texture_type;
    int32_t curve_texture_size_x;
    int32_t curve_texture_size_y;
    uint32_t curve_compression_type;
    uint32_t curve_compressed_data_size;
    int32_t curve_texture_offset;
    uint32_t band_texture_type;
    int32_t band_texture_size_x;
    int32_t band_texture_size_y;
    uint32_t band_compression_type;
    uint32_t band_compressed_data_size;
    int32_t band_texture_offset;
};
static_assert(sizeof(Slug_File_Header) == 80, "file header is 80 bytes");

enum Slug_File_Status : uint32_t {
    Slug_File_Ok = 0,
    Slug_File_TooSmall,
    Slug_File_BadMagic,
    Slug_File_BadVersion,
    Slug_File_BadTextureType,
    Slug_File_Compressed,
    Slug_File_BadTextureSize,
    Slug_File_BadOffset,
    Slug_File_BadFontHeader,
    Slug_File_BadTable,
    Slug_File_BadGlyph,
    Slug_File_BadBand,
    Slug_File_BadMetrics,
};
const char* slug_file_status_text(Slug_File_Status status);

// Checks a whole font file before use: every offset and size against the
// length, texture sizes, tables, glyph records, band lists and curve
// references. Only a file that passes may be handed to the other calls.
Slug_File_Status slug_validate_font_file(const void* data, size_t size);

// File start for a desc's header (the header lies 80 bytes into the file).
const Slug_File_Header* slug_file_header_of(const void* font_header);

int32_t slug_get_glyph_index(const void* font_header, uint32_t code);
const float* GetFontKeyData(const void* font_header, uint32_t key);

// Copy W x H texels from the file into dst (8 and 4 bytes per texel).
// Return false (writing nothing) for a file with compressed or Float32 data.
bool slug_extract_curve_texture(const void* font_file, Slug_Texel16* dst);
bool slug_extract_band_texture(const void* font_file, Slug_Band_Texel* dst);

// The texels a glyph's text draw reads, as runs of linear texel indices
// (x + y * width) in each texture: its band headers and lists, and the
// curves those lists name. Empty runs (count 0) for a glyph without an
// outline. The file must have passed slug_validate_font_file.
typedef struct Slug_Texel_Run {
    uint32_t first;
    uint32_t count;
} Slug_Texel_Run;
bool slug_glyph_texel_runs(const void* font_file, int32_t glyph_index, Slug_Texel_Run* curve_run,
                           Slug_Texel_Run* band_run);

// --------------------------------------------------------- text operations

void slug_set_default_layout_data(Slug_Layout_Data* layout);

// Per font, the vertices and triangles slug_build_text writes for the same
// arguments (4 vertices and 2 triangles per visible glyph). A range is
// capped at 65,536 vertices (with a logged warning); build caps alike.
void slug_count_text_geometry(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                              const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                              int32_t* vertex_counts, int32_t* triangle_counts, const void* reserved,
                              int32_t reserved_count);

void slug_build_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                     const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count, Slug_Point2D pen,
                     Slug_Geometry_Buffer* buffers, Slug_Box2D* bbox, Slug_Point2D* exit_position,
                     const void* reserved, int32_t reserved_count);

// slug_build_text that also tells `note` each glyph it draws: the font's
// place in descs and the glyph index, once per quad, in text order.
typedef void (*Slug_Glyph_Note)(void* user, int32_t font, int32_t glyph_index);
void slug_build_text_noting(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                            const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                            Slug_Point2D pen, Slug_Geometry_Buffer* buffers, Slug_Box2D* bbox,
                            Slug_Point2D* exit_position, Slug_Glyph_Note note, void* note_user);

float slug_measure_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                        const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                        int32_t reserved0, const void* reserved1, const void* reserved2, const void* reserved3,
                        int32_t reserved4);

void slug_get_text_positions(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                             const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                             int32_t offset_count, const int32_t* offsets, Slug_Text_Position* positions,
                             int32_t reserved);

// Returns the located byte offset as well.
int32_t slug_locate_text_position(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                  const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                  float x, Slug_Location_Data* location, int32_t reserved);

// Breaks the text into rows of at most max_width px. With previous nil the
// rows start at the text's start, else right after that row. Returns the
// rows written, 0 when the previous row was the last. break_mode is unused
// (pass 0). Soft breaks: characters in breaks without flags, plus U+00AD
// with SoftHyphen. Trailing characters listed in trims are excluded from
// trimTextLength and lineSpan.
int32_t slug_break_text_lines(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                              const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                              uint32_t break_mode, float max_width, int32_t break_count,
                              const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                              const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows);

// Glyph look-ups kept across calls that lay out many texts in the same
// faces (every block of a document): the *_memo forms below take them from
// and add them to a memo, with results equal to the plain forms. A memo
// holds pointers into the faces it has seen: destroy it before they are
// unloaded. It starts over by itself when the faces, a row's fallback order
// or the missing glyph differ from the last call's.
struct Slug_Glyph_Memo;
struct Slug_Glyph_Memo* slug_glyph_memo_create(void);
void slug_glyph_memo_destroy(struct Slug_Glyph_Memo* memo);  // nothing for nil
int32_t slug_break_text_lines_memo(struct Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                                   const Slug_FontMap* map, const Slug_Layout_Data* layout, const char* text,
                                   int32_t text_byte_count, float max_width, int32_t break_count,
                                   const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                                   const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows);
float slug_measure_text_memo(struct Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                             const Slug_FontMap* map, const Slug_Layout_Data* layout, const char* text,
                             int32_t text_byte_count);

// --------------------------------------------------------- shape operations

void slug_set_default_fill_data(Slug_Fill_Data* fill);
void slug_set_default_stroke_data(Slug_Stroke_Data* stroke);

// Closed outline of a rectangle with elliptic corners (at most 8 curves).
int32_t slug_make_rounded_rect_curves(Slug_Point2D min, Slug_Point2D max, Slug_Vector2D radii,
                                      Slug_QuadraticBezier2D* curves);
// Curves first..last (0..11) of the unit circle scaled and moved; nil curves
// only returns the count.
int32_t slug_make_circle_curves(Slug_Point2D centre, Slug_Vector2D radii, Slug_QuadraticBezier2D* curves,
                                int32_t first, int32_t last);

// Extents: texels = atlas width * ext.y + ext.x, counted from (0, 0).
// Fill curve texels are RGBA16F (3 per curve), band texels RG16UI.
void slug_count_fill(const Slug_Fill_Data* fill, int32_t curve_count, const Slug_QuadraticBezier2D* curves,
                     Slug_Integer2D curve_atlas_size, Slug_Integer2D* curve_extent, Slug_Integer2D band_atlas_size,
                     Slug_Integer2D* band_extent, int32_t* vertex_count, int32_t* triangle_count,
                     const Slug_Band_Options* bands, Slug_FillWorkspace* workspace);
void slug_build_fill(const Slug_Fill_Data* fill, int32_t curve_count, const Slug_QuadraticBezier2D* curves,
                     const Slug_Texture_Dest* curve_dest, const Slug_Texture_Dest* band_dest,
                     Slug_Geometry_Buffer* geometry, const Slug_Placement* placement,
                     const Slug_Band_Options* bands, Slug_FillWorkspace* workspace);

// Stroke texels are RGBA32F, 2 per curve, at most 16 curves per outline;
// the mesh is one quad per curve (4 vertices, 2 triangles each).
void slug_count_stroke(const Slug_Stroke_Data* stroke, uint32_t flags, int32_t curve_count,
                       const Slug_QuadraticBezier2D* curves, Slug_Integer2D atlas_size, Slug_Integer2D* extent,
                       int32_t* vertex_count, int32_t* triangle_count, int32_t reserved);
void slug_build_stroke(const Slug_Stroke_Data* stroke, uint32_t flags, int32_t curve_count,
                       const Slug_QuadraticBezier2D* curves, const Slug_Texture_Dest* dest,
                       Slug_Geometry_Buffer* geometry, const Slug_Placement* placement, int32_t reserved);

}  // extern "C"
