// The immediate-mode UI: see the header.
#include "imui.h"

#include <algorithm>

namespace imui {

namespace {

// The right and bottom edges are excluded, so touching rectangles never both claim a point and a
// rectangle of zero width or height contains none.
bool inside(const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Rectangles that don't meet give a zero width or height instead of a negative one: {0,0,10,10}
// and {20,0,5,5} give x0 = 20, x1 = 10 and so w = 0.
Rect intersect(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// No stack of clips is kept. Whoever narrows the clip restores it by pushing the earlier rectangle
// again.
void push_clip(Context* ctx, Rect r) {
    Command c;
    c.kind = Command_Kind::Clip;
    c.rect = r;
    ctx->commands.push_back(std::move(c));
}

void push_rect(Context* ctx, Rect r, Color color) {
    if (r.w <= 0 || r.h <= 0) return;
    Command c;
    c.kind = Command_Kind::Rect;
    c.rect = r;
    c.color = color;
    ctx->commands.push_back(std::move(c));
}

void push_text(Context* ctx, std::string_view text, int x, int y, Color color) {
    if (text.empty()) return;
    Command c;
    c.kind = Command_Kind::Text;
    c.rect = {x, y, 0, 0};
    c.color = color;
    // The command holds its own copy, so the caller's text only has to live for the duration of
    // the call.
    c.text.assign(text);
    ctx->commands.push_back(std::move(c));
}

void push_icon(Context* ctx, Icon icon, Rect r, Color color) {
    Command c;
    c.kind = Command_Kind::Icon;
    c.icon = icon;
    c.rect = r;
    c.color = color;
    ctx->commands.push_back(std::move(c));
}

int text_height(const Context* ctx) { return ctx->text_height ? ctx->text_height(nullptr) : 14; }

int row_height(const Context* ctx) {
    return ctx->style.row_height > 0 ? ctx->style.row_height : text_height(ctx) + ctx->style.padding;
}

// The title is the identity: two windows with the same title share one state. The returned pointer
// holds only until another title is added, since the vector may then move its elements; that is
// why ctx->current and ctx->drag_window are indices.
Window_State* window_named(Context* ctx, std::string_view title) {
    for (Window_State& w : ctx->windows)
        if (w.title == title) return &w;
    ctx->windows.push_back({});
    ctx->windows.back().title.assign(title);
    return &ctx->windows.back();
}

// The next item's rectangle in the current row, starting a new row when
// the current one is full.
Rect next_item(Context* ctx) {
    // A layout without widths behaves as a single column that takes the full row.
    if (ctx->row_widths.empty()) ctx->row_widths.push_back(0);
    // The same widths repeat on each new row. After layout_row with two widths, the third item
    // lands here and starts the second row.
    if (ctx->row_item >= ctx->row_widths.size()) {
        ctx->row_item = 0;
        ctx->cursor_y += ctx->row_h + ctx->style.spacing;
        ctx->row_x = ctx->body.x + ctx->style.padding;
    }
    int w = ctx->row_widths[ctx->row_item++];
    const int right = ctx->body.x + ctx->body.w - ctx->style.padding;
    // Takes what is left up to the padding. With body.x 0, body.w 200, padding 5 and spacing 4, an
    // item after one 80 wide starts at 89 and gets 195 - 89 = 106.
    if (w <= 0) w = std::max(0, right - ctx->row_x);
    const Rect r{ctx->row_x, ctx->cursor_y, w, ctx->row_h};
    ctx->row_x += w + ctx->style.spacing;
    return r;
}

}  // namespace

void input_mousemove(Context* ctx, int x, int y) {
    ctx->mouse_x = x;
    ctx->mouse_y = y;
}

void input_mousedown(Context* ctx, int x, int y) {
    input_mousemove(ctx, x, y);
    ctx->mouse_down = true;
    // Stays set until end, even if the button is released first, so a click that falls wholly
    // between two frames is still seen.
    ctx->mouse_pressed = true;
}

void input_mouseup(Context* ctx, int x, int y) {
    input_mousemove(ctx, x, y);
    ctx->mouse_down = false;
}

void input_keydown(Context* ctx, uint32_t key) {
    ctx->key_pressed |= key;
    ctx->key_down |= key;
}

void input_keyup(Context* ctx, uint32_t key) { ctx->key_down &= ~key; }

void begin(Context* ctx) {
    ctx->commands.clear();
    ctx->in_frame = true;
    ctx->current = -1;
    // The release takes effect here, before any window is built, so the whole frame sees the same
    // drag state.
    if (!ctx->mouse_down) {
        ctx->drag = Drag::None;
        ctx->drag_window = -1;
    }
}

void end(Context* ctx) {
    ctx->in_frame = false;
    ctx->mouse_pressed = false;
    ctx->key_pressed = 0;
    // Kept for the next frame, where begin_window takes the pointer's movement as the difference.
    ctx->last_mouse_x = ctx->mouse_x;
    ctx->last_mouse_y = ctx->mouse_y;
}

Rect window_rect(const Context* ctx, std::string_view title) {
    for (const Window_State& w : ctx->windows)
        if (w.title == title) return w.rect;
    return {};
}

bool begin_window(Context* ctx, std::string_view title, Rect initial) {
    if (!ctx->in_frame) return false;
    Window_State* win = window_named(ctx, title);
    const int index = static_cast<int>(win - ctx->windows.data());
    if (!win->initialised) {
        win->rect = initial;
        win->initialised = true;
    }
    const Style& s = ctx->style;
    Rect& r = win->rect;
    const Rect title_bar{r.x, r.y, r.w, s.title_height};
    const Rect resize{r.x + r.w - s.scrollbar_size, r.y + r.h - s.scrollbar_size, s.scrollbar_size, s.scrollbar_size};
    const int body_h = r.h - s.title_height;
    // The content height is the one end_window measured last, so a scroll bar appears one frame
    // after the content outgrows the body.
    const bool scrollable = win->content_height > body_h;
    const Rect scroll_track{r.x + r.w - s.scrollbar_size, r.y + s.title_height, s.scrollbar_size,
                            body_h - s.scrollbar_size};

    // Drags start on a press and follow the pointer from the next frame on,
    // while the button is held.
    const bool dragging = ctx->drag != Drag::None && ctx->drag_window == index;
    // One drag at a time: once a window has taken the press, windows built later leave it alone,
    // and checkboxes ignore it too.
    if (ctx->mouse_pressed && ctx->drag == Drag::None) {
        if (inside(resize, ctx->mouse_x, ctx->mouse_y)) ctx->drag = Drag::Resize;
        else if (inside(title_bar, ctx->mouse_x, ctx->mouse_y)) ctx->drag = Drag::Move;
        else if (scrollable && inside(scroll_track, ctx->mouse_x, ctx->mouse_y)) ctx->drag = Drag::Scroll;
        if (ctx->drag != Drag::None) ctx->drag_window = index;
    }
    const int dx = ctx->mouse_x - ctx->last_mouse_x, dy = ctx->mouse_y - ctx->last_mouse_y;
    if (ctx->mouse_down && dragging) {
        if (ctx->drag == Drag::Move) {
            r.x += dx;
            r.y += dy;
        } else if (ctx->drag == Drag::Resize) {
            r.w = std::max(r.w + dx, 96);
            r.h = std::max(r.h + dy, 64);
        } else if (ctx->drag == Drag::Scroll && scroll_track.h > 0) {
            // Scales pointer travel on the track to content travel. With a track of 88 and content
            // of 400, moving 11 pixels scrolls 11 * 400 / 88 = 50.
            win->scroll_y += dy * win->content_height / scroll_track.h;
        }
    }
    // Runs every frame, not just during a drag, so the offset also comes back into range when the
    // content shrinks. The inner max keeps the upper bound from falling below 0, which std::clamp
    // requires.
    win->scroll_y = std::clamp(win->scroll_y, 0, std::max(0, win->content_height - body_h));

    push_clip(ctx, r);
    push_rect(ctx, r, s.border);
    // Painted over the full border rectangle, leaving one pixel of it visible on each side.
    push_rect(ctx, {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, s.window_bg);
    push_rect(ctx, {r.x + 1, r.y + 1, r.w - 2, s.title_height - 1}, s.title_bg);
    push_text(ctx, title, r.x + s.padding, r.y + (s.title_height - text_height(ctx)) / 2, s.title_text);
    push_icon(ctx, Icon::Close, {r.x + r.w - s.title_height, r.y, s.title_height, s.title_height}, s.title_text);

    ctx->current = index;
    ctx->body = {r.x, r.y + s.title_height, r.w - (scrollable ? s.scrollbar_size : 0), body_h};
    ctx->clip = intersect(ctx->body, r);
    push_clip(ctx, ctx->clip);
    ctx->cursor_y = ctx->body.y + s.padding - win->scroll_y;
    ctx->row_x = ctx->body.x + s.padding;
    // Zero means no row has been laid out yet; label and checkbox then lay out a full-width one
    // themselves.
    ctx->row_h = 0;
    ctx->row_widths.clear();
    ctx->row_item = 0;
    return true;
}

void end_window(Context* ctx) {
    if (ctx->current < 0) return;
    Window_State& win = ctx->windows[static_cast<size_t>(ctx->current)];
    const Style& s = ctx->style;
    const Rect& r = win.rect;
    // Adds back the scroll offset that begin_window subtracted, so the result doesn't depend on
    // scrolling. With body.y 100, padding 5, scroll 20 and one row of 19, the cursor is at 85 and
    // the height is 85 + 19 + 5 + 20 - 100 = 29.
    win.content_height = ctx->cursor_y + ctx->row_h + s.padding + win.scroll_y - ctx->body.y;
    // Widens the clip from the body to the window again, because the scroll bar lies beside the
    // body.
    push_clip(ctx, r);
    const int body_h = r.h - s.title_height;
    if (win.content_height > body_h) {
        const Rect track{r.x + r.w - s.scrollbar_size, r.y + s.title_height, s.scrollbar_size,
                         body_h - s.scrollbar_size};
        push_rect(ctx, track, s.scroll_base);
        // The thumb's share of the track is the body's share of the content: track 88, body 100,
        // content 400 gives 22. At the full scroll of 300 its top is 66 below the track's, so it
        // ends flush with the track.
        const int thumb_h = std::max(s.scrollbar_size, track.h * body_h / win.content_height);
        const int range = std::max(1, win.content_height - body_h);
        const int thumb_y = track.y + (track.h - thumb_h) * win.scroll_y / range;
        push_rect(ctx, {track.x, thumb_y, track.w, thumb_h}, s.scroll_thumb);
    }
    push_icon(ctx, Icon::Resize,
              {r.x + r.w - s.scrollbar_size, r.y + r.h - s.scrollbar_size, s.scrollbar_size, s.scrollbar_size},
              s.text);
    push_clip(ctx, {0, 0, 1 << 24, 1 << 24});
    ctx->current = -1;
}

void layout_row(Context* ctx, std::initializer_list<int> widths, int height) {
    // Closes the previous row even if it was only partly filled. The first layout in a window
    // skips this and starts at the top padding.
    if (ctx->row_h > 0 || ctx->row_item > 0) ctx->cursor_y += ctx->row_h + ctx->style.spacing;
    ctx->row_widths.assign(widths.begin(), widths.end());
    ctx->row_item = 0;
    ctx->row_h = height > 0 ? height : row_height(ctx);
    ctx->row_x = ctx->body.x + ctx->style.padding;
}

void label(Context* ctx, std::string_view text) {
    if (ctx->current < 0) return;
    if (ctx->row_h == 0) layout_row(ctx, {0});
    const Rect r = next_item(ctx);
    // A text longer than its cell is cut at the cell's edge.
    push_clip(ctx, intersect(r, ctx->clip));
    push_text(ctx, text, r.x, r.y + (r.h - text_height(ctx)) / 2, ctx->style.text);
    push_clip(ctx, ctx->clip);
}

bool checkbox(Context* ctx, std::string_view text, bool* value) {
    if (ctx->current < 0 || value == nullptr) return false;
    if (ctx->row_h == 0) layout_row(ctx, {0});
    const Rect r = next_item(ctx);
    const Rect box{r.x, r.y, r.h, r.h};
    // The whole cell reacts, not just the box, but only its part visible in the body: a row
    // scrolled out of view can't be toggled.
    const bool hover = inside(intersect(r, ctx->clip), ctx->mouse_x, ctx->mouse_y) && ctx->drag == Drag::None;
    bool changed = false;
    // Toggling comes before drawing, so the check mark shows the new value in the same frame.
    if (hover && ctx->mouse_pressed) {
        *value = !*value;
        changed = true;
    }
    push_rect(ctx, box, hover ? ctx->style.base_hover : ctx->style.base);
    if (*value) push_icon(ctx, Icon::Check, box, ctx->style.text);
    push_clip(ctx, intersect(r, ctx->clip));
    push_text(ctx, text, r.x + r.h + ctx->style.spacing, r.y + (r.h - text_height(ctx)) / 2, ctx->style.text);
    push_clip(ctx, ctx->clip);
    return changed;
}

}  // namespace imui
