// The Terminal widget on the CPU: kind procedures, the wheel, colours, the
// cell size and size handshake, incremental updates against a rebuild from
// scratch, partial uploads, and the scrolled-back view.
#include "terminal_fixture.h"

#include "fast_row_cache.h"
#include "text_measure.h"
#include "vxui_events.h"
#include "vxui_theme.h"
#include "x11_xcms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Info = Widget_Type_Info;
const Info* info() { return widget_type_info(VXUI_WidgetKind::Terminal); }

// Hands a synthetic event straight to the widget's handler, bypassing event dispatch. A positive
// amount moves back into the scrollback, a negative one towards the newest output; the result says
// whether the handler consumed the event.
bool wheel(VXUI_Terminal* t, VXUI_State* s, float amount) {
    VXUI_MouseEvent e;
    e.head.type = VXUI_EventType::MouseWheel;
    e.y = amount;
    return terminal_on_mouse_wheel(&e.head, &t->parent, s);
}

}  // namespace

// The widget is added directly instead of through make(), so terminal_view_attach never runs and
// the widget has no model.
TEST_F(Terminal_Fixture, WithoutAModelOnlyTheBackgroundIsDrawnAndNothingIsHandled) {
    handle = add(VXUI_WidgetKind::Terminal, 0, 300, 200);
    VXUI_WidgetPool* pool = &state->widgets.pool;
    // The kind procedures take an index into the pool of terminals, not the handle: the window
    // took the first handle, but this is the first terminal.
    ASSERT_TRUE(info()->init(pool, 0));
    const VXUI_Intrinsic_Size size = info()->get_intrinsic_size(pool, 0, state);
    EXPECT_EQ(size.width, 400);
    EXPECT_EQ(size.height, 300);
    EXPECT_EQ(info()->describe(pool, 0), "Terminal[0]: no terminal attached");
    // Index 7 lies beyond the single terminal in the pool: describe still answers with a text,
    // while init reports failure.
    EXPECT_EQ(info()->describe(pool, 7), "Terminal[7]: nil");
    EXPECT_FALSE(info()->init(pool, 7));
    EXPECT_FALSE(wheel(widget(), state, 1));
    frame();
    EXPECT_EQ(entry().decl.simple_rect_count, 1u);  // the background
    EXPECT_EQ(entry().decl.text_font_count, 0);
    EXPECT_EQ(std::string(vxui_widget_type_name(VXUI_WidgetKind::Terminal)), "Terminal");
}

TEST_F(Terminal_Fixture, PropertiesAcceptOnlyTheFiveBooleanSettings) {
    handle = add(VXUI_WidgetKind::Terminal, 0, 300, 200);
    VXUI_WidgetPool* pool = &state->widgets.pool;
    info()->init(pool, 0);
    VXUI_PropertyValue yes{}, number{};
    yes.variant = VXUI_Property_Variant::Bool;
    // Despite its name the value is false, so the fields read back below have to hold false after
    // the calls.
    yes.boolean = false;
    number.variant = VXUI_Property_Variant::F32;
    number.f32 = 0;
    for (const char* name : {"auto_scroll", "show_scrollbar", "scroll_on_input", "resize_on_layout",
                             "show_layout_overlay"}) {
        EXPECT_TRUE(info()->set_property(pool, 0, name, &yes)) << name;
        // The same name was accepted just above with a Bool, so this refusal can come from the
        // variant alone.
        EXPECT_FALSE(info()->set_property(pool, 0, name, &number)) << name;
    }
    EXPECT_FALSE(widget()->auto_scroll);
    EXPECT_FALSE(widget()->resize_on_layout);
    // Here the type is right and the name is not one of the accepted ones; on the next line the
    // name is right and the pool index is out of range.
    EXPECT_FALSE(info()->set_property(pool, 0, "cursor_blink", &yes));
    EXPECT_FALSE(info()->set_property(pool, 3, "auto_scroll", &yes));
}

