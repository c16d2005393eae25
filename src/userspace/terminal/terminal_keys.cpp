// Key bytes and the shell choice: see the header.
#include "terminal_keys.h"

#include "vxui_events.h"

#include "sdl3.h"

namespace {

constexpr char ESC = 0x1B;

// The cursor keys in both forms: CSI (normal) and SS3 (application).
struct Cursor_Key {
    int32_t keycode;
    char final_byte;
};

constexpr Cursor_Key CURSOR_KEYS[] = {
    {SDLK_UP, 'A'}, {SDLK_DOWN, 'B'}, {SDLK_RIGHT, 'C'}, {SDLK_LEFT, 'D'}, {SDLK_HOME, 'H'}, {SDLK_END, 'F'},
};

struct Fixed_Key {
    int32_t keycode;
    const char* bytes;
};

constexpr Fixed_Key FIXED_KEYS[] = {
    {SDLK_BACKSPACE, "\x7f"},   {SDLK_TAB, "\t"},          {SDLK_RETURN, "\r"},
    {SDLK_KP_ENTER, "\r"},      {SDLK_ESCAPE, "\x1b"},     {SDLK_DELETE, "\x1b[3~"},
    {SDLK_INSERT, "\x1b[2~"},   {SDLK_PAGEUP, "\x1b[5~"},  {SDLK_PAGEDOWN, "\x1b[6~"},
};

}  // namespace

bool terminal_key_bytes(int32_t keycode, uint8_t modifiers, bool app_cursor_keys, std::string* out) {
    out->clear();
    const bool ctrl = (modifiers & VXUI_Mod_Ctrl) != 0;
    const bool alt = (modifiers & VXUI_Mod_Alt) != 0;
    if (alt && !ctrl && keycode >= 32 && keycode <= 126) {
        *out = {ESC, static_cast<char>(keycode)};
        return true;
    }
    for (const Fixed_Key& k : FIXED_KEYS)
        if (k.keycode == keycode) {
            *out = k.bytes;
            return true;
        }
    for (const Cursor_Key& k : CURSOR_KEYS)
        if (k.keycode == keycode) {
            *out = {ESC, app_cursor_keys ? 'O' : '[', k.final_byte};
            return true;
        }
    if (ctrl && keycode >= 'a' && keycode <= 'z') {
        *out = std::string(1, static_cast<char>(keycode - 96));
        return true;
    }
    if (ctrl && keycode >= 'A' && keycode <= 'Z') {
        *out = std::string(1, static_cast<char>(keycode - 64));
        return true;
    }
    return false;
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
