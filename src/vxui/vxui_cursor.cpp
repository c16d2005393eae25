// The process-wide cursor cache and the cursor update of the routers.
#include "vxui_cursor.h"

#include "sdl3.h"
#include "vxui_state.h"

namespace {

constexpr int CURSOR_TYPES = 7;

SDL_Cursor* sdl_create(VXUI_Cursor_Type type) {
    // Indexed by the numeric value of the cursor type, so the order here must follow that
    // enumeration; vxui_cursor_update checks the range beforehand.
    static const SDL_SystemCursor ids[CURSOR_TYPES] = {
        SDL_SYSTEM_CURSOR_DEFAULT, SDL_SYSTEM_CURSOR_POINTER,   SDL_SYSTEM_CURSOR_TEXT,      SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_MOVE,    SDL_SYSTEM_CURSOR_EW_RESIZE, SDL_SYSTEM_CURSOR_NS_RESIZE,
    };
    return SDL_CreateSystemCursor(ids[static_cast<int>(type)]);
}

bool sdl_set(SDL_Cursor* cursor) { return SDL_SetCursor(cursor); }

const VXUI_Cursor_Backend sdl_backend{sdl_create, sdl_set};
const VXUI_Cursor_Backend* g_backend = &sdl_backend;
SDL_Cursor* g_cursors[CURSOR_TYPES] = {};

}  // namespace

// Cached cursors survive the swap and would be passed to the new backend's set_cursor;
// vxui_cursor_cache_reset makes them be created afresh.
void vxui_cursor_set_backend(const VXUI_Cursor_Backend* backend) { g_backend = backend ? backend : &sdl_backend; }

void vxui_cursor_cache_reset() {
    for (SDL_Cursor*& c : g_cursors) c = nullptr;
}

void vxui_cursor_update(VXUI_State* state) {
    auto req = static_cast<int64_t>(state->cursor_request);
    if (req < 0 || req >= CURSOR_TYPES || state->cursor_request == state->cursor_applied) return;
    // A reference to the cache slot, so a cursor created below is stored for later calls.
    SDL_Cursor*& cursor = g_cursors[req];
    if (!cursor) cursor = g_backend->create_system_cursor(state->cursor_request);
    if (!cursor) return;
    if (!g_backend->set_cursor(cursor)) return;
    // Recorded only after both steps succeed; otherwise request and applied still differ and the
    // next call tries again.
    state->cursor_applied = state->cursor_request;
}