TEST_F(Terminal_Fixture, WheelStepsClampToTheScrollback) {
    VXUI_Terminal* t = make(24, 80, 640, 480);
    EXPECT_FALSE(wheel(t, state, 1)) << "empty scrollback";
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
    feed(lines);
    const int64_t count = model->scrollback.count;
    ASSERT_GT(count, 10);
    struct Step {
        float amount;
        int64_t offset;
        bool handled;
    };
    // The steps run in sequence and each starts from the offset the last one left. One wheel unit
    // is three lines and a non-zero amount moves at least one: 0.1 gives 1, then 1.0 gives 1 + 3 =
    // 4, then -0.2 gives 3. At the bottom a downward step is still handled though nothing moves; a
    // zero amount is not.
    const Step steps[] = {{0.1f, 1, true}, {1.0f, 4, true}, {-0.2f, 3, true}, {-5, 0, true}, {-0.2f, 0, true},
                          {0.0f, 0, false}, {100, count, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.amount);
        // Cleared before the event so that a Geometry bit seen afterwards was set by this step.
        t->parent.dirty_flags = 0;
        EXPECT_EQ(wheel(t, state, s.amount), s.handled);
        EXPECT_EQ(t->scroll_offset, s.offset);
        // Following new output is tied to the offset: leaving the bottom switches it off, and
        // coming back to 0 switches it on again.
        EXPECT_EQ(t->auto_scroll, s.offset == 0);
        if (s.handled) {
            EXPECT_TRUE(t->parent.dirty_flags & vxui_bit(Dirty_Flag::Geometry));
        }
    }
}

// The top byte of a packed colour selects the kind and the low bits carry an index or the RGB
// bytes.
TEST(TerminalColours, PackedColoursResolveByKind) {
    const VXUI_Color dflt{1, 2, 3, 4};
    struct Case {
        uint32_t packed;
        VXUI_Color want;
    };
    // Cube index 196 is 196 - 16 = 180 = 5 * 36 + 0 * 6 + 0, full red with no green or blue. Grey
    // index 244 is 8 + 10 * (244 - 232) = 128 in all three channels.
    const Case cases[] = {
        {0x10000000u, dflt},                       // default foreground: the caller's colour, alpha kept
        {0x02000000u | 196, {255, 0, 0, 255}},     // cube
        {0x02000000u | 244, {128, 128, 128, 255}}, // grey ramp
        {0x02000000u | 9, {241, 76, 76, 255}},     // index below 16: the base table
        {0x01000000u | 4, {36, 114, 200, 255}},    // base colour
        {0x0300FF80u, {128, 255, 0, 255}},         // direct
        {0x05000000u, {0, 0, 0, 255}},             // unknown kind
    };
    // With a null palette the indexed colours come from the built-in tables.
    for (const Case& c : cases) EXPECT_EQ(terminal_packed_color_to_rgba(nullptr, c.packed, dflt), c.want) << std::hex << c.packed;
    Xcms_RGB16 palette[256] = {};
    // Palette channels have 16 bits and the high byte is taken without rounding: 0x56FF becomes
    // 0x56, where rounding would give 0x57.
    palette[3] = {0x1200, 0x3400, 0x56FF};
    EXPECT_EQ(terminal_packed_color_to_rgba(palette, 0x01000003u, dflt), (VXUI_Color{0x12, 0x34, 0x56, 255}));
}

TEST(TerminalColours, BaseColoursMixTowardsTheThemesContrast) {
    // Works on copies, so the current theme that other tests read stays as it is.
    VXUI_Theme dark = *theme_get_current();
    dark.palette.bg_subtle = {20, 20, 20, 255};
    dark.palette.fg = {230, 230, 230, 255};
    dark.palette.neutral_0 = {255, 255, 255, 255};
    dark.palette.neutral_900 = {0, 0, 0, 255};
    dark.palette.danger = {200, 0, 0, 255};
    VXUI_Theme light = dark;
    light.palette.bg_subtle = {240, 240, 240, 255};
    light.palette.fg = {20, 20, 20, 255};
    VXUI_Color d[16], l[16];
    terminal_theme_base_colors(&dark, d);
    terminal_theme_base_colors(&light, l);
    EXPECT_EQ(d[1], dark.palette.danger);
    EXPECT_EQ(d[9], (VXUI_Color{213, 61, 61, 255}));  // 200 * 0.76 + 255 * 0.24
    // On a light background the bright colour is mixed towards the dark neutral instead: 200 *
    // 0.76 + 0 * 0.24 = 152.
    EXPECT_EQ(l[9], (VXUI_Color{152, 0, 0, 255}));
    // The two themes differ in bg_subtle and fg alone, so the hash has to take in at least one of
    // them.
    EXPECT_NE(terminal_theme_palette_hash(&dark), terminal_theme_palette_hash(&light));
}

