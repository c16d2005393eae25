// Key bytes and the shell choice: see the header.
//
// The bytes are those the xterm-256color terminal description promises
// (TERM names it for every program in the shell): function keys, cursor and
// editing keys with the modifier parameter 1 + Shift + 2 Alt + 4 Ctrl, the
// application forms of the cursor keys and the keypad, and the C0 controls
// the keyboard can type.
#include "terminal_keys.h"

#include "vxui_events.h"

#include "sdl3.h"

namespace {

constexpr char ESC = 0x1B;

// Keys whose unmodified form is ESC [ X, or ESC O X in application mode,
// and ESC [ 1 ; m X with modifiers.
struct Cursor_Key {
    int32_t keycode;
    char final_byte;
};

constexpr Cursor_Key CURSOR_KEYS[] = {
    {SDLK_UP, 'A'}, {SDLK_DOWN, 'B'}, {SDLK_RIGHT, 'C'}, {SDLK_LEFT, 'D'}, {SDLK_HOME, 'H'}, {SDLK_END, 'F'},
};

// F1-F4: ESC O X, with modifiers ESC [ 1 ; m X.
constexpr Cursor_Key PF_KEYS[] = {{SDLK_F1, 'P'}, {SDLK_F2, 'Q'}, {SDLK_F3, 'R'}, {SDLK_F4, 'S'}};

// Keys sent as ESC [ n ~, with modifiers ESC [ n ; m ~.
struct Tilde_Key {
    int32_t keycode;
    int number;
};

constexpr Tilde_Key TILDE_KEYS[] = {
    {SDLK_INSERT, 2}, {SDLK_DELETE, 3}, {SDLK_PAGEUP, 5}, {SDLK_PAGEDOWN, 6}, {SDLK_F5, 15},  {SDLK_F6, 17},
    {SDLK_F7, 18},    {SDLK_F8, 19},    {SDLK_F9, 20},    {SDLK_F10, 21},     {SDLK_F11, 23}, {SDLK_F12, 24},
};

// The keypad's operators and Enter while the shell has asked for the
// application keypad; otherwise they travel as text (Enter as CR).
constexpr Cursor_Key KEYPAD_KEYS[] = {
    {SDLK_KP_ENTER, 'M'}, {SDLK_KP_PLUS, 'k'}, {SDLK_KP_MINUS, 'm'}, {SDLK_KP_MULTIPLY, 'j'}, {SDLK_KP_DIVIDE, 'o'},
};

// What Shift makes of a printable key on the US layout, for Alt+Shift and
// Ctrl+Shift combinations, which the key-down sends itself.
char shifted(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 32);
    constexpr const char* from = "`1234567890-=[]\\;',./";
    constexpr const char* to = "~!@#$%^&*()_+{}|:\"<>?";
    for (int i = 0; from[i]; ++i)
        if (from[i] == c) return to[i];
    return c;
}

// The control byte Ctrl makes of a printable key, as the X keyboard maps
// it; -1 for keys that stay themselves (Ctrl+= is "=").
int control_byte(char c, bool shift) {
    if (shift) {
        if (c == '2') return 0x00;   // Ctrl+@
        if (c == '-') return 0x1F;   // Ctrl+_
        if (c == '6') return 0x1E;   // Ctrl+^
        if (c == '/') return 0x7F;   // Ctrl+?
    }
    if (c == '?') return 0x7F;
    if (c == ' ' || c == '2') return 0x00;
    if (c >= '3' && c <= '7') return 0x1B + (c - '3');
    if (c == '8') return 0x7F;
    if (c == '/') return 0x1F;
    if (c >= '@' && c <= '~') return c & 0x1F;
    return -1;
}

std::string csi_modified(int number, int modifier, char final_byte) {
    std::string s = {ESC, '['};
    s += std::to_string(number);
    s += ';';
    s += std::to_string(modifier);
    s += final_byte;
    return s;
}

}  // namespace

bool terminal_key_bytes(int32_t keycode, uint8_t modifiers, Terminal_Key_Modes modes, std::string* out) {
    out->clear();
    const bool shift = (modifiers & VXUI_Mod_Shift) != 0;
    const bool ctrl = (modifiers & VXUI_Mod_Ctrl) != 0;
    const bool alt = (modifiers & VXUI_Mod_Alt) != 0;
    // The frame's own shortcuts live under the Gui key; nothing here uses it.
    if ((modifiers & VXUI_Mod_Gui) != 0) return false;
    const int modifier = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);

    for (const Cursor_Key& k : CURSOR_KEYS)
        if (k.keycode == keycode) {
            *out = modifier > 1 ? csi_modified(1, modifier, k.final_byte)
                                : std::string{ESC, modes.app_cursor_keys ? 'O' : '[', k.final_byte};
            return true;
        }
    for (const Cursor_Key& k : PF_KEYS)
        if (k.keycode == keycode) {
            *out = modifier > 1 ? csi_modified(1, modifier, k.final_byte) : std::string{ESC, 'O', k.final_byte};
            return true;
        }
    for (const Tilde_Key& k : TILDE_KEYS)
        if (k.keycode == keycode) {
            *out = modifier > 1 ? csi_modified(k.number, modifier, '~')
                                : std::string{ESC, '['} + std::to_string(k.number) + '~';
            return true;
        }
    if (modes.app_keypad)
        for (const Cursor_Key& k : KEYPAD_KEYS)
            if (k.keycode == keycode) {
                *out = {ESC, 'O', k.final_byte};
                return true;
            }
    if (keycode == SDLK_TAB && shift) {
        *out = {ESC, '[', 'Z'};
        return true;
    }

    // The rest is one byte (or a printable key), with ESC before it for Alt.
    int byte = -1;
    switch (keycode) {
        case SDLK_BACKSPACE: byte = ctrl ? 0x08 : 0x7F; break;
        case SDLK_TAB: byte = 0x09; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Under LNM the line feed that goes with a received CR is the
            // terminal's to send, as xterm does.
            if (alt) *out += ESC;
            *out += modes.newline_mode ? "\r\n" : "\r";
            return true;
        case SDLK_ESCAPE: byte = 0x1B; break;
        default:
            if (keycode < 32 || keycode > 126) return false;
            if (ctrl) {
                // A key with no control form stays itself (Ctrl+= is "=").
                byte = control_byte(char(keycode), shift);
                if (byte < 0) byte = shift ? shifted(char(keycode)) : keycode;
            } else if (alt) {
                byte = shift ? shifted(char(keycode)) : keycode;
            } else {
                return false;  // plain printable keys arrive as text input
            }
    }
    if (alt) *out += ESC;
    *out += char(byte);
    return true;
}

bool terminal_key_scrolls_to_live(int32_t keycode, uint8_t modifiers) {
    const bool ctrl = (modifiers & VXUI_Mod_Ctrl) != 0;
    if ((modifiers & VXUI_Mod_Alt) != 0) return true;
    if (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) return true;
    return ctrl && (keycode == 'c' || keycode == 'd' || keycode == 'C' || keycode == 'D');
}

std::string terminal_shell_path(const char* shell_env) {
    if (shell_env == nullptr || shell_env[0] == '\0') return "/bin/sh";
    const std::string value(shell_env);
    const std::string first = value.substr(0, value.find(' '));
    // "SHELL= /bin/bash" has an empty first word: executing the whole value,
    // spaces included, would fail, so the portable shell stands in.
    return first.empty() ? std::string("/bin/sh") : first;
}
