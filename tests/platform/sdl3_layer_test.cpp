// The SDL3-named layer on a real (virtual) display: display identifiers start
// at 1, calls report success as bool, and the SDL3 cursor and modifier names
// reach SDL2's.
#include "sdl3.h"

#include <gtest/gtest.h>

namespace {

class Sdl3Layer : public ::testing::Test {
protected:
    // Success is true here, the reverse of SDL2's own SDL_Init, which returns 0 for success.
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(Sdl3Layer, DisplaysAreNumberedFromOne) {
    SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    ASSERT_NE(primary, 0u);
    const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(primary);
    ASSERT_NE(desktop, nullptr) << SDL_GetError();
    // The mode carries the same one-based identifier that was passed in, not a zero-based index.
    EXPECT_EQ(desktop->displayID, primary);
    // The harness's virtual screen.
    EXPECT_EQ(desktop->w, 1920);
    EXPECT_EQ(desktop->h, 1080);
    const SDL_DisplayMode* current = SDL_GetCurrentDisplayMode(primary);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->w, 1920);
    // Zero is the first display in SDL2's numbering but no display here, so it must give null and
    // not the primary's mode; 99 is past the last one.
    EXPECT_EQ(SDL_GetDesktopDisplayMode(0), nullptr);
    EXPECT_EQ(SDL_GetDesktopDisplayMode(99), nullptr);
}

TEST_F(Sdl3Layer, WindowSizeCursorsAndModifiers) {
    SDL_Window* window = SDL_CreateWindow("layer", 320, 200, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int w = 0, h = 0;
    EXPECT_TRUE(SDL_GetWindowSizeInPixels(window, &w, &h));
    // Pixels equal the requested size only while the display scale is 1.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    const SDL_SystemCursor shapes[] = {SDL_SYSTEM_CURSOR_DEFAULT, SDL_SYSTEM_CURSOR_POINTER,
                                       SDL_SYSTEM_CURSOR_TEXT,    SDL_SYSTEM_CURSOR_CROSSHAIR,
                                       SDL_SYSTEM_CURSOR_MOVE,    SDL_SYSTEM_CURSOR_EW_RESIZE,
                                       SDL_SYSTEM_CURSOR_NS_RESIZE};
    for (SDL_SystemCursor shape : shapes) {
        SDL_Cursor* cursor = SDL_CreateSystemCursor(shape);
        ASSERT_NE(cursor, nullptr) << SDL_GetError();
        EXPECT_TRUE(SDL_SetCursor(cursor));
        SDL_SetCursor(nullptr);
        // Freed within the loop, so the seven shapes do not pile up.
        SDL_FreeCursor(cursor);
    }

    SDL_Keymod mods = SDL_GetModState();
    // The mask leaves out lock states such as Caps Lock, so only held modifier keys would fail
    // this.
    EXPECT_EQ(mods & (SDL_KMOD_SHIFT | SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_GUI), 0);
    // The combined name must cover both the left and the right key.
    EXPECT_EQ(SDL_KMOD_SHIFT, SDL_KMOD_LSHIFT | SDL_KMOD_RSHIFT);
    SDL_DestroyWindow(window);
}

}  // namespace
