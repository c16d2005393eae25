// A small immediate-mode UI: the host feeds input, then describes one or
// more windows each frame (rows of labels and checkboxes); the result is a
// list of drawing commands (clip rectangles, filled rectangles, texts and
// icons) that the host draws. Window position, size and scroll persist in
// the context across frames.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace imui {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Command_Kind : uint8_t { Clip, Rect, Text, Icon };
enum class Icon : uint8_t { Close, Check, Collapsed, Expanded, Resize };

struct Command {
    Command_Kind kind = Command_Kind::Rect;
    Rect rect;        // Clip, Rect, Icon; Text: position in x, y
    Color color;
    std::string text;  // Text
    Icon icon = Icon::Close;
};

enum Key : uint32_t { Key_Shift = 1, Key_Ctrl = 2, Key_Alt = 4 };

struct Style {
    int padding = 5;
    int spacing = 4;
    int title_height = 24;
    int scrollbar_size = 12;
    int row_height = 0;  // 0: the text height + padding
    Color text{230, 230, 230, 255};
    Color border{25, 25, 25, 255};
    Color window_bg{50, 50, 50, 255};
    Color title_bg{25, 25, 25, 255};
    Color title_text{240, 240, 240, 255};
    Color base{30, 30, 30, 255};
    Color base_hover{35, 35, 35, 255};
    Color scroll_base{43, 43, 43, 255};
    Color scroll_thumb{30, 30, 30, 255};
};

using Text_Width_Proc = int (*)(const void* font, std::string_view text);
using Text_Height_Proc = int (*)(const void* font);

struct Window_State {
    std::string title;
    Rect rect;
    int scroll_y = 0;
    int content_height = 0;
    bool initialised = false;
};

enum class Drag : uint8_t { None, Move, Resize, Scroll };

struct Context {
    Text_Width_Proc text_width = nullptr;
    Text_Height_Proc text_height = nullptr;
    Style style;
    std::vector<Command> commands;  // of the last frame built

    // Input of this frame.
    int mouse_x = 0, mouse_y = 0, last_mouse_x = 0, last_mouse_y = 0;
    bool mouse_down = false, mouse_pressed = false;
    uint32_t key_down = 0, key_pressed = 0;

    // Persistent.
    std::vector<Window_State> windows;
    Drag drag = Drag::None;
    int drag_window = -1;

    // Building.
    int current = -1;  // window being built
    Rect body, clip;
    int cursor_y = 0, row_x = 0, row_h = 0;
    std::vector<int> row_widths;
    size_t row_item = 0;
    bool in_frame = false;
};

void input_mousemove(Context* ctx, int x, int y);
void input_mousedown(Context* ctx, int x, int y);
void input_mouseup(Context* ctx, int x, int y);
void input_keydown(Context* ctx, uint32_t key);
void input_keyup(Context* ctx, uint32_t key);

// A frame: the command list is emptied at begin and complete after end.
void begin(Context* ctx);
void end(Context* ctx);

// A window with a title bar (drag to move), a resize handle and a vertical
// scroll bar when the content is taller than the body. `initial` applies the
// first time the title is seen. False when nothing of it is built.
bool begin_window(Context* ctx, std::string_view title, Rect initial);
void end_window(Context* ctx);
// The window's placement as it is now.
Rect window_rect(const Context* ctx, std::string_view title);

// The next items go into rows of these widths (0 or less: the rest of the
// row), each `height` pixels high (0: the style's row height).
void layout_row(Context* ctx, std::initializer_list<int> widths, int height = 0);
void label(Context* ctx, std::string_view text);
// Toggles *value on a press over it; true when it changed.
bool checkbox(Context* ctx, std::string_view text, bool* value);

}  // namespace imui