namespace {

// sRGB channel to linear light. The cut at 10 is the standard's threshold of about 0.04 in bytes:
// 10 / 255 is 0.039 and 11 / 255 is 0.043.
double linear(uint8_t v) { return v <= 10 ? v / 255.0 / 12.92 : std::pow((v / 255.0 + 0.055) / 1.055, 2.4); }
double luminance(VXUI_Color c) { return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue); }
// WCAG contrast ratio. Taking the lighter colour as numerator makes the argument order irrelevant;
// results run from 1 for equal luminance to 1.05 / 0.05 = 21 for white against black.
double contrast(VXUI_Color a, VXUI_Color b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
// Hue in degrees, on the sRGB values.
double hue(VXUI_Color c) {
    const double r = c.red, g = c.green, b = c.blue;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // A grey has no hue, and the divisions below would be by zero.
    if (mx == mn) return 0;
    double h = mx == r ? (g - b) / (mx - mn) : mx == g ? 2 + (b - r) / (mx - mn) : 4 + (r - g) / (mx - mn);
    // The red sector can give a negative value, which fmod would keep negative. For (200, 0, 100),
    // h is -0.5, or -30 degrees, and adding 360 first gives 330.
    return std::fmod(h * 60 + 360, 360);
}
// Takes the shorter way round the circle: 350 and 10 differ by 340 directly but are 20 degrees
// apart.
double hue_distance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

}  // namespace

// The pairs full-screen programs draw dialogs, menus and panels with must be
// readable in every built-in theme, with the theme's own hues.
TEST(TerminalColours, BaseColourPairsAreReadableInEveryBuiltInTheme) {
    // Black to White equal the indices 0 to 7 of the base colour table, so they index it directly.
    // Default lies outside the table and has to be tested for before indexing.
    enum { Default = -1, Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White };
    struct Pair {
        const char* what;
        int text, back;
        int only;  // 0 every theme, 1 themes with light text, 2 with dark text
    };
    // The default text's lightness comes from the theme, so it is paired with the dark backs where
    // the text is light and with the light backs where it is dark. The other pairs take both
    // colours from the table and must hold in either sort of theme.
    const Pair pairs[] = {
        {"black on white", Black, White, 0},         {"white on black", White, Black, 0},
        {"white on blue", White, Blue, 0},           {"black on cyan", Black, Cyan, 0},
        {"yellow on blue", Yellow, Blue, 0},         {"default on black", Default, Black, 1},
        {"default on blue", Default, Blue, 1},       {"default on white", Default, White, 2},
        {"default on cyan", Default, Cyan, 2},
    };
    for (std::string_view name : VXUI_THEME_LIST) {
        SCOPED_TRACE(std::string(name));
        const VXUI_Theme* theme = theme_builtin_by_name(name);
        const VXUI_Color_Palette& p = theme->palette;
        VXUI_Color c[16];
        terminal_theme_base_colors(theme, c);
        // Whether a theme counts as light or dark is measured from its colours, not read from its
        // name.
        const bool light_text = luminance(p.fg) > luminance(p.bg_subtle);
        for (const Pair& pair : pairs) {
            if ((pair.only == 1 && !light_text) || (pair.only == 2 && light_text)) continue;
            const VXUI_Color text = pair.text == Default ? p.fg : c[pair.text];
            // 4.5 is the WCAG AA minimum for normal text. Under pure white text it allows a back
            // luminance of at most 1.05 / 4.5 - 0.05, about 0.18.
            EXPECT_GE(contrast(text, c[pair.back]), 4.5) << pair.what;
        }
        // Covers indices 1 to 6, the chromatic colours. Black and white must bracket them
        // strictly, so equal luminance fails too.
        for (int i = Red; i < White; ++i) {
            EXPECT_LT(luminance(c[Black]), luminance(c[i])) << "black is the darkest, not " << i;
            EXPECT_GT(luminance(c[White]), luminance(c[i])) << "white is the lightest, not " << i;
        }
        EXPECT_GT(luminance(c[15]), luminance(c[White]));
        // Derived, not replaced: the chromatic colours keep the hues of the
        // theme colours they come from.
        const std::pair<int, VXUI_Color> sources[] = {
            {Red, p.danger}, {Green, p.success}, {Yellow, p.warning}, {Blue, p.accent}};
        // Magenta and cyan have no entry in sources, so their hues are not compared. The 8 degrees
        // leave room for the shift that changing lightness and rounding to bytes can cause.
        for (const auto& [index, from] : sources) EXPECT_LE(hue_distance(hue(c[index]), hue(from)), 8.0) << index;
    }
}

// A theme whose text hardly differs from its background leaves no lightness
// for the pairs: the fixed table is used.
TEST(TerminalColours, AnUnreadableThemeFallsBackToTheFixedTable) {
    VXUI_Theme theme = *theme_builtin_by_name("gruvbox-dark");
    // Greys 85 and 70 have a contrast of about 1.27, far below the 4.5 the pairs need.
    theme.palette.fg = {85, 85, 85, 255};
    theme.palette.bg_subtle = {70, 70, 70, 255};
    VXUI_Color c[16];
    terminal_theme_base_colors(&theme, c);
    EXPECT_EQ(c[0], (VXUI_Color{0, 0, 0, 255}));
    // The same blue that index 4 gives when a packed colour is resolved without a palette.
    EXPECT_EQ(c[4], (VXUI_Color{36, 114, 200, 255}));
    EXPECT_EQ(c[7], (VXUI_Color{229, 229, 229, 255}));
    EXPECT_EQ(c[15], (VXUI_Color{255, 255, 255, 255}));
}

// A zero metric counts as not set. Both the code and the body values are zeroed, so the theme has
// no font size or line scale left to offer and the results must be the function's own defaults.
TEST(TerminalCellSize, MetricsFallBackWhenTheThemeHasNone) {
    VXUI_Theme theme = *theme_get_current();
    theme.metrics.font_size_code = 0;
    theme.metrics.font_size_body = 0;
    theme.metrics.code_line_height_scale = 0;
    theme.metrics.body_line_height_scale = 0;
    theme.metrics.default_spacing = 0;
    const Terminal_Cell_Metrics m = terminal_cell_metrics(&theme);
    EXPECT_EQ(m.font_size, 14.0f);
    EXPECT_FLOAT_EQ(m.line_scale, 1.4f);
    EXPECT_EQ(m.min_height, 24.0f);
    EXPECT_EQ(m.snap, 12.0f);
}

TEST_F(Terminal_Fixture, HandshakeFitsTheLayoutClampsItAndKeepsItAgainstTheApplication) {
    VXUI_Terminal* t = make(24, 80, 640, 480, true);
    const VXUI_Theme* theme = theme_get_current();
    float cw = 0, ch = 0;
    // The layouts below are given in multiples of the measured cell, so the expected grids do not
    // depend on the font's pixel size.
    terminal_compute_cell_size(t, Font_Asset::JetBrainsMono_Regular, app.get(), terminal_cell_metrics(theme), &cw, &ch);
    ASSERT_GT(cw, 0);
    struct Case {
        float w, h;
        int64_t rows, cols;
    };
    // Partial cells are dropped: 10.5 by 5.5 cells gives 10 columns and 5 rows. Less than one cell
    // still gives 1, and huge layouts stop at TERMINAL_MAX_GRID. The last case leaves the model at
    // 12 x 40 for the requests that follow.
    const Case cases[] = {
        {10.5f * cw, 5.5f * ch, 5, 10},
        {0.3f * cw, 0, 1, 1},
        {1e9f, 2 * ch, 2, TERMINAL_MAX_GRID},
        {2 * cw, 1e9f, TERMINAL_MAX_GRID, 2},
        {40 * cw, 12 * ch, 12, 40},
    };
    for (const Case& c : cases) {
        terminal_size_handshake(t, app.get(), theme, c.w, c.h);
        EXPECT_EQ(model->rows, c.rows) << c.w;
        EXPECT_EQ(model->cols, c.cols) << c.w;
        // The size is held in several places, and a resize has to bring the screen, the row caches
        // and the parser's window reports along with the model.
        EXPECT_EQ(model->screen.rows, c.rows);
        EXPECT_EQ(model->cache.rows, c.rows);
        EXPECT_EQ(model->parser.winops_cols, c.cols);
    }
    // The application asks for a size of its own while the layout decides:
    // the window cannot follow it, so the model keeps the layout's size.
    auto request = [&](int64_t rows, int64_t cols) {
        // The lock spans both the request's fields and the call that applies them, as the _locked
        // suffix asks.
        std::lock_guard<std::mutex> lock(model->mutex);
        model->parser.resize_rows = rows;
        model->parser.resize_cols = cols;
        model->parser.resize_pending = true;
        fast_terminal_apply_pending_resize_locked(model);
    };
    request(30, 100);
    // The layout is the same as at the last handshake and only the model changed, so comparing
    // against the previous layout would miss it: 30 x 100 has to go back to 12 x 40.
    terminal_size_handshake(t, app.get(), theme, 40 * cw, 12 * ch);
    EXPECT_EQ(model->rows, 12);
    EXPECT_EQ(model->cols, 40);
    EXPECT_EQ(model->parser.winops_cols, 40);
    terminal_size_handshake(t, app.get(), theme, 41 * cw, 12 * ch);
    EXPECT_EQ(model->rows, 12);
    EXPECT_EQ(model->cols, 41);
    // Without resize_on_layout the model keeps its size whatever the layout,
    // and a size the application asks for stands.
    t->resize_on_layout = false;
    // A layout of 5 x 20 cells is ignored, and the model stays at the 12 x 41 of the last fitted
    // layout.
    terminal_size_handshake(t, app.get(), theme, 20 * cw, 5 * ch);
    EXPECT_EQ(model->rows, 12);
    EXPECT_EQ(model->cols, 41);
    request(30, 100);
    terminal_size_handshake(t, app.get(), theme, 20 * cw, 5 * ch);
    EXPECT_EQ(model->rows, 30);
    EXPECT_EQ(model->cols, 100);
}

// A taller and wider window: the view's resize returns the region and the
// margins an editor left to the whole new screen, so the shell's line
// feeds scroll all of it; the pixel reports then give the view's cells.
TEST_F(Terminal_Fixture, GrowingTheWindowReturnsRegionAndMarginsToTheWholeScreen) {
    VXUI_Terminal* t = make(24, 80, 640, 480, true);
    const VXUI_Theme* theme = theme_get_current();
    float cw = 0, ch = 0;
    terminal_compute_cell_size(t, Font_Asset::JetBrainsMono_Regular, app.get(), terminal_cell_metrics(theme), &cw, &ch);
    ASSERT_GT(cw, 0);
    terminal_size_handshake(t, app.get(), theme, 80 * cw, 24 * ch);
    // Sets the region to rows 1 to 24, enables left and right margins, sets them to columns 1 to
    // 40 and moves to the last row. Mode 69 has to come first, because without it CSI s means save
    // cursor.
    feed("\x1b[1;24r\x1b[?69h\x1b[1;40s\x1b[24;1H");
    terminal_size_handshake(t, app.get(), theme, 100 * cw, 32 * ch);
    ASSERT_EQ(model->rows, 32);
    ASSERT_EQ(model->cols, 100);
    std::vector<std::vector<uint8_t>> replies;
    // Two DECRQSS queries ask for the region and the margins; 14t and 16t ask for the text area
    // and the cell in pixels.
    const std::string queries = "\x1bP$qr\x1b\\\x1bP$qs\x1b\\\x1b[14t\x1b[16t";
    // Called directly because feed() passes no list for the replies.
    fast_replay_feed(model, reinterpret_cast<const uint8_t*>(queries.data()), queries.size(), &replies);
    std::string got;
    for (const auto& r : replies) got.append(r.begin(), r.end());
    // The text area is rounded after multiplying, not built from a rounded cell: at a cell width
    // of 8.4, 100 columns give 840 and not 800.
    const std::string want = "\x1bP1$r1;32r\x1b\\\x1bP1$r1;100s\x1b\\\x1b[4;" + std::to_string(std::llround(32 * ch)) + ";" +
                             std::to_string(std::llround(100 * cw)) + "t\x1b[6;" + std::to_string(std::llround(ch)) + ";" +
                             std::to_string(std::llround(cw)) + "t";
    EXPECT_EQ(got, want);
}

// ---- Incremental updates against a rebuild ----------------------------------------------

namespace {

// What the renderer draws for the widget's text, in drawing terms: each
// triangle corner at its final place with its colours, independent of how
// the rows were moved or copied.
using Corner = std::tuple<int64_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t>;

// Rounds to sixteenths, so that small float differences between a row built in place and one moved
// there do not count: 10.0 and 10.03 both become 160.
int32_t q(float v) { return int32_t(std::lround(v * 16)); }
uint32_t packv(const Slug_Vertex4U& v) {
    uint32_t c;
    std::memcpy(&c, &v.color, sizeof c);
    return c;
}

// Expands an instanced draw: the same index range is repeated for each instance with that
// instance's offset and colour. Indices count from `verts`, so the caller must already have
// applied any vertex offset.
void add_corners(std::vector<Corner>* out, Font_Asset font, const Terminal_Text_Draw& d,
                 const Terminal_Text_Instance* inst, const uint16_t* indices, const Slug_Vertex4U* verts) {
    for (uint32_t k = 0; k < d.instance_count; ++k)
        for (uint32_t j = 0; j < d.index_count; ++j) {
            const Slug_Vertex4U& v = verts[indices[d.first_index + j]];
            out->emplace_back(int64_t(font), q(v.position.x + inst[k].x), q(v.position.y + inst[k].y),
                              q(v.texcoord.x), q(v.texcoord.y), packv(v), vxui_color_pack(inst[k].color));
        }
}

}  // namespace

// Compares two routes to the same picture: drawn() reads what the frames left in the store, and
// rebuilt() starts again from the screen's cells. Both return sorted corners, because moved rows
// may be stored or drawn in another order.
struct Terminal_Incremental : Terminal_Fixture {
    // From the store: the widget's draws over its uploaded ranges.
    std::vector<Corner> drawn() {
        VXUI_Terminal* t = widget();
        Geometry_Store& s = state->geometry_store;
        std::vector<Corner> out;
        for (const Terminal_Text_Draw& d : t->terminal_text_draws)
            add_corners(&out, d.font, d, &t->terminal_text_instances[d.instance_offset], s.text_indices.data.data(),
                        s.text_vertices.data.data() + d.vertex_offset);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every visible row rebuilt from the screen's cells into fresh rows.
    std::vector<Corner> rebuilt(std::vector<Simple_Rect_Instance>* rects) {
        VXUI_Terminal* t = widget();
        Xcms_RGB16 palette[256];
        std::copy(model->parser.palette_colors, model->parser.palette_colors + 256, palette);
        // Fonts, cell size and theme colours are taken from the widget's last frame, so a frame
        // must have run before this. What is rebuilt independently is the content of the rows.
        const float fs = t->row_geom_font_size, ch = t->row_geom_cell_h;
        // The vertical offset centres the font size in the cell and goes three quarters of it
        // down: with a font of 14 in a cell of 24 it is 5 + 10.5 = 15.5.
        const Terminal_Row_Style style{t->cached_theme_bg, t->cached_theme_fg, t->row_geom_font,
                                       t->row_geom_font_bold, t->row_geom_font_italic, t->row_geom_font_light,
                                       t->row_geom_cell_w, ch, 0.75f * fs + 0.5f * (ch - fs), fs, palette};
        Widget_Geometry_Context ctx = geometry_context_for(app.get(), handle);
        std::vector<Corner> out;
        for (int64_t r = 0; r < t->row_geom_rows; ++r) {
            Row_Cache fresh;
            row_cache_init(&fresh, fast_allocator_default());
            // Reads the live screen and not the scrollback, so the result can match drawn() only
            // while the view is at the bottom.
            row_cache_build_from_cells(&fresh, screen_row_read(&model->screen, r), model->screen.cols);
            expect_same_runs(fresh, model->cache.row_caches[r], r);
            Terminal_Row_Geometry g;
            terminal_row_geom_prepare(&g, t, &fresh, style, float(r) * ch, &ctx);
            for (const Terminal_Text_Draw& d : g.text_draws) {
                if (d.index_count == 0 || d.instance_count == 0) continue;
                const int64_t k = terminal_text_draw_font_slot(nullptr, &g.decl, d.font);
                // A row keeps separate vertex and index arrays per font, starting at zero, so no
                // vertex offset is added here as it is in drawn().
                add_corners(&out, d.font, d, &g.text_instances[d.instance_offset], g.text_indices[k].data(),
                            g.text_verts[k].data());
            }
            rects->insert(rects->end(), g.simple_rect_instances.begin(), g.simple_rect_instances.end());
            row_cache_destroy(&fresh);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Style ids are numbers local to one row cache, so runs are compared by the palette entries
    // behind the ids. Background runs are compared by count; their places and colours are checked
    // through the rectangles.
    void expect_same_runs(const Row_Cache& want, const Row_Cache& got, int64_t r) {
        ASSERT_TRUE(got.valid) << "row " << r;
        EXPECT_EQ(want.text_bytes, got.text_bytes) << "row " << r;
        ASSERT_EQ(want.text_runs.size(), got.text_runs.size()) << "row " << r;
        for (size_t i = 0; i < want.text_runs.size(); ++i) {
            const Text_Run &a = want.text_runs[i], &b = got.text_runs[i];
            EXPECT_TRUE(a.start_col == b.start_col && a.col_span == b.col_span && a.byte_len == b.byte_len &&
                        want.style_palette.entries[a.style_id] == got.style_palette.entries[b.style_id])
                << "row " << r << " run " << i;
        }
        ASSERT_EQ(want.bg_runs.size(), got.bg_runs.size()) << "row " << r;
    }
    void expect_matches_rebuild(int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<Simple_Rect_Instance> want_rects;
        const std::vector<Corner> want = rebuilt(&want_rects);
        EXPECT_TRUE(want == drawn());
        // Row rectangles sit behind the background in the widget's range.
        VXUI_Terminal* t = widget();
        const uint32_t base = t->row_geom_base_offsets.simple_rect_offset;
        // The range may be longer than the rows' rectangles, since the cursor's follows them.
        ASSERT_GE(entry().simple_rect_instances.size(), base + want_rects.size());
        for (size_t i = 0; i < want_rects.size(); ++i) {
            const Simple_Rect_Instance &a = want_rects[i], &b = entry().simple_rect_instances[base + i];
            EXPECT_TRUE(q(a.x) == q(b.x) && q(a.y) == q(b.y) && q(a.w) == q(b.w) &&
                        std::memcmp(a.color, b.color, sizeof a.color) == 0)
                << "rect " << i;
        }
    }
};

TEST_F(Terminal_Incremental, RandomWritesAndScrollsEqualARebuild) {
    make(24, 60, 1000, 700);
    // The seed is fixed, so a failing step number can be reached again by rerunning the test.
    std::mt19937 rng(26);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const char* sgr[] = {"0", "1", "3", "7", "31", "32", "44", "1;33", "38;5;196", "48;2;10;200;30", "2", "7;36"};
    const char* words[] = {"hello", "  ", "x", "caf\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "|--|", "tab\tstop"};
    settle();
    for (int step = 0; step < 120; ++step) {
        std::string out;
        for (int n = 1 + pick(3); n > 0; --n) {
            switch (pick(7)) {
            case 0:
            case 1:
                // Positions stay on the 24 x 60 screen, but a word placed near the right edge can
                // run past it. The words include two-byte and double-width characters and a tab.
                out += "\x1b[" + std::to_string(1 + pick(24)) + ";" + std::to_string(1 + pick(60)) + "H\x1b[" +
                       sgr[pick(12)] + "m" + words[pick(7)];
                break;
            // Line feeds on the bottom row scroll the whole screen by one to three lines.
            case 2: out += "\x1b[24;1H" + std::string(size_t(1 + pick(3)), '\n'); break;
            case 3:
                // The top is 1 to 10 and the bottom 12 to 23, so the region is valid and smaller
                // than the screen. It scrolls one to four lines either way and is then reset, so
                // later operations see the full screen.
                out += "\x1b[" + std::to_string(1 + pick(10)) + ";" + std::to_string(12 + pick(12)) + "r\x1b[" +
                       std::to_string(1 + pick(4)) + (pick(2) ? "S" : "T") + "\x1b[r";
                break;
            case 4: out += "\x1b[" + std::to_string(1 + pick(24)) + ";1H\x1b[" + sgr[pick(12)] + "m\x1b[K"; break;
            // One time in six the screen is cleared; otherwise it scrolls by up to 30 lines, which
            // can exceed its 24 rows.
            case 5: out += pick(6) == 0 ? "\x1b[2J" : "\x1b[" + std::to_string(1 + pick(30)) + "S"; break;
            default: out += "\x1b[?25" + std::string(pick(2) ? "h" : "l"); break;
            }
        }
        feed(out);
        // Output from a reader thread marks the cache stale, so the scroll
        // hint is dropped; fed otherwise, the hint moves the rows.
        if (pick(3) == 0) model->cache_stale.store(1);
        settle();
        expect_matches_rebuild(step);
        // Later steps build on this state and would repeat the same mismatch.
        if (HasFailure()) break;
    }
    // Two empty lists would also compare equal, so this shows that there was text to compare.
    EXPECT_FALSE(drawn().empty());
}

TEST_F(Terminal_Incremental, OneChangedRowRebuildsAndUploadsOneRow) {
    VXUI_Terminal* t = make(30, 80, 1000, 700);
    std::string screen;
    for (int r = 1; r <= 30; ++r) screen += "\x1b[" + std::to_string(r) + ";1Hrow " + std::to_string(r) + " text";
    feed(screen);
    settle();
    const uint64_t built = t->rows_built;
    // The same glyphs in another order: the row's counts stay, so the other
    // rows keep their places.
    feed("\x1b[7;1Htext row 7");
    // A single frame instead of settle(), which would empty the dirty lists that are examined
    // below.
    frame(true);
    EXPECT_TRUE(t->row_geom_cache_valid);
    EXPECT_EQ(t->rows_built - built, 1u);
    // Only row 6's text (and what follows the rows) went up.
    const Geometry_Store& s = state->geometry_store;
    ASSERT_FALSE(s.text_vertices.dirty.empty());
    uint64_t uploaded = 0;
    for (const Geometry_Range& r : s.text_vertices.dirty) uploaded += r.count;
    uint64_t row_text = 0;
    // Text is stored per font, so the row's vertex count is the sum over its fonts. Screen row 7
    // has index 6.
    for (int32_t k = 0; k < t->row_geom[6].decl.text_font_count; ++k) row_text += t->row_geom[6].decl.text_verts[k];
    EXPECT_EQ(uploaded, row_text);
    expect_matches_rebuild(0);
}

TEST_F(Terminal_Incremental, ScrollingTheWheelShowsTheScrollback) {
    // Tall enough to show all 24 rows, so row 23 can be checked as well.
    VXUI_Terminal* t = make(24, 40, 600, 2000);
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + "\r\n";
    feed(lines);
    settle();
    auto shown = [&](int64_t r) {
        const Row_Cache* rc = terminal_view_row_cache(t, r);
        std::string s(rc->text_bytes.begin(), rc->text_bytes.end());
        // Cells to the right of the text are spaces. For a blank row find_last_not_of gives npos,
        // and npos + 1 wraps to 0, an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    // One hundred lines and the cursor's empty one make 101, so the top row is 101 - 24 = 77.
    EXPECT_EQ(shown(0), "line 77");
    ASSERT_TRUE(wheel(t, state, 2));  // six lines back
    settle();
    EXPECT_EQ(shown(0), "line 71");
    EXPECT_EQ(shown(23), "line 94");
    // New output keeps the view where it is and the rows follow it.
    feed("more\r\n");
    settle();
    // The offset is still six lines from the bottom while the bottom moved by one: 78 - 6 = 72.
    EXPECT_EQ(shown(0), "line 72");
    // Thirty lines down from an offset of six clamps to the bottom, where rebuilt() can be
    // compared again.
    wheel(t, state, -10);
    settle();
    EXPECT_EQ(t->scroll_offset, 0);
    EXPECT_EQ(shown(0), "line 78");
    std::vector<Simple_Rect_Instance> rects;
    EXPECT_TRUE(rebuilt(&rects) == drawn());
}

TEST_F(Terminal_Fixture, RowCountCursorAndSynchronizedOutput) {
    VXUI_Terminal* t = make(24, 40, 600, 100);
    settle();
    const float ch = t->row_geom_cell_h;
    ASSERT_GT(ch, 0);
    // A partly visible last row is drawn; never more rows than the model has.
    auto height = [&](float h) {
        // The height is written straight into the box model, so the layout cache has to be marked
        // dirty by hand for the next frame to use it.
        t->parent.box_model.constraints.height = h;
        state->layout_cache.dirty = true;
        settle();
    };
    height(10.5f * ch);
    // Drawing rounds partial rows up, 10.5 to 11, whereas the size handshake rounds them down.
    EXPECT_EQ(t->row_geom_rows, 11);
    height(40 * ch);
    ASSERT_EQ(t->row_geom_rows, 24);
    // A row of spaces in the default colours draws nothing at all.
    EXPECT_TRUE(t->row_geom[20].valid);
    EXPECT_TRUE(geometry_decl_is_empty(t->row_geom[20].decl));

    // The cursor is one simple rectangle after the rows; hidden, none.
    const uint32_t with_cursor = entry().decl.simple_rect_count;
    feed("\x1b[?25l");
    settle();
    EXPECT_EQ(entry().decl.simple_rect_count, with_cursor - 1);

    // While the application holds synchronized output nothing is synced;
    // when the block ends, one pass syncs every row regardless of time.
    t->output_sync_active = true;
    feed("\x1b[5;1Hheld back");
    frame();
    auto row4 = [&] {
        const Row_Cache* rc = terminal_view_row_cache(t, 4);
        // Nine bytes is the length of "held back", which is plain ASCII at the start of the row.
        return std::string(rc->text_bytes.begin(), rc->text_bytes.begin() + 9);
    };
    EXPECT_EQ(row4(), std::string(9, ' '));
    t->output_sync_active = false;
    // The flags are set by hand to the state that follows the end of a synchronized block. The
    // frame must consume both pending flags, as checked at the end.
    t->output_sync_pending = true;
    t->row_cache_sync_pending = true;
    frame();
    EXPECT_EQ(row4(), "held back");
    EXPECT_FALSE(t->output_sync_pending);
    EXPECT_FALSE(t->row_cache_sync_pending);
}
